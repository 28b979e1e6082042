// Real key presses into a program's window, timed inside its page: from the
// key's keydown to the second frame after it (the frame that shows what the
// key did), and from Ctrl+A to the second frame after the copy that Ctrl+C
// makes. Also the desktop's clipboard, read as a program that pastes reads it.
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../support/timing.js';
import { inPage, inPageLong } from '../../support/webdriver.js';
import { xdotool } from '../../support/xdotool.js';
import { buildDir } from './candidates.mjs';

// Installed once per page: each measure goes into a list, and a wait on
// the list's length wakes as soon as it grows.
const CLOCKS = `
  if (window.__benchKeys) return true;
  const lists = { keys: [], copies: [] };
  let waiters = [];
  const record = (list, t0) => requestAnimationFrame(() => requestAnimationFrame(() => {
    lists[list].push(performance.now() - t0);
    const woken = waiters;
    waiters = [];
    woken.forEach((wake) => wake());
  }));
  let selectAllAt = null;
  addEventListener('keydown', (event) => {
    if (event.key === 'x' && !event.ctrlKey && !event.altKey) record('keys', performance.now());
    if (event.key === 'a' && event.ctrlKey) selectAllAt = performance.now();
  }, { capture: true });
  addEventListener('copy', () => {
    if (selectAllAt !== null) record('copies', selectAllAt);
    selectAllAt = null;
  }, { capture: true });
  window.__benchKeys = { lists, wait: () => new Promise((wake) => waiters.push(wake)) };
  return true;`;

const MEASURED = `
  const [list, count, timeoutMs] = args;
  const clocks = window.__benchKeys;
  let timer;
  const late = new Promise((_, fail) => (timer = setTimeout(() => fail(new Error('no ' + list + ' measured')), timeoutMs)));
  try {
    while (clocks.lists[list].length < count) await Promise.race([clocks.wait(), late]);
  } finally {
    clearTimeout(timer);
  }
  return clocks.lists[list][count - 1];`;

const LENGTH = 'return window.__benchKeys.lists[args[0]].length;';

export async function windowOf(display, pid) {
  const ids = await until(() => xdotool(display, 'search', '--onlyvisible', '--pid', String(pid)).catch(() => ''),
    { what: `a window of process ${pid}`, timeoutMs: 20000 });
  return ids.split('\n')[0];
}

export async function press(display, window, ...keys) {
  await xdotool(display, 'windowactivate', '--sync', window);
  await xdotool(display, 'key', '--clearmodifiers', ...keys);
}

// One key at a time, the next only once the last is shown.
export async function keyToFrame(program, display, count) {
  await inPage(program.session, CLOCKS);
  const window = await windowOf(display, program.pid);
  const before = await inPage(program.session, LENGTH, 'keys');
  const times = [];
  for (let i = 1; i <= count; i++) {
    const measured = inPage(program.session, MEASURED, 'keys', before + i, 25000);
    await press(display, window, 'x');
    times.push(await measured);
  }
  return times;
}

export async function selectAllAndCopy(program, display) {
  await inPage(program.session, CLOCKS);
  const window = await windowOf(display, program.pid);
  const before = await inPage(program.session, LENGTH, 'copies');
  // Copying megabytes can outlast a driver call.
  const measured = inPageLong(program.session, MEASURED, 'copies', before + 1, 300000);
  await press(display, window, 'ctrl+a', 'ctrl+c');
  return measured;
}

const run = promisify(execFile);

// The clipboard's last lines (about `bytes` of them), or null when it holds
// no text or its owner does not answer in time.
export function clipboardTail(display, bytes = 4096, timeoutMs = 30000) {
  return run(join(buildDir, 'clipboard_text'), [String(bytes)], { env: { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1' }, timeout: timeoutMs })
    .then((r) => r.stdout, () => null);
}

export const lastLineOf = (text) => text?.trimEnd().split('\n').at(-1).trim() ?? null;
