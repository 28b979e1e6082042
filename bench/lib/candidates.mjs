// The programs compared: Larkspen, the minimal WebKitGTK window, the same
// page in `chromium --app`, and a native GTK text editor. Each start returns
// { pid (the whole tree's root), ready (ms from start to first usable
// editor), stop() }.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { freshProfile as freshProfileIn } from '../../support/program.js';
import { startDriver } from '../../support/webdriver.js';
import { until } from '../../support/timing.js';
import { xdotool } from '../../support/xdotool.js';
import { childNamed } from './processes.mjs';

export const buildDir = process.env.BENCH_BUILD_DIR ?? join(import.meta.dirname, '../../build-bench');

// The floor shows its window before it loads its page; with this it loads
// first, which starts the web process before the window and delays it.
export const LOADS_FIRST = { FLOOR_LOAD_FIRST: '1' };

const LARKSPEN_READY =
  "!!(window.app && document.activeElement && document.activeElement.classList.contains('content-editable'))";

const freshProfile = () => freshProfileIn('larkspen-bench-');

async function pollUntil(session, expression, timeoutMs = 60000) {
  const end = performance.now() + timeoutMs;
  while (performance.now() < end) {
    if (await session.execute(`return ${expression};`).catch(() => false)) return performance.now();
  }
  throw new Error(`not ready: ${expression}`);
}

// A program started by a WebDriver server; the clock runs from the session
// request, which starts the program, to the first poll that finds it ready.
async function underDriver(display, { command, env, capabilities, processName, ready }) {
  const profile = freshProfile();
  const driver = await startDriver({ ...process.env, DISPLAY: display, ...profile.env, ...env }, { command });
  const t0 = performance.now();
  const session = await driver.newSessionWith(capabilities);
  const t1 = await pollUntil(session, ready);
  const pid = await childNamed(driver.pid, processName);
  return {
    pid,
    session,
    profile,
    ready: t1 - t0,
    async stop() {
      await session.delete();
      await driver.stop();
      profile.remove();
    },
  };
}

export const candidates = {
  larkspen: (display, { args = [], env = {} } = {}) =>
    underDriver(display, {
      command: 'WebKitWebDriver',
      env: { LARKSPEN_AUTOMATION: '1', ...env },
      capabilities: { 'webkitgtk:browserOptions': { binary: join(buildDir, 'larkspen'), args } },
      processName: /^larkspen$/,
      ready: LARKSPEN_READY,
    }),

  floor: (display, { env = {} } = {}) =>
    underDriver(display, {
      command: 'WebKitWebDriver',
      env: { FLOOR_AUTOMATION: '1', ...env },
      capabilities: { 'webkitgtk:browserOptions': { binary: join(buildDir, 'minimal_webkit'), args: [] } },
      processName: /^minimal_webkit$/,
      ready: "document.activeElement && document.activeElement.id === 'editor'",
    }),

  // `page`: another page of the bench server than Larkspen's, such as the
  // floor's, which is ready once it has loaded.
  chromiumApp: (display, { origin, page = null }) => {
    const dataDir = mkdtempSync(join(tmpdir(), 'larkspen-bench-chromium-'));
    return underDriver(display, {
      command: 'chromedriver',
      env: {},
      capabilities: {
        browserName: 'chrome',
        'goog:chromeOptions': {
          binary: '/usr/bin/chromium',
          args: [
            `--app=${origin}/${page ?? 'index.html'}`,
            `--user-data-dir=${dataDir}`,
            '--no-sandbox',
            '--no-first-run',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--disable-quic',
            '--window-size=1200,800',
          ],
        },
      },
      processName: /^chromium$/,
      ready: page ? "document.readyState === 'complete'" : LARKSPEN_READY,
    }).then((started) => ({
      ...started,
      async stop() {
        await started.stop();
        rmSync(dataDir, { recursive: true, force: true });
      },
    }));
  },

  // A native editor has no page: ready is when its window is on screen.
  mousepad: (display, { args = [] } = {}) => windowMapped(display, 'mousepad', ['--disable-server', ...args], { NO_AT_BRIDGE: '1' }),

  // Started as a person starts it, without a WebDriver session: ready is
  // when its first top-level window is on screen.
  larkspenMapped: (display, { env = {} } = {}) => windowMapped(display, join(buildDir, 'larkspen'), [], env),
  floorMapped: (display, { env = {} } = {}) => windowMapped(display, join(buildDir, 'minimal_webkit'), [], env),
};

async function windowMapped(display, command, args, env) {
  const profile = freshProfile();
  const t0 = performance.now();
  const child = spawn(command, args, { env: { ...process.env, DISPLAY: display, ...profile.env, ...env }, stdio: 'ignore' });
  // Polled here: xdotool's own --sync looks only every half second.
  const shown = () => xdotool(display, 'search', '--onlyvisible', '--pid', String(child.pid)).then(Boolean, () => false);
  await until(shown, { what: `a window of ${command}`, timeoutMs: 30000, intervalMs: 5 });
  const t1 = performance.now();
  return {
    pid: child.pid,
    ready: t1 - t0,
    async stop() {
      child.kill('SIGKILL');
      await new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
      profile.remove();
    },
  };
}
