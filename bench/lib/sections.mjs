// The measurements. Each returns rows for the report.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { candidates, buildDir } from './candidates.mjs';
import { descendants, pssMB } from './processes.mjs';
import { median, percentile, repeat, round } from './stats.mjs';
import { readStalls } from './stalls.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const NO_COMPOSITING = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
// Larkspen turns compositing off by itself where there is no GPU (as here);
// this keeps it on, to show what that choice saves.
const FORCED_COMPOSITING = { LARKSPEN_COMPOSITING: 'always' };

// Runs an async page body through WebDriver and returns its value.
export function inPage(session, body, ...args) {
  return session.executeAsync(
    `const done = arguments[arguments.length - 1];
     (async (...args) => { ${body} })(...Array.prototype.slice.call(arguments, 0, -1))
       .then(done, (e) => done({ error: String(e && e.stack || e) }));`,
    ...args,
  );
}

async function startupOf(label, start, runs) {
  const ready = [];
  const memory = [];
  await repeat(runs, async (i) => {
    const app = await start();
    await sleep(3000);
    const mb = pssMB(descendants(app.pid));
    await app.stop();
    if (i >= 0) {
      ready.push(app.ready);
      memory.push(mb);
    }
  });
  return { label, readyMs: round(median(ready)), pssMB: round(median(memory)) };
}

export async function startupAndMemory(ctx) {
  const { display, origin, runs } = ctx;
  return [
    await startupOf('Larkspen', () => candidates.larkspen(display), runs),
    await startupOf('Larkspen, compositing forced on', () => candidates.larkspen(display, { env: FORCED_COMPOSITING }), runs),
    await startupOf('minimal WebKitGTK window', () => candidates.floor(display), runs),
    await startupOf('minimal WebKitGTK window, compositing off', () => candidates.floor(display, { env: NO_COMPOSITING }), runs),
    await startupOf('chromium --app (same page)', () => candidates.chromiumApp(display, { origin }), runs),
    await startupOf('mousepad (window mapped)', () => candidates.mousepad(display), runs),
  ];
}

const NOTE_SHOWN = (title) =>
  `document.querySelector('.tab-item.active .tab-title')?.textContent === ${JSON.stringify(title)} &&
   document.querySelector('.tab-content.active .content-editable img') !== null`;

async function waitInPage(session, expression, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await session.execute(`return !!(${expression});`).catch(() => false)) return;
    await sleep(50);
  }
  throw new Error(`timed out: ${expression}`);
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
    await sleep(3000);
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
  await sleep(500);
  // A stall belongs to the phase it began in.
  const longest = new Map();
  for (const { began, ms } of readStalls(probe)) {
    const phase = windows.find(([, from, to, mb]) => mb === largest && began >= from - 5 && began <= to);
    if (phase && ms > (longest.get(phase[0]) ?? 0)) longest.set(phase[0], ms);
  }
  return { rows, stallsMs: Object.fromEntries([...longest].map(([phase, ms]) => [phase, round(ms, 1)])) };
}

const FILL_CACHE = `
  const [megabytes] = args;
  const app = window.app;
  const filler = '<p>' + 'あいうえおかきくけこ'.repeat(50) + '</p>';
  const perTab = Math.max(1, Math.ceil(megabytes / 1));
  for (let i = 0; i < Math.ceil(megabytes); i++) {
    const id = app.editorManager.createNewTab();
    app.editorManager.setTabData(id, { title: 'filler ' + i, content: filler.repeat(Math.round((1024 * 1024 * megabytes / Math.ceil(megabytes)) / filler.length)) });
    app.saveCurrentTabToCache();
  }
  const typing = app.editorManager.createNewTab();
  app.editorManager.switchTab(typing);
  const stored = localStorage.getItem(app.TAB_CACHE_STORAGE_KEY) || '';
  return { tabs: document.querySelectorAll('.tab-item').length, storedMB: stored.length / 1048576, perTab };`;

// Fills the active tab with a note of about `megabytes` of text in
// paragraphs, as a loaded note would be.
const FILL_ACTIVE = `
  const [megabytes] = args;
  const app = window.app;
  const paragraph = '<p>' + 'あいうえおかきくけこ'.repeat(50) + '</p>';
  const id = app.currentTabId;
  app.editorManager.setTabData(id, { title: 'large', content: paragraph.repeat(Math.round(1024 * 1024 * megabytes / paragraph.length)) });
  app.saveCurrentTabToCache();
  app.updateLastSavedSnapshot(id);
  return { storedMB: app.tabCache.get(id).content.length / 1048576 };`;

// Words of four letters and a space: every fifth key begins a new undo step,
// as in real typing. Each key goes through the events the engine sends.
const TYPE_AND_TIME = `
  const body = document.querySelector('.tab-content.active .content-editable');
  body.focus();
  const target = body.lastElementChild;
  const times = [];
  for (let i = 0; i < 60; i++) {
    const ch = i % 5 === 4 ? ' ' : 'a';
    const t0 = performance.now();
    body.dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', data: ch }));
    target.textContent += ch;
    body.dispatchEvent(new Event('input', { bubbles: true }));
    times.push(performance.now() - t0);
    await new Promise((r) => setTimeout(r, 20));
  }
  // Work the listeners put off (a deferred cache write) counts too.
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, 0));
  return { times, tailMs: performance.now() - t0 };`;

