// One real program under WebKitWebDriver with its own profile.
import { before, after } from 'node:test';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startDriver } from '../support/webdriver.js';
import { startXDisplay } from '../support/x-display.js';
import { binary, freshProfile } from '../support/program.js';
import { findWindow } from '../support/xdotool.js';

// `env` is added to the program's environment; `prepare(profile)` runs
// before it starts, to put files into its fresh profile.
export async function openProgram(display, args = [], { env = {}, prepare } = {}) {
  const profile = freshProfile();
  prepare?.(profile);
  const driver = await startDriver({ ...process.env, DISPLAY: display, LARKSPEN_AUTOMATION: '1', ...profile.env, ...env });
  try {
    const session = await driver.newSession(binary, args);
    // The session can begin before the page's own start-up has run; tests
    // that replace page objects must not race it.
    await session.until("window.app && document.querySelector('.tab-item')", 'the page to start');
    const mainWindow = await findWindow(display, 'Larkspen');
    return {
      session,
      mainWindow,
      profile,
      // Runs an async page function body with __HOST__ at hand; returns its value.
      run: (body, ...args) =>
        session.executeAsync(
          `const done = arguments[arguments.length - 1];
           (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
             .then(done, (e) => done({ thrown: String(e) }));`,
          ...args,
        ),
      async close() {
        await session.delete();
        await driver.stop();
        profile.remove();
      },
    };
  } catch (error) {
    await driver.stop();
    profile.remove();
    throw error;
  }
}

// Calls a host command from the page: ['ok', value] or ['err', message].
export const INVOKE = `
  window.__invoke = async (name, args) => {
    try { return ['ok', await __HOST__.core.invoke(name, args)]; } catch (e) { return ['err', e]; }
  };`;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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
