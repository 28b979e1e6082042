// One real program under WebKitWebDriver with its own profile.
import { before, after } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDriver } from '../../support/webdriver.js';
import { startXDisplay } from '../../support/x-display.js';
import { binary, freshProfile } from '../../support/program.js';
import { sleep, until } from '../../support/timing.js';
import { findWindow, geometry, xdotool } from '../../support/xdotool.js';

// The page marks the end of its start-up (a start-up file loaded, the
// active body focused); a bar or field a test opens before then could lose
// the keyboard to that last step.
export const PAGE_READY = "performance.getEntriesByName('larkspen:ready').length > 0";
const PAGE_STARTED = "return Boolean(window.app && document.querySelector('.tab-item'));";

// `env` is added to the program's environment; `prepare(profile)` runs
// before it starts, to put files into its fresh profile; `captureStderr`
// keeps what the program writes to standard error. With `profile` the
// program runs in that one (a freshProfile() the caller removes), as a
// later start of the same user's program does.
export async function openProgram(display, args = [], { env = {}, prepare, captureStderr = false, profile: given } = {}) {
  const profile = given ?? freshProfile();
  const removeProfile = () => (given ? undefined : profile.remove());
  prepare?.(profile);
  const driver = await startDriver(
    { ...process.env, DISPLAY: display, LARKSPEN_AUTOMATION: '1', ...profile.env, ...env },
    { captureStderr },
  );
  try {
    const session = await driver.newSession(binary, args);
    // The session can begin before the page's own start-up has run; tests
    // that replace page objects must not race it.
    await until(() => session.execute(PAGE_STARTED), { what: 'the page to start', timeoutMs: 10000, intervalMs: 5 });
    const mainWindow = await findWindow(display, 'Larkspen');
    return {
      display,
      session,
      mainWindow,
      profile,
      // What the program has written to standard error (with captureStderr).
      stderrText: driver.stderrText,
      // Runs an async page function body with __HOST__ at hand; returns its value.
      run: (body, ...args) => session.run(body, ...args),
      async close() {
        await session.delete();
        await driver.stop();
        removeProfile();
      },
    };
  } catch (error) {
    await driver.stop();
    removeProfile();
    throw error;
  }
}

// Calls a host command from the page: ['ok', value], or ['err', message,
// code, details] for a refusal (details null when it has none).
export const INVOKE = `
  window.__invoke = async (name, args) => {
    try { return ['ok', await __HOST__.core.invoke(name, args)]; } catch (e) { return ['err', e.message, e.code, e.details]; }
  };`;

// Opens the program with `args` as its start-up files (and openProgram's
// `options`), runs fn(app) and closes it. Unless `waitForPage` is false, fn
// runs once the page has started: a tab for each file, a body focused, the
// start-up focus done.
export async function withProgram(display, args, fn, { waitForPage = true, ...options } = {}) {
  const app = await openProgram(display, args, options);
  try {
    if (waitForPage) {
      await app.session.until(`document.querySelectorAll('.tab-item').length === ${args.length + 1}
        && document.activeElement?.classList.contains('content-editable') && ${PAGE_READY}`, 'the page ready', 15000);
    }
    await fn(app);
  } finally {
    await app.close();
  }
}

// Real key presses (xdotool key names) into the program's main window.
export async function pressKeys(app, ...names) {
  await xdotool(app.display, 'windowactivate', '--sync', app.mainWindow);
  await xdotool(app.display, 'key', '--clearmodifiers', ...names);
}

// Real typing into the program's main window.
export async function typeText(app, text) {
  await xdotool(app.display, 'windowactivate', '--sync', app.mainWindow);
  await xdotool(app.display, 'type', '--delay', '20', text);
}

// Under automation the host writes one line to standard error for each
// navigation, window or download it refuses, naming the address (`uri`:
// the whole address, or a pattern for it).
const refusals = (app, uri) =>
  app
    .stderrText()
    .split('\n')
    .map((line) => /^larkspen: [a-z ]+ refused: (.*)$/.exec(line)?.[1])
    .filter((address) => (uri instanceof RegExp ? uri.test(address ?? '') : address === uri)).length;

// Counts the page's policy violations from now on.
export const WATCH_VIOLATIONS = `
  window.__violations = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));`;

// How long an action that the engine stops on its own, asking no one (a
// file: address from the page), is given to navigate anyway.
export const ENGINE_REFUSAL_WAIT_MS = 2000;

// Runs `action` in the page (after the call returns, so that a navigation
// could not cut the call short), or calls it when it is a function, and
// waits until it has been stopped: the host refused a navigation to `uri`
// (needs captureStderr), or the page's policy refused the action (needs
// WATCH_VIOLATIONS). Answers which. With `uri` null, waits
// ENGINE_REFUSAL_WAIT_MS.
export async function actionStopped(app, action, uri) {
  const act = () =>
    typeof action === 'function' ? action() : app.session.execute(`setTimeout(() => { ${action} }, 0);`);
  if (uri === null) {
    await act();
    await sleep(ENGINE_REFUSAL_WAIT_MS);
    return 'the engine';
  }
  // A page that did go away has no count; the driver may also fail while it unloads.
  const violations = () =>
    app.session.execute('return window.__violations ? window.__violations.length : -1;').catch(() => -1);
  const before = [refusals(app, uri), await violations()];
  await act();
  return until(async () => {
    if (refusals(app, uri) > before[0]) return 'host';
    if ((await violations()) > before[1]) return 'policy';
    return null;
  }, { what: `the host or the page's policy to stop: ${typeof action === 'function' ? uri : action}`, timeoutMs: 10000 });
}

// Where the page's (0, 0) is on the screen, as the page itself sees the
// pointer: the window manager's frame makes xdotool's window position an
// unreliable guide.
export async function pageOrigin(display, app) {
  app.origin ??= (async () => {
    const g = await geometry(display, app.mainWindow);
    await app.session.execute(`window.__origin = null;
      addEventListener('mousemove', (e) => (window.__origin = [e.screenX - e.clientX, e.screenY - e.clientY]), { capture: true, once: true });`);
    // Two moves: the pointer may already be at the first point, which makes no event.
    await xdotool(display, 'mousemove', '--sync', String(g.x + 300), String(g.y + 300));
    await xdotool(display, 'mousemove', '--sync', String(g.x + 310), String(g.y + 310));
    return app.session.until('window.__origin', 'the pointer over the page');
  })();
  return app.origin;
}

// Clicks with the real pointer at the page's point (left, top).
export async function clickPage(display, app, [left, top], button = '1') {
  const [x, y] = await pageOrigin(display, app);
  await xdotool(display, 'windowactivate', '--sync', app.mainWindow);
  await xdotool(display, 'mousemove', '--sync', String(Math.round(x + left)), String(Math.round(y + top)));
  await xdotool(display, 'click', button);
}

// A virtual screen and a scratch folder for one test file's tests, handed to
// `receive(display, folder)` once they exist and removed afterwards.
export function useScreenAndFolder(prefix, receive) {
  let display;
  let folder;
  before(async () => {
    display = await startXDisplay();
    folder = mkdtempSync(join(tmpdir(), prefix));
    receive(display, folder);
  });
  after(async () => {
    await display?.stop();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });
}
