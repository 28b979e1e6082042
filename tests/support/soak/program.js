// The soak's program: started in one profile for the whole run, killed with
// SIGKILL and started again in the same profile, the drafts question
// answered, and the page's probes put in after every start.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../../support/timing.js';
import { isAlive, programPidWith } from '../../../support/program.js';
import { visibleWindows, windowGone, xdotool } from '../../../support/xdotool.js';
import { openProgram } from '../../desktop/session.js';

// Counts the keys released in the page (modifiers aside), so that a step
// knows its key presses have all arrived; and the list a handler in hostile
// markup would push to.
const PROBES = `
  window.__soakRan = [];
  window.__soakKeyups = 0;
  addEventListener('keyup', (e) => {
    if (!['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) window.__soakKeyups++;
  }, true);`;

let starts = 0;

export async function startSoakProgram(display, profile) {
  const name = `soak-${process.pid}-${++starts}`;
  const app = await openProgram(display, [], { profile, env: { LARKSPEN_TEST_INSTANCE: name } });
  app.pid = programPidWith(`LARKSPEN_TEST_INSTANCE=${name}`);
  return app;
}

export const installProbes = (app) => app.session.execute(PROBES);

// Start-up has settled: the drafts question answered or never asked.
export const settled = (app, tabs) => app.session.until(`window.app.drafts.checked
  && document.querySelectorAll('.tab-item').length === ${tabs}
  && document.activeElement?.classList.contains('content-editable')`, `start-up to settle with ${tabs} tabs`, 20000);

// The question over the window: the one visible window narrower than the
// main window's minimum width. A key pressed before the box has the
// keyboard is lost, so the box must have it first, and the key is pressed
// again while the box stays.
export const questionShown = async (display) => (await visibleWindows(display)).find((w) => w.width > 50 && w.width < 800);

export async function answerQuestion(display, key, timeoutMs = 20000) {
  const box = await until(() => questionShown(display), { what: 'a question box', timeoutMs });
  for (let attempt = 1; ; attempt++) {
    await until(async () => {
      await xdotool(display, 'windowactivate', '--sync', box.id).catch(() => {});
      return (await xdotool(display, 'getwindowfocus').catch(() => '')) === box.id;
    }, { what: `the keyboard focus on question ${box.id}`, timeoutMs: 10000, intervalMs: 100 });
    await xdotool(display, 'key', key);
    const gone = await windowGone(display, box.id, 3000).then(() => true, () => false);
    if (gone) return;
    if (attempt >= 3) throw new Error(`question ${box.id} "${box.name}" ${box.width}x${box.height} still open after ${attempt} presses of ${key}`);
  }
}

export async function killHard(app) {
  process.kill(app.pid, 'SIGKILL');
  await until(() => !isAlive(app.pid), { what: 'the program to die' });
  // The driver's session went with the program; only the driver is left.
  await app.close().catch(() => {});
}

const draftsRoot = (profile) => join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts');

// A draft and a closed tab are each a line of JSON, then the body.
function headerAndBody(text) {
  const end = text.indexOf('\n');
  return { ...JSON.parse(text.slice(0, end)), body: text.slice(end + 1) };
}

// The drafts of the instance with process id `pid`: header and body each.
export function draftsOf(profile, pid) {
  const root = draftsRoot(profile);
  if (!existsSync(root)) return [];
  const drafts = [];
  for (const folder of readdirSync(root).filter((name) => name.startsWith(`${pid}-`))) {
    let names;
    try {
      names = readdirSync(join(root, folder)).filter((n) => n.endsWith('.draft'));
    } catch {
      continue;
    }
    for (const name of names) {
      let text;
      try {
        text = readFileSync(join(root, folder, name), 'utf8');
      } catch {
        continue; // replaced or removed meanwhile
      }
      drafts.push(headerAndBody(text));
    }
  }
  return drafts;
}

// Drafts left by instances no longer running (the ones a start offers).
export function leftDraftFolders(profile) {
  const root = draftsRoot(profile);
  if (!existsSync(root)) return [];
  return readdirSync(root).filter((name) => /^\d+-[0-9a-f]+$/.test(name) && !isAlive(Number(name.split('-')[0])));
}

// The bin of closed tabs on disk, oldest first: header and body each.
export function binOf(profile) {
  const folder = join(draftsRoot(profile), 'closed');
  if (!existsSync(folder)) return [];
  const entries = [];
  for (const name of readdirSync(folder).filter((n) => n.endsWith('.closed')).sort()) {
    let text;
    try {
      text = readFileSync(join(folder, name), 'utf8');
    } catch {
      continue; // taken back meanwhile
    }
    entries.push(headerAndBody(text));
  }
  return entries;
}
