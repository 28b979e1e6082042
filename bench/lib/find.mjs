// Find and replace in a 10 MB note of text: each keystroke in the find field
// (the count and the highlights brought up to date), and a replace-all of
// 1,000 matches, beside the same search and replacement done by a plain
// TreeWalker loop over the body's text nodes in the same engine, the least
// any search of the page can do.
import { sleep } from '../../support/timing.js';
import { inPageLong } from '../../support/webdriver.js';
import { SETTLE } from './common.mjs';
import { candidates } from './candidates.mjs';
import { percentile, repeat, round } from './stats.mjs';

const MARKER = 'Larkspur';
const MARKERS = 1000;
// Typed a key at a time: a common word that grows into a phrase, Japanese,
// and the rare word the replacement uses.
const QUERIES = ['the quick', '予定表を見直し', MARKER];

// A note of paragraphs with inline formatting, so that the body holds many
// text nodes; every so often one holds the marker.
const SETUP = `
  const [megabytes, marker, markers] = args;
  const paragraph = (extra) => '<p>今日の打ち合わせでは、<b>次の四半期</b>の計画について話し合いました。The quick brown fox jumps over the <i>lazy</i> dog; '
    + extra + '予定表を見直し、担当者を決め、来週までに資料をまとめます。</p>';
  const target = megabytes * 1024 * 1024;
  const count = Math.ceil(target / paragraph('').length);
  const every = Math.floor(count / markers);
  const parts = [];
  let placed = 0;
  for (let i = 0; i < count; i++) {
    const marked = i % every === 0 && placed < markers;
    if (marked) placed += 1;
    parts.push(paragraph(marked ? marker + ' ' : ''));
  }
  const content = parts.join('');
  const app = window.app;
  const id = app.editorManager.createNewTab();
  app.editorManager.setTabData(id, { title: 'find bench', content });
  app.updateLastSavedSnapshot(id);
  const body = app.editorManager.getActiveEditor();
  body.focus();
  const range = document.createRange();
  range.setStart(body, 0);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  let textNodes = 0;
  for (const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT); walker.nextNode();) textNodes += 1;
  return { chars: content.length, markers: placed, textNodes };`;

const FRAME = 'const frame = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));';

// Each prefix of each query as a keystroke: the time in the page's input
// handling, and until the frame after it (the highlights painted).
const TYPE_IN_BAR = `
  const [queries] = args;
  ${FRAME}
  const bar = window.app.findBar;
  let t0 = performance.now();
  bar.open();
  const openMs = performance.now() - t0;
  await frame();
  const input = document.getElementById('findInput');
  const handler = [];
  const framed = [];
  const counts = [];
  for (const query of queries) {
    input.value = '';
    input.dispatchEvent(new InputEvent('input', { inputType: 'deleteContentBackward' }));
    await frame();
    for (let i = 1; i <= query.length; i++) {
      input.value = query.slice(0, i);
      t0 = performance.now();
      input.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: query[i - 1] }));
      const t1 = performance.now();
      await frame();
      handler.push(t1 - t0);
      framed.push(performance.now() - t0);
    }
    counts.push(document.getElementById('findCount').textContent);
  }
  bar.close({ toMatch: false });
  return { openMs, handler, framed, counts };`;

// The floor: the same keystrokes, each walking the body's text nodes afresh
// and counting occurrences within each node.
const TYPE_FLOOR = `
  const [queries] = args;
  const body = window.app.editorManager.getActiveEditor();
  const times = [];
  for (const query of queries) {
    for (let i = 1; i <= query.length; i++) {
      const needle = query.slice(0, i);
      const t0 = performance.now();
      let found = 0;
      const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const data = node.data;
        for (let at = data.indexOf(needle); at >= 0; at = data.indexOf(needle, at + needle.length)) found += 1;
      }
      times.push(performance.now() - t0);
      if (found < 0) throw new Error('unreachable');
    }
  }
  return times;`;

// Replace-all through the bar, with the page's own part of it (the undo
// step taken before, the change reported after) timed on its own; the
// note is put back with undo afterwards.
const REPLACE_ALL = `
  const [marker] = args;
  const app = window.app;
  const editor = app.editorManager;
  const bar = app.findBar;
  bar.open({ replace: true });
  const input = document.getElementById('findInput');
  input.value = marker;
  input.dispatchEvent(new InputEvent('input', { inputType: 'insertText' }));
  document.getElementById('replaceInput').value = marker.toUpperCase();
  let bookkeeping = 0;
  const timed = (name) => {
    const original = editor[name];
    editor[name] = function timedCall(...a) {
      const t = performance.now();
      try {
        return original.apply(this, a);
      } finally {
        bookkeeping += performance.now() - t;
      }
    };
    return () => (editor[name] = original);
  };
  const restore = [timed('beforeChange'), timed('reportChange')];
  ${FRAME}
  const t0 = performance.now();
  bar.replaceAll();
  const totalMs = performance.now() - t0;
  restore.forEach((r) => r());
  await frame();
  const framedMs = performance.now() - t0;
  const count = document.getElementById('findCount').textContent;
  const left = editor.getActiveEditor().textContent.split(marker.toUpperCase()).length - 1;
  bar.close({ toMatch: false });
  return { totalMs, framedMs, bookkeepingMs: bookkeeping, count, replaced: left };`;

