// The bin of closed tabs with a large note: closing its tab until the bin
// holds it on disk, and bringing it back, with the longest gap between
// frames meanwhile (the window must keep painting while megabytes move).
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../../support/webdriver.js';
import { until } from '../../support/timing.js';
import { candidates } from './candidates.mjs';
import { SETTLE } from './common.mjs';
import { median, repeat, round } from './stats.mjs';

// A second tab showing the note's content, counted as saved (no question
// on closing it).
const NEW_TAB_FROM_NOTE = `
  const [path] = args;
  const app = window.app;
  const record = JSON.parse(await window.__HOST__.core.invoke('read_file_content', { path }));
  const id = app.editorManager.createNewTab();
  app.editorManager.setTabData(id, { title: record.title, content: record.content });
  app.updateLastSavedSnapshot(id);
  return id;`;

// Frame gaps from now on, read and reset by FRAME_GAP.
const WATCH_FRAMES = `
  window.__gaps = [];
  let last = performance.now();
  const tick = (t) => { window.__gaps.push(t - last); last = t; requestAnimationFrame(tick); };
  requestAnimationFrame(tick);`;
const FRAME_GAP = 'const g = window.__gaps; window.__gaps = []; return Math.max(0, ...g);';

const CLOSE = `
  const [id] = args;
  window.__gaps = [];
  const at = Date.now();
  window.app.editorManager.closeTab(id);
  return at;`;

const REOPEN = `
  window.__gaps = [];
  const at = Date.now();
  const id = await window.app.closedTabs.reopenLast();
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  return { at, id, painted: Date.now() };`;

function entries(profile) {
  const folder = join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts', 'closed');
  return existsSync(folder) ? readdirSync(folder).filter((n) => n.endsWith('.closed')) : [];
}

export async function closedTabsBin(ctx) {
  const { display, notes, runs } = ctx;
  const rows = [];
  for (const mb of [10]) {
    const app = await candidates.larkspen(display);
    try {
      const runsDone = await repeat(runs, async () => {
        const id = await inPage(app.session, NEW_TAB_FROM_NOTE, notes[mb].file);
        const before = entries(app.profile).length;
        await inPage(app.session, SETTLE);
        await inPage(app.session, WATCH_FRAMES);
        const closedAt = await inPage(app.session, CLOSE, id);
        const onDisk = await until(() => entries(app.profile).length > before && Date.now(),
          { what: 'the entry on disk', timeoutMs: 60000, intervalMs: 5 });
        const closeGap = await inPage(app.session, FRAME_GAP);
        await inPage(app.session, SETTLE);
        const back = await inPage(app.session, REOPEN);
        const reopenGap = await inPage(app.session, FRAME_GAP);
        await until(() => entries(app.profile).length === before, { what: 'the entry taken', timeoutMs: 60000 });
        // The next run starts from one large tab again; this one goes to the bin.
        await inPage(app.session, 'window.app.editorManager.closeTab(args[0]);', back.id);
        await until(() => entries(app.profile).length > before, { what: 'the tab binned again', timeoutMs: 60000 });
        return { toDisk: onDisk - closedAt, closeGap, reopen: back.painted - back.at, reopenGap };
      });
      const med = (key) => round(median(runsDone.map((r) => r[key])));
      rows.push({
        program: 'Larkspen',
        note: `${mb} MB`,
        closeToBinOnDiskMs: med('toDisk'),
        longestFrameWhileClosingMs: med('closeGap'),
        reopenToPaintedMs: med('reopen'),
        longestFrameWhileReopeningMs: med('reopenGap'),
      });
    } finally {
      await app.stop();
    }
  }
  return rows;
}
