// What must hold after every step of the soak, whatever the step was.
import { existsSync, readFileSync } from 'node:fs';
import { until } from '../../../support/timing.js';
import { visibleWindows } from '../../../support/xdotool.js';
import { tabsInPage } from '../tabs.js';
import { binOf, draftsOf } from './program.js';

// How long the page and the window are given to answer a look.
const ANSWER_MS = 10000;
// A draft is written a second after the last change; the bound leaves room
// for a busy machine.
const DRAFT_MS = 6000;
// A note shown as saved has its file written; the bound covers the write
// that is answered just after the page was read.
const SAVED_FILE_MS = 4000;

// What in a body could run script or load a page: the cleaner lets none
// of it in. Runs in the page.
function dangersIn(body) {
  const found = [];
  for (const el of body.querySelectorAll('*')) {
    if (['script', 'iframe', 'frame', 'object', 'embed', 'style', 'link'].includes(el.localName)) found.push(el.localName);
    for (const { name, value } of el.attributes) {
      if (/^on/i.test(name)) found.push(`${el.localName}[${name}]`);
      else if (/^\s*javascript:/i.test(value)) found.push(`${el.localName}[${name}="${value.slice(0, 40)}"]`);
    }
  }
  return found;
}

// The body's text with a line feed wherever the reader sees one line end and
// the next begin (a block's edge, a line break, a picture): find and replace
// work within a line. Runs in the page.
function linesIn(body) {
  let text = '';
  const parts = (el) => ['br', 'img'].includes(el.localName) || !getComputedStyle(el).display.startsWith('inline');
  const walk = (node) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === Node.TEXT_NODE) text += child.data;
      if (child.nodeType !== Node.ELEMENT_NODE) continue;
      const gap = parts(child);
      if (gap) text += '\n';
      walk(child);
      if (gap) text += '\n';
    }
  };
  walk(body);
  return text;
}

const OBSERVE = `${dangersIn}
${linesIn}
return {
  tabs: (${tabsInPage})().map((tab) => ({
    ...tab,
    text: document.getElementById('contentEditable-' + tab.id).textContent,
    lines: tab.active ? linesIn(document.getElementById('contentEditable-' + tab.id)) : null,
    titleReadOnly: document.getElementById('titleInput-' + tab.id).readOnly,
    dangers: dangersIn(document.getElementById('contentEditable-' + tab.id)),
  })),
  ran: window.__soakRan ?? null,
  focus: document.activeElement?.classList.contains('content-editable') ? 'body'
    : document.activeElement?.classList.contains('title-input') ? 'title' : (document.activeElement?.id || document.activeElement?.tagName || null),
};`;

