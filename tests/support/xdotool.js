// Acting on real windows as a user would, through the window manager.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { waitFor } from './x-display.js';

const run = promisify(execFile);

export function xdotool(display, ...args) {
  return run('xdotool', args, { env: { ...process.env, DISPLAY: display } }).then((r) => r.stdout.trim());
}

export async function findWindow(display, title, timeoutMs = 20000) {
  let id;
  await waitFor(async () => {
    const out = await xdotool(display, 'search', '--onlyvisible', '--name', `^${title}$`).catch(() => '');
    id = out.split('\n').filter(Boolean)[0];
    return Boolean(id);
  }, `window "${title}"`, timeoutMs);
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
