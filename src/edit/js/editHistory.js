// Undo and redo for one field of one tab. The engine keeps a single history
// for the whole page (an undo there could change a tab the user is not
// looking at) and WebKitGTK binds no key to it, so each tab keeps its own:
// the states before each change, taken and put back by the field's own
// capture and restore functions.
import { createRange, implementation, importNode } from './pageDocument.js';
import { BLOCKS_MOVED, BLOCKS_MOVING } from './blockWindow.js';

const MAX_STEPS = 200;
// Typing after a pause this long starts a new undo step.
const TYPING_PAUSE = 1000;

export class EditHistory {
  constructor({ capture, restore, same, prepare = () => {} }) {
    this._capture = capture;
    this._restore = restore;
    this._same = same;
    this._prepare = prepare;
    this.reset();
  }

  // Readies, while the page is idle, what the next step's capture needs.
  prepare() {
    this._prepare();
  }

  reset() {
    this._undo = [];
    this._redo = [];
    this._typing = null;
  }

  // Records the state before a change that is one step of its own.
  checkpoint() {
    this._typing = null;
    this._push(this._capture());
  }

  // Records the state before typing only when a new step begins: after a
  // pause, when typing turns into deleting or the other way round, or when
  // a word begins after white space. `kind` is 'insert' or 'delete'.
  typing(kind, text = '') {
    const now = Date.now();
    const typing = this._typing;
    const wordStarts = kind === 'insert' && typing?.endedWithSpace && /\S/.test(text);
    if (!typing || typing.kind !== kind || now - typing.at > TYPING_PAUSE || wordStarts) this._push(this._capture());
    this._typing = { kind, at: now, endedWithSpace: kind === 'insert' && /\s$/.test(text) };
  }

  // The caret moved or the field lost the focus: the next keystroke starts
  // a new step.
  endTyping() {
    this._typing = null;
  }

  undo() {
    return this._step(this._undo, this._redo);
  }

  redo() {
    return this._step(this._redo, this._undo);
  }

  _push(state) {
    this._undo.push(state);
    if (this._undo.length > MAX_STEPS) this._undo.shift();
    this._redo = [];
  }

  // Steps that changed nothing (a paste of nothing) are skipped.
  _step(from, to) {
    this._typing = null;
    const current = this._capture();
    while (from.length > 0) {
      const state = from.pop();
      if (this._same(state, current)) continue;
      to.push(current);
      this._restore(state);
      return true;
    }
    return false;
  }
}

// ---- A rich-text body ----

// Where a body's top-level nodes are: all in the body, or, for a large
// note, partly waiting outside it (blockWindow.js). A caret is kept as the
// index of its top-level node in the whole note and the path below it.
class TopNodes {
  constructor(body) {
    this.body = body;
    this.window = null;
  }

  list() {
    return this.window ? this.window.nodes() : [...this.body.childNodes];
  }

  topOf(node) {
    if (this.window) return this.window.topOf(node);
    let n = node;
    while (n && n.parentNode !== this.body) n = n.parentNode;
    return n ?? null;
  }

  isTop(node) {
    return this.topOf(node) === node;
  }

  // Whether a change recorded at `target` added nodes at the top.
  holdsTops(target) {
    return target === this.body || (this.window !== null && this.topOf(target) === null && !this.body.contains(target));
  }

  replace(clones) {
    if (this.window) this.window.replaceAll(clones);
    else this.body.replaceChildren(...clones.map((n) => importNode(n, true)));
  }

  // The top-level node at an index, brought into the body; the view
  // follows it later (`follow`).
  shownAt(index) {
    const node = this.list()[index] ?? null;
    if (node && this.window) this.window.reveal(node, { follow: false });
    return node;
  }

  follow(node) {
    if (this.window && node) this.window.reveal(node);
  }
}

function pathBelow(top, node) {
  const path = [];
  for (let n = node; n && n !== top; n = n.parentNode) {
    path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
  }
  return path;
}

function nodeBelow(top, path) {
  let node = top;
  for (const index of path) {
    node = node?.childNodes[index];
  }
  return node ?? null;
}

function pointIn(tops, container, offset) {
  if (container === tops.body) return { top: -1, path: [], offset };
  const top = tops.topOf(container);
  return { top: tops.list().indexOf(top), path: pathBelow(top, container), offset };
}

function caretIn(tops) {
  const selection = window.getSelection();
  if (!selection?.rangeCount) return null;
  const range = selection.getRangeAt(0);
  const { body } = tops;
  if (!body.contains(range.startContainer) || !body.contains(range.endContainer)) return null;
  return { start: pointIn(tops, range.startContainer, range.startOffset), end: pointIn(tops, range.endContainer, range.endOffset) };
}

function nodeOfPoint(tops, point) {
  if (point.top < 0) return tops.body;
  return nodeBelow(tops.shownAt(point.top), point.path);
}

function placeCaret(tops, caret) {
  const { body } = tops;
  const range = createRange();
  try {
    const start = nodeOfPoint(tops, caret.start);
    const end = nodeOfPoint(tops, caret.end);
    range.setStart(start, caret.start.offset);
    range.setEnd(end, caret.end.offset);
  } catch {
    range.selectNodeContents(body);
    range.collapse(false);
  }
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  tops.follow(range.endContainer);
}

