// Main-loop stalls of Larkspen run as a person runs it. A WebDriver session
// does work of its own in the UI process (it follows every load, pictures
// held in data: URLs included), so here the program runs without one: the
// note is the start-up file, the open ends when the process tree goes quiet,
// and the save is a typed character and Ctrl+S, ending when the file is
// replaced.
import { spawn } from 'node:child_process';
import { copyFileSync, readFileSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile } from '../../support/program.js';
import { sleep, until } from '../../support/timing.js';
import { findWindow, xdotool } from '../../support/xdotool.js';
import { buildDir } from './candidates.mjs';
import { NO_COMPOSITING } from './common.mjs';
import { descendants } from './processes.mjs';
import { readStalls } from './stalls.mjs';

function cpuTicks(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]); // utime, stime
    } catch {
      // the process ended meanwhile
    }
  }
  return ticks;
}

// Resolves with the time the tree last worked, once it has been quiet
// (under a tenth of one core) for a whole second.
async function quietAfter(root, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  let last = cpuTicks(descendants(root));
  let busyAt = Date.now();
  while (Date.now() < end) {
    await sleep(200);
    const now = cpuTicks(descendants(root));
    if (now - last > 2) busyAt = Date.now();
    last = now;
    if (Date.now() - busyAt >= 1000) return busyAt;
  }
  throw new Error('the program never went quiet');
}

// Resolves with the time the file was first seen replaced.
function replaced(file, before, timeoutMs = 60000) {
  return until(() => {
    const stat = statSync(file, { throwIfNoEntry: false });
    return stat && stat.mtimeMs !== before.mtimeMs && stat.size >= before.size && Date.now();
  }, { what: 'the note to be saved', timeoutMs, intervalMs: 20 });
}

function spawnWithProbe(display, binary, file, probeVariable, probe, profile, env = {}) {
  rmSync(probe, { force: true });
  return spawn(binary, [file], {
    env: { ...process.env, ...profile.env, ...env, DISPLAY: display, [probeVariable]: probe },
    stdio: 'ignore',
  });
}

async function ended(app) {
  app.kill('SIGTERM');
  await new Promise((r) => app.once('exit', r));
}

function longestBetween(stalls, from, to) {
  return Math.max(0, ...stalls.filter(({ began }) => began >= from && began <= to).map(({ ms }) => ms));
}

// Longest stall in each phase: { open, save, floorOpen }. The floor (the
// minimal WebKitGTK window) opens the same note the same way, the engine's
// own share of any stall.
export async function stallsWithoutDriver({ display, workDir }, note, runs) {
  const rows = { open: 0, save: 0, floorOpen: 0 };
  const file = join(workDir, 'responsiveness.lkp');
  const probe = join(workDir, 'stalls-without-driver.txt');
  for (let i = 0; i < runs; i++) {
    copyFileSync(note.file, file);
    const profile = freshProfile('larkspen-bench-');
    const started = Date.now();
    const app = spawnWithProbe(display, join(buildDir, 'larkspen'), file, 'LARKSPEN_MAIN_LOOP_PROBE', probe, profile);
    try {
      const id = await findWindow(display, 'Larkspen');
      const opened = await quietAfter(app.pid);
      const before = statSync(file);
      const saving = Date.now();
      await xdotool(display, 'windowactivate', '--sync', id);
      await xdotool(display, 'type', '--delay', '0', 'x');
      await xdotool(display, 'key', '--clearmodifiers', 'ctrl+s');
      const saved = await replaced(file, before);
      await sleep(300);
      await ended(app);
      // A stall belongs to the phase it began in.
      const stalls = readStalls(probe);
      rows.open = Math.max(rows.open, longestBetween(stalls, started, opened));
      rows.save = Math.max(rows.save, longestBetween(stalls, saving, saved));
    } finally {
      app.kill('SIGKILL');
      profile.remove();
    }
    rows.floorOpen = Math.max(rows.floorOpen, await floorStallOnOpen(display, file, probe));
  }
  return rows;
}

async function floorStallOnOpen(display, file, probe) {
  const profile = freshProfile('larkspen-bench-floor-');
  const started = Date.now();
  // Compositing off, as Larkspen runs where there is no GPU: with it on, the
  // floor's blinking caret keeps software GL busy enough that the window
  // sometimes never counted as quiet.
  const floor = spawnWithProbe(display, join(buildDir, 'minimal_webkit'), file, 'FLOOR_MAIN_LOOP_PROBE', probe, profile,
    NO_COMPOSITING);
  try {
    await findWindow(display, 'floor');
    const opened = await quietAfter(floor.pid);
    await ended(floor);
    return longestBetween(readStalls(probe), started, opened);
  } finally {
    floor.kill('SIGKILL');
    profile.remove();
  }
}
