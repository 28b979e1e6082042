// Memory while a very large note opens: the whole process tree's PSS read
// every few hundred milliseconds from the start of the open until the note
// is painted, in Larkspen (the road of a file given on the command line or
// dropped, after the user agreed to open a file this large) and in the
// minimal WebKitGTK window (fetch, JSON.parse, the body into a
// contenteditable). The peak's growth over the idle window is reported as a
// multiple of the file's size.
import { floorUrl } from './large-notes.mjs';
import { candidates } from './candidates.mjs';
import { descendants, pssMB } from './processes.mjs';
import { round } from './stats.mjs';
import { sleep } from '../../support/timing.js';
import { inPage } from '../../support/webdriver.js';
import { MEMORY_AFTER_MS } from './common.mjs';

const SAMPLE_EVERY_MS = 250;
// A note of hundreds of megabytes can take the engine minutes to lay out;
// an open still under way then is reported as such, with the peak so far.
const OPEN_LIMIT_MS = 4 * 60 * 1000;

const FRAMES = 'const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';

// Started, not awaited: the driver would time out on an open of minutes.
const LARKSPEN_OPEN = `
  const [path] = args;
  ${FRAMES}
  window.__opened = null;
  const t0 = performance.now();
  window.app.loading.loadFileFromPath(path, { agreed: true }).then(frames).then(() => { window.__opened = performance.now() - t0; });`;

const FLOOR_OPEN = `
  const [url] = args;
  ${FRAMES}
  window.__opened = null;
  const editor = document.getElementById('editor');
  const t0 = performance.now();
  fetch(url).then((r) => r.text()).then(async (text) => {
    editor.innerHTML = JSON.parse(text).content;
    editor.focus();
    await frames();
    window.__opened = performance.now() - t0;
  });`;

const OPENED = 'return window.__opened;';

async function peakWhileOpening(app, script, arg) {
  await sleep(MEMORY_AFTER_MS);
  const idle = pssMB(descendants(app.pid));
  await inPage(app.session, script, arg);
  let peak = idle;
  const end = performance.now() + OPEN_LIMIT_MS;
  let openedMs = null;
  while (openedMs === null && performance.now() < end) {
    peak = Math.max(peak, pssMB(descendants(app.pid)));
    await sleep(SAMPLE_EVERY_MS);
    // A page busy with the note may not answer in time: not yet, then.
    openedMs = await inPage(app.session, OPENED).catch(() => null);
  }
  peak = Math.max(peak, pssMB(descendants(app.pid)));
  return { idle, peak, openedMs };
}

export async function memoryWhileOpening(ctx) {
  const { display, notes } = ctx;
  const rows = [];
  for (const mb of ctx.openingSizes) {
    const note = notes[mb];
    const fileMB = note.bytes / 2 ** 20;
    const programs = [
      ['Larkspen', () => candidates.larkspen(display), LARKSPEN_OPEN, note.file],
      ['minimal WebKitGTK window', () => candidates.floor(display), FLOOR_OPEN, floorUrl('read', note.file)],
    ];
    for (const [label, start, script, arg] of programs) {
      const app = await start();
      try {
        const { idle, peak, openedMs } = await peakWhileOpening(app, script, arg);
        rows.push({
          label,
          fileMB: round(fileMB),
          openS: openedMs === null ? `not painted in ${OPEN_LIMIT_MS / 1000}` : round(openedMs / 1000, 1),
          idlePssMB: round(idle),
          peakPssMB: round(peak),
          growthPerFileMB: round((peak - idle) / fileMB, 1),
        });
      } finally {
        await app.stop();
      }
    }
  }
  return rows;
}
