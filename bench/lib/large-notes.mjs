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
  const chromium = await candidates.chromiumApp(display, { origin });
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
      const json = await repeat(runs, () => inPage(chromium.session, JSON_BASELINE, `${origin}/__bench__/note-${mb}MB.lkp`));
      const jsonWebKit = await repeat(runs, () => inPage(app.session, JSON_BASELINE.replace('(await fetch(args[0])).text()', 'window.__HOST__.core.invoke("read_file_content", { path: args[0] })'), note.file));
      const bridge = await repeat(runs, async () => {
        const from = Date.now();
        const figures = await inPage(app.session, BRIDGE_ONLY, note.file);
        windows.push(['bridge read and write', from, Date.now(), mb]);
        return figures;
      });
      const reads = await repeat(runs, () => plainIo('read', note.file));
      const writes = await repeat(runs, () => plainIo('write', join(ctx.workDir, 'plain-write.bin'), note.bytes));
      const openBase = median(jsonWebKit.map((j) => j.parseMs)) + median(reads);
      const saveBase = median(jsonWebKit.map((j) => j.stringifyMs)) + median(writes);
      rows.push({
        size: `${mb} MB`,
        openMs: round(median(open)),
        openBaselineMs: round(openBase),
        openRatio: round(median(open) / openBase, 2),
        saveMs: round(median(save)),
        saveBaselineMs: round(saveBase),
        saveRatio: round(median(save) / saveBase, 2),
        bridgeReadMs: round(median(bridge.map((b) => b.readMs))),
        plainReadMs: round(median(reads), 1),
        bridgeWriteMs: round(median(bridge.map((b) => b.writeMs))),
        plainWriteMs: round(median(writes), 1),
        chromiumParseMs: round(median(json.map((j) => j.parseMs))),
      });
    }
  } finally {
    await chromium.stop();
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