const UNDO = `window.app.editorManager.undo(false);
  return window.app.editorManager.getActiveEditor().textContent.split(args[0]).length - 1;`;

const REPLACE_FLOOR = `
  const [marker] = args;
  const body = window.app.editorManager.getActiveEditor();
  const swap = (from, to) => {
    let changed = 0;
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.data.includes(from)) {
        node.data = node.data.replaceAll(from, to);
        changed += 1;
      }
    }
    return changed;
  };
  ${FRAME}
  const t0 = performance.now();
  const changed = swap(marker, marker.toUpperCase());
  const ms = performance.now() - t0;
  await frame();
  const framedMs = performance.now() - t0;
  swap(marker.toUpperCase(), marker);
  await frame();
  return { ms, framedMs, changed };`;

const ms = (values, p) => round(percentile(values, p), 1);
// Making a note this large leaves the engine work to finish before frames
// can come steadily at all.
const BEFORE_SETTLING_MS = 10000;

async function settled(session) {
  await sleep(BEFORE_SETTLING_MS);
  await inPageLong(session, SETTLE);
}

export async function findAndReplace(ctx) {
  const { display, origin, runs } = ctx;
  const rows = [];
  const programs = [
    ['Larkspen (WebKitGTK)', () => candidates.larkspen(display)],
    ['chromium --app', () => candidates.chromiumApp(display, { origin })],
  ];
  for (const [label, start] of programs) {
    const app = await start();
    try {
      const note = await inPageLong(app.session, SETUP, 10, MARKER, MARKERS);
      await settled(app.session);
      const typed = await repeat(runs, () => inPageLong(app.session, TYPE_IN_BAR, QUERIES));
      const floor = await repeat(runs, () => inPageLong(app.session, TYPE_FLOOR, QUERIES));
      const replaced = await repeat(runs, async () => {
        await settled(app.session);
        const result = await inPageLong(app.session, REPLACE_ALL, MARKER);
        const back = await inPageLong(app.session, UNDO, MARKER);
        if (back !== MARKERS) throw new Error(`undo left ${back} markers`);
        return result;
      });
      const replacedFloor = await repeat(runs, async () => {
        await settled(app.session);
        return inPageLong(app.session, REPLACE_FLOOR, MARKER);
      });
      const handler = typed.flatMap((t) => t.handler);
      const framed = typed.flatMap((t) => t.framed);
      const floorTimes = floor.flat();
      const total = replaced.map((r) => r.totalMs);
      const own = replaced.map((r) => r.totalMs - r.bookkeepingMs);
      const bookkeeping = replaced.map((r) => r.bookkeepingMs);
      const floorReplace = replacedFloor.map((r) => r.ms);
      const replaceFramed = replaced.map((r) => r.framedMs);
      const floorReplaceFramed = replacedFloor.map((r) => r.framedMs);
      const base = { program: label, noteMChars: round(note.chars / 2 ** 20, 1), textNodes: note.textNodes };
      rows.push(
        { ...base, measure: `keystroke: input handling (${handler.length} keys; open ${round(typed[0].openMs)} ms)`, p50Ms: ms(handler, 50), p95Ms: ms(handler, 95), treeWalkerP50Ms: ms(floorTimes, 50), treeWalkerP95Ms: ms(floorTimes, 95) },
        { ...base, measure: 'keystroke: to the next frame', p50Ms: ms(framed, 50), p95Ms: ms(framed, 95), treeWalkerP50Ms: '–', treeWalkerP95Ms: '–' },
        { ...base, measure: `replace-all (${replaced[0].replaced} matches, "${replaced[0].count}")`, p50Ms: ms(total, 50), p95Ms: ms(total, 95), treeWalkerP50Ms: ms(floorReplace, 50), treeWalkerP95Ms: ms(floorReplace, 95) },
        { ...base, measure: 'replace-all: to the next frame', p50Ms: ms(replaceFramed, 50), p95Ms: ms(replaceFramed, 95), treeWalkerP50Ms: ms(floorReplaceFramed, 50), treeWalkerP95Ms: ms(floorReplaceFramed, 95) },
        { ...base, measure: 'replace-all: the replacement alone', p50Ms: ms(own, 50), p95Ms: ms(own, 95), treeWalkerP50Ms: '–', treeWalkerP95Ms: '–' },
        { ...base, measure: 'replace-all: undo step and change report', p50Ms: ms(bookkeeping, 50), p95Ms: ms(bookkeeping, 95), treeWalkerP50Ms: '–', treeWalkerP95Ms: '–' },
      );
      console.error(`find bench, ${label}: final counts ${typed[0].counts.join(', ')}`);
    } finally {
      await app.stop();
    }
  }
  return rows;
}