function withinBound(promise, what) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ANSWER_MS} ms`)), ANSWER_MS);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// The page's tabs as the soak compares them; the page answering is itself
// one of the checks.
export const observe = (app) => withinBound(app.session.execute(OBSERVE), 'the page');

// A window list can come back empty while a window goes away during the
// search: what is wrong must stay wrong this long to count.
const WINDOWS_SETTLE_MS = 3000;

export async function checkWindow(ctx) {
  let wrong = null;
  await until(async () => {
    const windows = await withinBound(visibleWindows(ctx.display), 'the X server');
    const others = windows.filter((w) => w.id !== ctx.app.mainWindow && w.width > 50 && w.height > 50);
    if (!windows.some((w) => w.id === ctx.app.mainWindow)) wrong = 'the main window is no longer on screen';
    else if (others.length) wrong = `a window was left open: ${others.map((w) => `"${w.name}" ${w.width}x${w.height}`).join(', ')}`;
    else wrong = null;
    return wrong === null;
  }, { what: 'the main window alone on screen', timeoutMs: WINDOWS_SETTLE_MS, intervalMs: 200 }).catch((cause) => {
    throw new Error(wrong, { cause });
  });
}

export function checkNoScript(seen) {
  if (seen.ran === null) throw new Error('the page lost its probes: it was reloaded or replaced');
  if (seen.ran.length) throw new Error(`script ran: ${seen.ran.join(', ')}`);
  for (const tab of seen.tabs) {
    if (tab.dangers.length) throw new Error(`tab "${tab.title}" holds ${tab.dangers.join(', ')} in its body`);
  }
}

const readNote = (text) => {
  const record = JSON.parse(text);
  if (typeof record.title !== 'string' || typeof record.content !== 'string') throw new Error('no title and content');
  return record;
};

// Every file a tab was ever tied to: there, whole (a note parses), and, once
// the program has written it, equal to its tab whenever that tab shows
// nothing unsaved. A file no tab holds stays as it was last seen.
export async function checkFiles(ctx, seen) {
  for (const path of ctx.files.keys()) {
    const known = ctx.files.get(path);
    if (!existsSync(path)) throw new Error(`${path} is gone`);
    const text = readFileSync(path, 'utf8');
    if (path.endsWith('.lkp')) {
      try {
        readNote(text);
      } catch (error) {
        throw new Error(`${path} does not parse as a note (${error.message}): ${text.slice(0, 200)}`, { cause: error });
      }
    }
    const tab = seen.tabs.find((t) => t.path === path);
    if (!tab) {
      if (text !== known.last) throw new Error(`${path}, held by no tab, changed: ${text.slice(0, 200)}`);
      continue;
    }
    if (text === known.opened && !known.written) continue;
    known.written = true;
    if (!tab.unsaved && path.endsWith('.lkp')) await fileShowsTab(path, tab);
    known.last = readFileSync(path, 'utf8');
  }
}

async function fileShowsTab(path, tab) {
  let record;
  await until(() => {
    record = readNote(readFileSync(path, 'utf8'));
    return record.content === stored(tab.body) && record.title === tab.title;
  }, { what: `${path} to hold what its saved tab shows`, timeoutMs: SAVED_FILE_MS }).catch((cause) => {
    throw new Error(`${path} differs from its tab, which shows nothing unsaved:\n  file ${JSON.stringify([record.title, record.content])}\n  tab  ${JSON.stringify([tab.title, tab.body])}`, { cause });
  });
}

// Learns of the files tabs are tied to that the soak has not met yet (a
// restart brings back the ties of restored tabs).
export function noteNewFiles(ctx, seen) {
  for (const tab of seen.tabs) if (tab.path && !ctx.files.has(tab.path)) reopened(ctx, tab.path);
}

// A file opened (again) starts over from what it holds: the program has
// not written it yet.
export function reopened(ctx, path) {
  if (!existsSync(path)) return;
  const text = readFileSync(path, 'utf8');
  ctx.files.set(path, { opened: text, last: text, written: false });
}

// A file a save wrote: checked against its tab from now on.
export function savedTo(ctx, path) {
  const text = existsSync(path) ? readFileSync(path, 'utf8') : '';
  ctx.files.set(path, { opened: null, last: text, written: true });
}

// Every tab with unsaved work has a draft of exactly what it shows (a tied
// tab may save itself meanwhile, and then needs none). Answers the page as
// last seen.
// A body with nothing in it is written as an empty paragraph.
export const stored = (body) => (body === '' ? '<p><br></p>' : body);

// An empty tab tied to nothing has nothing to lose, and needs no draft
// (closing the only tab empties it and leaves its snapshot as it was).
export const isBlankUntied = (tab) => !tab.path && tab.title === '' && stored(tab.body) === '<p><br></p>';
export const needsDraft = (tab) => tab.unsaved && !isBlankUntied(tab);

export async function checkDrafts(ctx) {
  let seen;
  let missing = [];
  await until(async () => {
    seen = await observe(ctx.app);
    const drafts = draftsOf(ctx.profile, ctx.app.pid);
    missing = seen.tabs.filter((tab) => needsDraft(tab)
      && !drafts.some((d) => d.tab === tab.id && stored(d.body) === stored(tab.body) && d.title === tab.title));
    return missing.length === 0;
  }, { what: 'a draft of every unsaved tab', timeoutMs: DRAFT_MS, intervalMs: 100 }).catch((cause) => {
    const drafts = draftsOf(ctx.profile, ctx.app.pid).map((d) => ({ tab: d.tab, title: d.title, body: d.body.slice(0, 200) }));
    throw new Error(`no draft of what ${missing.map((t) => `${t.id} "${t.title}"`).join(', ')} shows after ${DRAFT_MS} ms:\n  tabs ${JSON.stringify(missing.map((t) => [t.id, t.title, t.line, t.path, t.body.slice(0, 200)]))}\n  drafts ${JSON.stringify(drafts)}`, { cause });
  });
  return seen;
}

// No tab's text was lost: every tab the step had no business with is as it
// was, and the step's own tab is still there.
export function checkKept(before, after, effect) {
  if (effect.kind === 'restart') return;
  const acting = before.tabs.find((t) => t.active);
  const now = new Map(after.tabs.map((t) => [t.id, t]));
  const describe = (t) => JSON.stringify([t.title, t.body.slice(0, 200), t.path]);
  for (const tab of before.tabs) {
    if (effect.kind === 'tabs' && effect.closed.includes(tab.id)) continue;
    const later = now.get(tab.id);
    if (!later) throw new Error(`tab ${tab.id} ${describe(tab)} went`);
    const ours = tab.id === acting.id;
    if (later.path !== tab.path && !(ours && effect.pathMayChange)) throw new Error(`tab ${tab.id} was tied to ${tab.path}, now ${later.path}`);
    if (ours && effect.kind === 'active') continue;
    if (later.title !== tab.title || later.body !== tab.body)
      throw new Error(`tab ${tab.id} changed, which the step did not touch:\n  before ${describe(tab)}\n  after  ${describe(later)}`);
  }
  if (effect.kind !== 'tabs' && after.tabs.map((t) => t.id).join() !== before.tabs.map((t) => t.id).join())
    throw new Error(`the tabs are now ${after.tabs.map((t) => t.id)}, were ${before.tabs.map((t) => t.id)}`);
}

// A tab that goes with nothing unsaved is binned after it has gone, and
// one brought back leaves the bin after it is back.
const BIN_MS = 4000;

// The bin holds every tab the soak closed and has not brought back, and
// nothing else.
export async function checkBin(ctx) {
  const shape = (e) => JSON.stringify([e.title, e.body, e.path ?? null]);
  const expected = ctx.binned.map(shape);
  let found = [];
  await until(() => {
    found = binOf(ctx.profile).map(shape);
    return JSON.stringify(found) === JSON.stringify(expected);
  }, { what: 'the bin to hold the tabs closed', timeoutMs: BIN_MS, intervalMs: 100 }).catch((cause) => {
    const clip = (list) => list.map((e) => e.slice(0, 300)).join('\n    ');
    throw new Error(`the bin holds\n    ${clip(found)}\n  while these were closed and not brought back\n    ${clip(expected)}`, { cause });
  });
}
