// The page as the plain-browser build serves it, plus the benchmark's note
// files under /__bench__/, all on loopback.
import { createServer } from 'node:http';
import { createReadStream, existsSync } from 'node:fs';
import { basename, join } from 'node:path';
import { startPageServer } from '../../support/page-server.js';

// The floor's page in Chromium: one contenteditable, as in the minimal
// WebKitGTK window.
const FLOOR_PAGE = '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title>floor</title></head>'
  + '<body><div id="editor" contenteditable="true"><p><br></p></div></body></html>';

export async function startBenchServer(workDir) {
  const page = await startPageServer();
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, 'http://x');
    if (url.pathname === '/__floor__.html') {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      return response.end(FLOOR_PAGE);
    }
    if (url.pathname.startsWith('/__bench__/')) {
      const file = join(workDir, basename(url.pathname));
      if (!existsSync(file)) return response.writeHead(404).end();
      response.writeHead(200, { 'Content-Type': 'application/json' });
      return createReadStream(file).pipe(response);
    }
    const upstream = await fetch(page.origin + url.pathname);
    response.writeHead(upstream.status, { 'Content-Type': upstream.headers.get('content-type') ?? '' });
    response.end(Buffer.from(await upstream.arrayBuffer()));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    async close() {
      await new Promise((r) => server.close(r));
      await page.close();
    },
  };
}