export async function typingCost(ctx) {
  const { display, origin, quick } = ctx;
  const rows = [];
  const programs = [
    ['Larkspen', () => candidates.larkspen(display)],
    ['Larkspen, compositing forced on', () => candidates.larkspen(display, { env: FORCED_COMPOSITING })],
    ['chromium --app', () => candidates.chromiumApp(display, { origin })],
  ].filter(([label]) => !quick || !label.includes('forced'));
  for (const [label, start] of programs) {
    const sizes = quick ? (label === 'Larkspen' ? [5, 20] : [5]) : [0, 1, 5, 20];
    for (const mb of sizes) {
      const app = await start();
      try {
        const filled = mb ? await inPage(app.session, FILL_CACHE, mb) : { storedMB: 0 };
        const { times } = await inPage(app.session, TYPE_AND_TIME);
        rows.push({
          program: label,
          typedIn: 'a new tab',
          cacheMB: mb,
          storedMB: round(filled.storedMB, 1),
          p50Ms: round(percentile(times, 50), 2),
          p95Ms: round(percentile(times, 95), 2),
        });
      } finally {
        await app.stop();
      }
    }
  }
  // Typing in the large note itself.
  for (const mb of quick ? [10] : [1, 10, 50]) {
    const app = await candidates.larkspen(display);
    try {
      const filled = await inPage(app.session, FILL_ACTIVE, mb);
      const { times } = await inPage(app.session, TYPE_AND_TIME);
      rows.push({
        program: 'Larkspen',
        typedIn: `a ${mb} MB note`,
        cacheMB: 0,
        storedMB: round(filled.storedMB, 1),
        p50Ms: round(percentile(times, 50), 2),
        p95Ms: round(percentile(times, 95), 2),
      });
    } finally {
      await app.stop();
    }
  }
  return rows;
}

// An untied tab showing the note's content, counted as saved: the next
// keystroke is its first unsaved change.
const FILL_FROM_NOTE = `
  const [path] = args;
  const app = window.app;
  const record = JSON.parse(await window.__HOST__.core.invoke('read_file_content', { path }));
  const id = app.currentTabId;
  app.editorManager.setTabData(id, { title: record.title, content: record.content });
  app.updateLastSavedSnapshot(id);
  return { id, markupMB: document.getElementById('contentEditable-' + id).innerHTML.length / 1048576 };`;

// One keystroke at the end of the first paragraph, through the events the
// engine sends; answers the wall-clock time it was handled.
const ONE_KEY = `
  const body = document.querySelector('.tab-content.active .content-editable');
  body.focus();
  body.dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', data: 'a' }));
  body.querySelector('p').append('a');
  body.dispatchEvent(new Event('input', { bubbles: true }));
  return Date.now();`;

// The draft file of `tab` under the profile's drafts folder, as it stands:
// its inode changes with every draft written (each one is renamed into place).
function draftInode(profile, tab) {
  const root = join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts');
  if (!existsSync(root)) return null;
  for (const folder of readdirSync(root)) {
    try {
      const st = statSync(join(root, folder, `${tab}.draft`));
      return { ino: st.ino, size: st.size };
    } catch {
      // not in this folder
    }
  }
  return null;
}

// From the last keystroke in an untied tab to its draft on disk (written,
// flushed and renamed into place by the host's file worker). The page waits
// a second after the last change on purpose; afterDelayMs is the rest.
export async function draftLatency(ctx) {
  const { display, notes, runs } = ctx;
  const rows = [];
  for (const mb of [10]) {
    const app = await candidates.larkspen(display);
    try {
      const { id, markupMB } = await inPage(app.session, FILL_FROM_NOTE, notes[mb].file);
      const latencies = await repeat(runs, async () => {
        const before = draftInode(app.profile, id);
        const typedAt = await inPage(app.session, ONE_KEY);
        const end = Date.now() + 30000;
        let now;
        for (;;) {
          now = draftInode(app.profile, id);
          if (now && now.ino !== before?.ino) break;
          if (Date.now() > end) throw new Error('no draft within 30 s');
          await sleep(2);
        }
        return { ms: Date.now() - typedAt, bytes: now.size };
      });
      const ms = median(latencies.map((l) => l.ms));
      rows.push({
        program: 'Larkspen',
        note: `${mb} MB`,
        markupMB: round(markupMB, 1),
        draftMB: round(median(latencies.map((l) => l.bytes)) / 1048576, 1),
        keyToDraftMs: round(ms),
        afterDelayMs: round(ms - 1000),
      });
    } finally {
      await app.stop();
    }
  }
  return rows;
}

const SCROLL = `
  const scroller = document.querySelector('.editor');
  const frames = [];
  let last = performance.now();
  for (let i = 0; i < 90; i++) {
    scroller.scrollTop += 120;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    frames.push(now - last);
    last = now;
  }
  return frames;`;

// Compositing on or off where GL is software only: scrolling a long note.
export async function scrolling(ctx) {
  const { display, notes } = ctx;
  const note = notes[10];
  const title = JSON.parse(readFileSync(note.file, 'utf8')).title;
  const rows = [];
  for (const [label, env] of [['Larkspen (compositing off: no GPU here)', {}], ['Larkspen, compositing forced on', FORCED_COMPOSITING]]) {
    const app = await candidates.larkspen(display, { args: [note.file], env });
    try {
      await waitInPage(app.session, NOTE_SHOWN(title));
      const frames = await inPage(app.session, SCROLL);
      rows.push({ label, frameP50Ms: round(percentile(frames, 50), 1), frameP95Ms: round(percentile(frames, 95), 1) });
    } finally {
      await app.stop();
    }
  }
  return rows;
}