// Runs `step` with a deadline when the page is idle; an engine without idle
// callbacks gives it a few milliseconds now and then.
function whenIdle(step) {
  if (window.requestIdleCallback) window.requestIdleCallback(step, { timeout: 1000 });
  else setTimeout(() => step({ timeRemaining: () => 5 }), 50);
}

// Clones are made in a document of their own, which shows nothing and
// loads nothing: a picture cloned in the page's document starts loading its
// copy, and WebKitGTK reports each load to the window's process with the
// whole address, which for a picture held in a data: address stalled the
// window for half a second after a note of 50 MB opened.
const shelf = implementation().createHTMLDocument('');

function cloneOnShelf(node) {
  return shelf.importNode(node, true);
}

const WATCHED = { childList: true, subtree: true, characterData: true, attributes: true };

// The note's top-level nodes as clones. A block the user has not touched
// since the last capture keeps the clone taken then, so a capture in a large
// note clones only what changed: a watcher notes which top-level nodes were
// touched.
class BlockClones {
  constructor(tops) {
    this._tops = tops;
    this._clones = new WeakMap();
    this._touched = new Set();
    this._watcher = new MutationObserver((records) => this._note(records));
    this._watcher.observe(tops.body, WATCHED);
  }

  // A large note's blocks also wait outside the body: the watcher sees them
  // there too, and blocks moving in and out of the body are not touched.
  useWindow(win) {
    this._tops.window = win;
    win.observe(this._watcher, WATCHED);
    win.body.addEventListener(BLOCKS_MOVING, () => this._note(this._watcher.takeRecords()));
    win.body.addEventListener(BLOCKS_MOVED, () => this._watcher.takeRecords());
  }

  _note(records) {
    for (const { target, addedNodes } of records) {
      // A node put back at the top may have changed while it was out.
      if (this._tops.holdsTops(target)) addedNodes.forEach((node) => this._touched.add(node));
      const top = this._tops.topOf(target);
      if (top) this._touched.add(top);
    }
  }

  // Clones, a few at a time while the page is idle, the blocks of a body
  // just filled: the first step after a note of megabytes arrives then finds
  // them ready instead of cloning the whole note at the user's first key.
  // Called right after the fill, when nothing in the body has changed since.
  warm() {
    this._watcher.takeRecords();
    this._touched.clear();
    const run = (this._warmRun = (this._warmRun ?? 0) + 1);
    const nodes = this._tops.list();
    let i = 0;
    const step = (deadline) => {
      // A later fill started its own run.
      if (run !== this._warmRun) return;
      this._note(this._watcher.takeRecords());
      while (i < nodes.length && deadline.timeRemaining() > 1) {
        const node = nodes[i++];
        if (!this._tops.isTop(node)) continue;
        if (!this._touched.has(node) && !this._clones.has(node)) this._clones.set(node, cloneOnShelf(node));
      }
      if (i < nodes.length) whenIdle(step);
    };
    whenIdle(step);
  }

  // The note was just filled with copies of a state's clones, one for one:
  // each block equals its clone until it is touched, so the next capture
  // need not clone the whole note again.
  adopt(clones) {
    this._watcher.takeRecords();
    this._touched.clear();
    this._warmRun = (this._warmRun ?? 0) + 1;
    const nodes = this._tops.list();
    clones.forEach((clone, i) => {
      if (nodes[i]) this._clones.set(nodes[i], clone);
    });
  }

  capture() {
    this._note(this._watcher.takeRecords());
    const clones = [];
    for (const node of this._tops.list()) {
      let clone = this._touched.has(node) ? null : this._clones.get(node);
      if (!clone) {
        clone = cloneOnShelf(node);
        this._clones.set(node, clone);
      }
      clones.push(clone);
    }
    this._touched.clear();
    return clones;
  }
}

// States are clones of the body's nodes, never its markup: markup parsed
// again can turn into a different tree, and what the cleaner made inert
// must stay inert however often the user undoes and redoes. A state's
// clones are never put into the page themselves, only copies of them.
export function bodyHistory(body, afterRestore) {
  const tops = new TopNodes(body);
  const blocks = new BlockClones(tops);
  const history = new EditHistory({
    capture: () => ({ nodes: blocks.capture(), caret: caretIn(tops) }),
    restore: (state) => {
      tops.replace(state.nodes);
      blocks.adopt(state.nodes);
      body.focus({ preventScroll: Boolean(tops.window) });
      placeCaret(tops, state.caret);
      afterRestore();
    },
    same: (a, b) => a.nodes.length === b.nodes.length && a.nodes.every((n, i) => n === b.nodes[i] || n.isEqualNode(b.nodes[i])),
    prepare: () => blocks.warm(),
  });
  history.useWindow = (win) => blocks.useWindow(win);
  return history;
}

export function titleHistory(field, afterRestore) {
  return new EditHistory({
    capture: () => ({ value: field.value, start: field.selectionStart, end: field.selectionEnd }),
    restore: (state) => {
      field.value = state.value;
      field.focus();
      field.setSelectionRange(state.start, state.end);
      afterRestore();
    },
    same: (a, b) => a.value === b.value,
  });
}
