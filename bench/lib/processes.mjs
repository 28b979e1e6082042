// The process tree of a program and its memory, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';
import { until } from '../../support/timing.js';

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

export function descendants(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(Number(entry));
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const all = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return all;
}

export function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// Proportional set size in MB: shared pages are split among their users, so
// the sum over a tree is what the tree really costs.
export function pssMB(pids) {
  let kB = 0;
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      kB += Number(/^Pss:\s+(\d+)/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // the process ended meanwhile
    }
  }
  return kB / 1024;
}

// The first child of `parent` whose command matches, waiting for it.
export function childNamed(parent, pattern, timeoutMs = 20000) {
  return until(() => descendants(parent).find((pid) => pid !== parent && pattern.test(commandOf(pid))),
    { what: `a process matching ${pattern} under ${parent}`, timeoutMs, intervalMs: 20 });
}
