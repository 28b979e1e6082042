// A small W3C WebDriver client for WebKitWebDriver: just what the desktop
// tests need, so no driver download or browser manager is involved.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { until } from './timing.js';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

async function call(base, method, path, body, timeoutMs = 60000) {
  const response = await fetch(base + path, {
    method,
    signal: AbortSignal.timeout(timeoutMs),
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok) {
    const { error, message } = json.value ?? {};
    throw new Error(`WebDriver ${method} ${path}: ${error}: ${message}`);
  }
  return json.value;
}

export function inPage(session, body, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
       .then(done, (e) => done({ thrown: String(e && e.stack || e) }));`,
    ...args,
  );
}

// Runs a page body that may keep the page busy for longer than a driver
// call may last (laying out 10 MB of text takes Chromium half a minute
// here): started on a timer, its result collected by polling, where a poll
// that times out while the page is busy is simply tried again.
export async function inPageLong(session, body, ...args) {
  await session.execute(`const args = arguments; window.__benchResult = undefined;
    setTimeout(() => (async () => { ${body} })().then((r) => (window.__benchResult = { r }), (e) => (window.__benchResult = { e: String(e && e.stack || e) })), 0);`, ...args);
  const done = await until(() => session.execute('return window.__benchResult ?? null;').catch(() => null),
    { what: 'the page work to finish', timeoutMs: 10 * 60000, intervalMs: 1000 });
  if (done.e) throw new Error(done.e);
  return done.r;
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  request(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  execute(script, ...args) {
    return this.request('POST', '/execute/sync', { script, args });
  }

  executeAsync(script, ...args) {
    return this.request('POST', '/execute/async', { script, args });
  }

  // Polls a page expression until it is truthy; returns its value.
  async until(expression, what = expression, timeoutMs = 10000) {
    return until(() => this.execute(`return (${expression});`), { what, timeoutMs });
  }

  // Runs an async function body in the page, its arguments in `args`, and
  // returns its value; what it throws comes back as { thrown }.
  run(body, ...args) {
    return inPage(this, body, ...args);
  }

  title() {
    return this.request('GET', '/title');
  }

  async delete() {
    await call(this.base, 'DELETE', `/session/${this.id}`).catch(() => {});
  }
}

// Starts a WebDriver server (WebKitWebDriver unless told otherwise) with
// `env`, which it hands down to the program it starts. With `captureStderr`
// the standard error that the program shares with the driver is kept, and
// `stderrText()` returns it so far.
export async function startDriver(env, { command = 'WebKitWebDriver', captureStderr = false } = {}) {
  const port = await freePort();
  // Its own process group, so that stopping it also ends any program it started.
  const driver = spawn(command, [`--port=${port}`], {
    env,
    stdio: ['ignore', 'ignore', captureStderr ? 'pipe' : 'ignore'],
    detached: true,
  });
  let stderr = '';
  driver.stderr?.on('data', (chunk) => (stderr += chunk));
  const base = `http://127.0.0.1:${port}`;
  await until(async () => {
    try {
      return (await call(base, 'GET', '/status')).ready !== undefined;
    } catch {
      return false;
    }
  }, { what: 'WebKitWebDriver' });
  return {
    pid: driver.pid,
    stderrText: () => stderr,
    async newSession(binary, args = [], { timeoutMs = 60000 } = {}) {
      return this.newSessionWith({ 'webkitgtk:browserOptions': { binary, args } }, { timeoutMs });
    },
    async newSessionWith(alwaysMatch, { timeoutMs = 60000 } = {}) {
      const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch } }, timeoutMs);
      return new Session(base, value.sessionId);
    },
    async stop() {
      try {
        process.kill(-driver.pid, 'SIGTERM');
      } catch {
        // already gone
      }
      await new Promise((resolve) => (driver.exitCode !== null ? resolve() : driver.once('exit', resolve)));
    },
  };
}
