// Serves the page documents as the program does (src/edit plus the vendored
// assets at their keys), on a loopback port, for tests in Chromium.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { basename, dirname, extname, join, normalize } from 'node:path';
import { repoRoot } from './program.js';

const editDir = join(repoRoot, 'src/edit');
const vendor = JSON.parse(readFileSync(join(repoRoot, 'src/vendor-assets.json'), 'utf8'));
const types = {
  '.html': 'text/html',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.json': 'application/json',
};

// A key ending in "/" maps a folder: "*" in its pattern's file name matches
// any run of characters except "/", as the build's glob does.
const vendorFolders = Object.entries(vendor)
  .filter(([key]) => key.endsWith('/'))
  .map(([key, pattern]) => {
    const name = basename(pattern).replace(/[.+?^${}()|[\]\\]/g, '\\$&').replaceAll('*', '[^/]*');
    return { key, dir: dirname(pattern), name: new RegExp(`^${name}$`) };
  });

function vendorFile(key) {
  if (!key.endsWith('/') && Object.hasOwn(vendor, key)) return vendor[key];
  for (const folder of vendorFolders) {
    const rest = key.startsWith(folder.key) ? key.slice(folder.key.length) : null;
    if (rest && folder.name.test(rest)) return join(folder.dir, rest);
  }
  return null;
}

async function documentFor(path) {
  const key = decodeURIComponent(path);
  const vendored = vendorFile(key);
  if (vendored) return { file: join(repoRoot, vendored), key };
  const rel = normalize(key === '/' ? '/index.html' : key);
  if (rel.includes('..')) return null;
  return { file: join(editDir, rel), key: rel };
}

export async function startPageServer() {
  const server = createServer(async (request, response) => {
    const doc = await documentFor(new URL(request.url, 'http://x').pathname);
    try {
      const body = await readFile(doc.file);
      response.writeHead(200, { 'Content-Type': types[extname(doc.file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}
