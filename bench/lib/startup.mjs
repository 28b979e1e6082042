// Start-up and memory: how long each program takes to a usable editor, and
// what its whole process tree costs, empty and with a 20 MB note.
import { readFileSync } from 'node:fs';
import { inPage } from '../../support/webdriver.js';
import { sleep } from '../../support/timing.js';
import { LOADS_FIRST, candidates } from './candidates.mjs';
import { FORCED_COMPOSITING, MEMORY_AFTER_MS, NOTE_SHOWN, NO_COMPOSITING, waitInPage } from './common.mjs';
import { descendants, pssMB } from './processes.mjs';
import { median, repeat, round } from './stats.mjs';

// Where a page's start-up went, in ms from its navigation's start: its
// document arrived, Larkspen's modules evaluated and first tab made (marks
// the page sets; a page without them has none), its DOMContentLoaded done.
const PAGE_PHASES = `
  const nav = performance.getEntriesByType('navigation')[0];
  const mark = (name) => performance.getEntriesByName(name, 'mark')[0]?.startTime ?? null;
  return { document: nav?.responseEnd ?? null, modules: mark('larkspen:modules-evaluated'),
    firstTab: mark('larkspen:first-tab'), loaded: nav?.domContentLoadedEventEnd ?? null };`;

const medianOf = (list, key) => {
  const values = list.map((p) => p[key]).filter((v) => typeof v === 'number' && v > 0);
  return values.length ? round(median(values)) : '–';
};

async function startupOf(label, start, runs) {
  const ready = [];
  const memory = [];
  const phases = [];
  await repeat(runs, async (i) => {
    const app = await start();
    const page = app.session ? await app.session.execute(PAGE_PHASES) : null;
    await sleep(MEMORY_AFTER_MS);
    const mb = pssMB(descendants(app.pid));
    await app.stop();
    if (i >= 0) {
      ready.push(app.ready);
      memory.push(mb);
      if (page) phases.push(page);
    }
  });
  const readyMs = round(median(ready));
  const pagePhases = phases.length === 0 ? null : {
    label,
    readyMs,
    documentMs: medianOf(phases, 'document'),
    modulesEvaluatedMs: medianOf(phases, 'modules'),
    firstTabMs: medianOf(phases, 'firstTab'),
    contentLoadedMs: medianOf(phases, 'loaded'),
  };
  return { label, readyMs, pssMB: round(median(memory)), pagePhases };
}

// From the process started, without a WebDriver session, to its first
// top-level window on screen.
async function windowMappedOf(start, runs) {
  const mapped = await repeat(runs, async () => {
    const app = await start();
    await app.stop();
    return app.ready;
  });
  return round(median(mapped));
}

// The floor the ratios are taken against: the minimal window that shows
// itself first, drawing as Larkspen does where there is no GPU.
const FLOOR = 'minimal WebKitGTK window, compositing off';

export async function startupAndMemory(ctx) {
  const { display, origin, runs } = ctx;
  const mapped = (start) => windowMappedOf(start, runs);
  const floorRow = async (label, env) =>
    [await startupOf(label, () => candidates.floor(display, { env }), runs), await mapped(() => candidates.floorMapped(display, { env }))];
  const rows = [
    [await startupOf('Larkspen', () => candidates.larkspen(display), runs), await mapped(() => candidates.larkspenMapped(display))],
    [await startupOf('Larkspen, compositing forced on', () => candidates.larkspen(display, { env: FORCED_COMPOSITING }), runs),
      await mapped(() => candidates.larkspenMapped(display, { env: FORCED_COMPOSITING }))],
    await floorRow('minimal WebKitGTK window', {}),
    await floorRow(FLOOR, NO_COMPOSITING),
    await floorRow('minimal WebKitGTK window, compositing off, loads its page first', { ...NO_COMPOSITING, ...LOADS_FIRST }),
    [await startupOf('chromium --app (same page)', () => candidates.chromiumApp(display, { origin }), runs), '–'],
    [await startupOf('mousepad', () => candidates.mousepad(display), runs), null],
  ];
  const floor = rows.find(([row]) => row.label === FLOOR);
  const ratio = (value, of) => (typeof value === 'number' && typeof of === 'number' ? round(value / of, 2) : '–');
  return {
    rows: rows.map(([row, windowMappedMs]) => {
      const windowMapped = windowMappedMs ?? row.readyMs;
      return {
        label: row.label,
        windowMappedMs: windowMapped,
        readyMs: row.readyMs,
        pssMB: row.pssMB,
        mappedVsFloor: ratio(windowMapped, floor[1]),
        pssVsFloor: ratio(row.pssMB, floor[0].pssMB),
      };
    }),
    pagePhases: rows.map(([row]) => row.pagePhases).filter(Boolean),
  };
}

// Memory with a 20 MB note open, in each program that can show one.
export async function memoryWithNote(ctx) {
  const { display, origin, notes } = ctx;
  const note = notes[20];
  const title = JSON.parse(readFileSync(note.file, 'utf8')).title;
  const rows = [];
  const measure = async (label, start, load) => {
    const app = await start();
    if (load) await load(app);
    await sleep(MEMORY_AFTER_MS);
    rows.push({ label, pssMB: round(pssMB(descendants(app.pid))) });
    await app.stop();
  };
  await measure('Larkspen', () => candidates.larkspen(display, { args: [note.file] }), (app) =>
    waitInPage(app.session, NOTE_SHOWN(title)),
  );
  await measure('Larkspen, compositing forced on', () =>
    candidates.larkspen(display, { args: [note.file], env: FORCED_COMPOSITING }), (app) => waitInPage(app.session, NOTE_SHOWN(title)),
  );
  await measure('minimal WebKitGTK window', () => candidates.floor(display), (app) =>
    inPage(app.session, `document.getElementById('editor').innerHTML = JSON.parse(args[0]).content;`, readFileSync(note.file, 'utf8')),
  );
  await measure('chromium --app (same page)', () => candidates.chromiumApp(display, { origin }), async (app) => {
    // The same loader the upload button uses, fed over loopback.
    await inPage(app.session, `const text = await (await fetch(args[0])).text(); window.app.loadLarkspenFileData(JSON.parse(text), null, null);`,
      `${origin}/__bench__/note-20MB.lkp`);
    await waitInPage(app.session, NOTE_SHOWN(title));
  });
  await measure('mousepad (note as text)', () => candidates.mousepad(display, { args: [note.file] }));
  return rows;
}
