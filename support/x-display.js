// A private X server with a light window manager, so that closing, centring
// and minimum sizes behave as on a desktop.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { until } from './timing.js';

function freeDisplayNumber() {
  for (let n = 90 + Math.floor(Math.random() * 100); n < 400; n++) {
    if (!existsSync(`/tmp/.X11-unix/X${n}`) && !existsSync(`/tmp/.X${n}-lock`)) return n;
  }
  throw new Error('no free X display number');
}

function xprop(display, ...args) {
  try {
    return execFileSync('xprop', args, {
      env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'pipe', 'ignore'],
    }).toString();
  } catch {
    return null;
  }
}

const serverAnswers = (display) => xprop(display, '-root', '_NET_SUPPORTING_WM_CHECK') !== null;
const windowManagerReady = (display) => Boolean(xprop(display, '-root', '_NET_SUPPORTING_WM_CHECK')?.includes('window id'));

export async function startXDisplay({ width = 1600, height = 1000 } = {}) {
  const number = freeDisplayNumber();
  const display = `:${number}`;
  const xvfb = spawn('Xvfb', [display, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
    stdio: 'ignore',
  });
  let wm;
  const stop = async () => {
    wm?.kill();
    xvfb.kill();
    await new Promise((resolve) => (xvfb.exitCode !== null || xvfb.signalCode !== null ? resolve() : xvfb.once('exit', resolve)));
  };
  try {
    // The socket appears before the server takes connections, and openbox
    // gives up at once on a display it cannot open: wait until it answers.
    await until(() => existsSync(`/tmp/.X11-unix/X${number}`) && serverAnswers(display), { what: 'Xvfb' });
    const startWindowManager = () => {
      wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
    };
    startWindowManager();
    await until(() => {
      if (wm.exitCode !== null) startWindowManager(); // gave up early on a busy machine: once more
      return windowManagerReady(display);
    }, { what: 'openbox', timeoutMs: 20000 });
  } catch (error) {
    await stop();
    throw error;
  }
  return { display, stop };
}
