// Acting on real windows as a user would, through the window manager.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { sleep, until } from './timing.js';

const run = promisify(execFile);

export function xdotool(display, ...args) {
  return run('xdotool', args, { env: { ...process.env, DISPLAY: display } }).then((r) => r.stdout.trim());
}

export async function findWindow(display, title, timeoutMs = 20000) {
  let id;
  await until(async () => {
    const out = await xdotool(display, 'search', '--onlyvisible', '--name', `^${title}$`).catch(() => '');
    id = out.split('\n').filter(Boolean)[0];
    return Boolean(id);
  }, { what: `window "${title}"`, timeoutMs });
  return id;
}

export async function geometry(display, id) {
  const out = await xdotool(display, 'getwindowgeometry', '--shell', id);
  const values = Object.fromEntries(out.split('\n').map((line) => line.split('=')));
  return { x: Number(values.X), y: Number(values.Y), width: Number(values.WIDTH), height: Number(values.HEIGHT) };
}

// Alt+F4 goes to the window manager, which asks the window to close.
export async function closeLikeAUser(display, id) {
  await xdotool(display, 'windowactivate', '--sync', id);
  await xdotool(display, 'key', '--clearmodifiers', 'alt+F4');
}

// Visible top-level windows with their titles and sizes, main window included.
export async function visibleWindows(display) {
  const ids = (await xdotool(display, 'search', '--onlyvisible', '--name', '.').catch(() => '')).split('\n').filter(Boolean);
  const windows = [];
  for (const id of ids) {
    const name = await xdotool(display, 'getwindowname', id).catch(() => null);
    if (name === null) continue;
    windows.push({ id, name, ...(await geometry(display, id).catch(() => ({}))) });
  }
  return windows;
}

// Waits for a window other than `exceptId` (a dialog over the main window).
export async function findDialog(display, exceptId, timeoutMs = 10000) {
  let found;
  await until(async () => {
    const windows = await visibleWindows(display);
    found = windows.find((w) => w.id !== exceptId && w.width > 50 && w.height > 50);
    return Boolean(found);
  }, { what: 'a dialog window', timeoutMs });
  return found;
}

export async function windowGone(display, id, timeoutMs = 10000) {
  await until(async () => !(await visibleWindows(display)).some((w) => w.id === id), { what: `window ${id} to close`, timeoutMs });
}

// Asks the window to close until a dialog (the close question) shows; a key
// press can be lost while the window manager is still settling focus, and
// asking again while the question is being decided changes nothing.
export async function closeUntilDialog(display, mainId, { attempts = 3, waitMs = 4000 } = {}) {
  for (let attempt = 1; ; attempt++) {
    await closeLikeAUser(display, mainId);
    try {
      return await findDialog(display, mainId, waitMs);
    } catch (error) {
      if (attempt >= attempts) throw error;
    }
  }
}

// Drags with the real pointer from inside one window (moved to the corner
// first) to a point inside another, in small steps as a hand would.
export async function dragBetweenWindows(display, sourceId, targetId) {
  await xdotool(display, 'windowmove', '--sync', sourceId, '0', '0');
  const from = await geometry(display, sourceId);
  const to = await geometry(display, targetId);
  await xdotool(display, 'mousemove', '--sync', String(from.x + 100), String(from.y + 100));
  await xdotool(display, 'mousedown', '1');
  for (let step = 1; step <= 10; step++) {
    const px = from.x + 100 + ((to.x + 600 - from.x - 100) * step) / 10;
    const py = from.y + 100 + ((to.y + 400 - from.y - 100) * step) / 10;
    await xdotool(display, 'mousemove', '--sync', String(Math.round(px)), String(Math.round(py)));
    // The drag source answers the motion before the next step.
    await sleep(DRAG_STEP_MS);
  }
  await xdotool(display, 'mouseup', '1');
}

const DRAG_STEP_MS = 50;
