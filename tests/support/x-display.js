// A private X server with a light window manager, so that closing, centring
// and minimum sizes behave as on a desktop.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

function freeDisplayNumber() {
  for (let n = 90 + Math.floor(Math.random() * 100); n < 400; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error('no free X display number');
}

async function waitFor(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function windowManagerReady(display) {
  try {
    const out = execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
    return out.includes('window id');
  } catch {
    return false;
  }
}

export async function startXDisplay({ width = 1600, height = 1000 } = {}) {
  const number = freeDisplayNumber();
  const display = `:${number}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: 'ignore',
  });
  await waitFor(() => existsSync(`/tmp/.X11-unix/X${number}`), 'Xvfb');
  const wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  await waitFor(() => windowManagerReady(display), 'openbox');
  return {
    display,
    async stop() {
      wm.kill();
      xvfb.kill();
      await new Promise((resolve) => (xvfb.exitCode !== null ? resolve() : xvfb.once('exit', resolve)));
    },
  };
}

export { waitFor };
