// Where the built program is, and a fresh profile for each test so that no
// test sees another's page storage.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { spawn } from 'node:child_process';
import { until } from './timing.js';

export const repoRoot = resolve(import.meta.dirname, '..');
export const binary = process.env.LARKSPEN_BINARY ?? join(repoRoot, 'build/larkspen');

export function freshProfile(prefix = 'larkspen-test-') {
  const home = mkdtempSync(join(tmpdir(), prefix));
  return {
    home,
    env: { XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache'), XDG_CONFIG_HOME: join(home, 'config') },
    remove: () => removeProfile(home),
  };
}

// The engine's helper processes can outlive the program for a while and keep
// writing their cache; a folder still being written after the retries is
// left to the system's temporary files rather than failing the test, whose
// subject is never the clean-up.
function removeProfile(home) {
  try {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch (error) {
    if (error.code !== 'ENOTEMPTY' && error.code !== 'EBUSY') throw error;
    console.warn(`left ${home} behind: ${error.message}`);
  }
}

// Starts the program directly (not under the driver), to watch how it ends.
export function startProgram(display, profile, args = [], extraEnv = {}) {
  const child = spawn(binary, args, {
    env: { ...process.env, DISPLAY: display, ...profile.env, ...extraEnv },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })));
  // Waits until the program has written `text` to standard error.
  const printed = (text, timeoutMs = 20000) => until(() => stderr.includes(text), { what: `"${text}" on standard error`, timeoutMs });
  return { child, exited, printed };
}

// The running program whose environment holds `entry` ("NAME=value"), by
// process id; the driver starts it, so its id is not known otherwise.
export function programPidWith(entry) {
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/comm`, 'utf8').trim() !== 'larkspen') continue;
      if (readFileSync(`/proc/${name}/environ`, 'utf8').split('\0').includes(entry)) return Number(name);
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  throw new Error(`no running program with ${entry}`);
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}
