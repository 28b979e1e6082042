// Large notes through the bridge: open and save through the page's own
// roads beside the same work without the bridge, and the main loop's stalls
// meanwhile.
import { execFileSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../../support/webdriver.js';
import { isAlive } from '../../support/program.js';
import { until } from '../../support/timing.js';
import { buildDir, candidates } from './candidates.mjs';
import { median, repeat, round } from './stats.mjs';
import { readStalls } from './stalls.mjs';

const OPEN_IN_PAGE = `
  const [path] = args;
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const t0 = performance.now();
  await window.app.loadFileFromPath(path);
  await frames();
  return performance.now() - t0;`;

const SAVE_IN_PAGE = `
  const title = document.querySelector('.tab-content.active .title-input');
  title.value += '!';
  title.dispatchEvent(new Event('input', { bubbles: true }));
  const t0 = performance.now();
  await window.app.editorManager.saveCurrentTab();
  return performance.now() - t0;`;

const CLOSE_ACTIVE = `window.app.editorManager.closeTab(window.app.currentTabId);`;

// The bridge alone: the same text read, and written back, with no page work.
const BRIDGE_ONLY = `
  const [path] = args;
  let t0 = performance.now();
  const text = await window.__HOST__.core.invoke('read_file_content', { path });
  const readMs = performance.now() - t0;
  t0 = performance.now();
  await window.__HOST__.core.invoke('save_file_overwrite', { path, data: text });
  return { readMs, writeMs: performance.now() - t0 };`;

// The floors: what any notepad on this engine must do to open or save the
// note, measured the same way as Larkspen. Open: fetch the file's bytes
// through the custom scheme, JSON.parse them, put the body into a
// contenteditable and wait until it is painted. Save: read the body's
// markup, JSON.stringify the record, hand it to the host, which writes,
// flushes and renames.
const FRAMES = 'const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';

const OPEN_FLOOR = `
  const [url] = args;
  ${FRAMES}
  let editor = document.getElementById('editor');
  if (!editor) {
    editor = document.createElement('div');
    editor.id = 'editor';
    editor.contentEditable = 'true';
    document.body.replaceChildren(editor);
  }
  editor.innerHTML = '<p><br></p>';
  await frames();
  const t0 = performance.now();
  const record = JSON.parse(await (await fetch(url)).text());
  editor.innerHTML = record.content;
  editor.focus();
  await frames();
  return performance.now() - t0;`;

const SAVE_FLOOR = `
  const [url] = args;
  const editor = document.getElementById('editor');
  const t0 = performance.now();
  const record = { title: 'floor', content: editor.innerHTML, imageData: {}, date: new Date().toISOString(), lastEdited: 'now' };
  const answer = await fetch(url, { method: 'POST', body: JSON.stringify(record) });
  if (!answer.ok) throw new Error('floor save failed');
  await answer.text();
  return performance.now() - t0;`;

// Larkspen's page alone in Chromium, in a plain browser: the same bytes
// fetched, parsed and handed to the page's own loading.
const OPEN_PAGE_ALONE = `
  const [url] = args;
  ${FRAMES}
  const t0 = performance.now();
  const record = JSON.parse(await (await fetch(url)).text());
  window.app.loadLarkspenFileData(record);
  await frames();
  const ms = performance.now() - t0;
  window.app.editorManager.closeTab(window.app.currentTabId);
  return ms;`;

export const floorUrl = (verb, path) => `floor://localhost/${verb}?${encodeURIComponent(path)}`;

const JSON_BASELINE = `
  const text = await (await fetch(args[0])).text();
  let t0 = performance.now();
  const record = JSON.parse(text);
  const parseMs = performance.now() - t0;
  t0 = performance.now();
  JSON.stringify(record);
  return { parseMs, stringifyMs: performance.now() - t0 };`;

function plainIo(mode, file, bytes) {
  const args = mode === 'write' ? ['write', file, String(bytes)] : ['read', file];
  return Number(execFileSync(join(buildDir, 'plain_io'), args).toString());
}

// Open and save of large notes through the real bridge, beside the same
// work without it. Also records the main loop's stalls meanwhile.
export async function largeNotes(ctx) {
  const { display, notes, runs, origin, sizes } = ctx;
  const largest = Math.max(...sizes);
  const probe = join(ctx.workDir, 'main-loop-stalls.txt');
  rmSync(probe, { force: true });
  const app = await candidates.larkspen(display, { env: { LARKSPEN_MAIN_LOOP_PROBE: probe } });
  const floor = await candidates.floor(display);
  const chromium = await candidates.chromiumApp(display, { origin });
  const chromiumFloor = await candidates.chromiumApp(display, { origin, page: '__floor__.html' });
  const rows = [];
  const windows = [];
  try {
    for (const mb of sizes) {
      const note = notes[mb];
      const open = [];
      const save = [];
      await repeat(runs, async (i) => {
        const from = Date.now();
        const openMs = await inPage(app.session, OPEN_IN_PAGE, note.file);
        const opened = Date.now();
        const saveMs = await inPage(app.session, SAVE_IN_PAGE);
        if (statSync(note.file).size < note.bytes) throw new Error('saved file is short');
        windows.push(['open', from, opened, mb], ['save', opened, Date.now(), mb]);
        await inPage(app.session, CLOSE_ACTIVE);
        if (i >= 0) {
          open.push(openMs);
          save.push(saveMs);
        }
      });
      const noteUrl = `${origin}/__bench__/note-${mb}MB.lkp`;
      const openFloor = await repeat(runs, () => inPage(floor.session, OPEN_FLOOR, floorUrl('read', note.file)));
      const saveFloor = await repeat(runs, () => inPage(floor.session, SAVE_FLOOR, floorUrl('write', join(ctx.workDir, 'floor-save.lkp'))));
      const openAlone = await repeat(runs, () => inPage(chromium.session, OPEN_PAGE_ALONE, noteUrl));
      const openAloneFloor = await repeat(runs, () => inPage(chromiumFloor.session, OPEN_FLOOR, noteUrl));
      const json = await repeat(runs, () => inPage(chromium.session, JSON_BASELINE, noteUrl));
      const bridge = await repeat(runs, async () => {
        const from = Date.now();
        const figures = await inPage(app.session, BRIDGE_ONLY, note.file);
        windows.push(['bridge read and write', from, Date.now(), mb]);
        return figures;
      });
      const reads = await repeat(runs, () => plainIo('read', note.file));
      const writes = await repeat(runs, () => plainIo('write', join(ctx.workDir, 'plain-write.bin'), note.bytes));
      rows.push({
        size: `${mb} MB`,
        openMs: round(median(open)),
        openFloorMs: round(median(openFloor)),
        openRatio: round(median(open) / median(openFloor), 2),
        saveMs: round(median(save)),
        saveFloorMs: round(median(saveFloor)),
        saveRatio: round(median(save) / median(saveFloor), 2),
        chromiumOpenMs: round(median(openAlone)),
        chromiumOpenFloorMs: round(median(openAloneFloor)),
        chromiumOpenRatio: round(median(openAlone) / median(openAloneFloor), 2),
        bridgeReadMs: round(median(bridge.map((b) => b.readMs))),
        plainReadMs: round(median(reads), 1),
        bridgeWriteMs: round(median(bridge.map((b) => b.writeMs))),
        plainWriteMs: round(median(writes), 1),
        chromiumParseMs: round(median(json.map((j) => j.parseMs))),
      });
    }
  } finally {
    await chromiumFloor.stop();
    await chromium.stop();
    await floor.stop();
    await app.stop();
  }
  // The probe's report is whole once the program has ended.
  await until(() => !isAlive(app.pid), { what: 'the program to end', timeoutMs: 10000 });
  // A stall belongs to the phase it began in.
  const longest = new Map();
  for (const { began, ms } of readStalls(probe)) {
    const phase = windows.find(([, from, to, mb]) => mb === largest && began >= from - 5 && began <= to);
    if (phase && ms > (longest.get(phase[0]) ?? 0)) longest.set(phase[0], ms);
  }
  return { rows, stallsMs: Object.fromEntries([...longest].map(([phase, ms]) => [phase, round(ms, 1)])) };
}
