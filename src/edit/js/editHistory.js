// Undo and redo for one field of one tab. The engine keeps a single history
// for the whole page (an undo there could change a tab the user is not
// looking at) and WebKitGTK binds no key to it, so each tab keeps its own:
// the states before each change, taken and put back by the field's own
// capture and restore functions.
import { createRange, implementation, importNode } from './pageDocument.js';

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

function pathOf(root, node) {
  const path = [];
  for (let n = node; n && n !== root; n = n.parentNode) {
    path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
  }
  return path;
}

function nodeAt(root, path) {
  let node = root;
  for (const index of path) {
    node = node?.childNodes[index];
  }
  return node ?? null;
}

function caretIn(body) {
  const selection = window.getSelection();
  if (!selection?.rangeCount) return null;
  const range = selection.getRangeAt(0);
  if (!body.contains(range.startContainer) || !body.contains(range.endContainer)) return null;
  return {
    start: [pathOf(body, range.startContainer), range.startOffset],
    end: [pathOf(body, range.endContainer), range.endOffset],
  };
}

function placeCaret(body, caret) {
  const range = createRange();
  const start = caret && nodeAt(body, caret.start[0]);
  const end = caret && nodeAt(body, caret.end[0]);
  try {
    range.setStart(start, caret.start[1]);
    range.setEnd(end, caret.end[1]);
  } catch {
    range.selectNodeContents(body);
    range.collapse(false);
  }
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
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

// The body's top-level nodes as clones. A block the user has not touched
// since the last capture keeps the clone taken then, so a capture in a large
// note clones only what changed: a watcher notes which top-level nodes were
// touched.
class BlockClones {
  constructor(body) {
    this._body = body;
    this._clones = new WeakMap();
    this._touched = new Set();
    this._watcher = new MutationObserver((records) => this._note(records));
    this._watcher.observe(body, { childList: true, subtree: true, characterData: true, attributes: true });
  }

  _note(records) {
    for (const { target, addedNodes } of records) {
      // A node put back at the top may have changed while it was out.
      if (target === this._body) addedNodes.forEach((node) => this._touched.add(node));
      let node = target;
      while (node && node.parentNode !== this._body) node = node.parentNode;
      if (node) this._touched.add(node);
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
    let child = this._body.firstChild;
    const step = (deadline) => {
      // A later fill started its own run.
      if (run !== this._warmRun) return;
      this._note(this._watcher.takeRecords());
      while (child && deadline.timeRemaining() > 1) {
        if (child.parentNode !== this._body) return;
        if (!this._touched.has(child) && !this._clones.has(child)) this._clones.set(child, cloneOnShelf(child));
        child = child.nextSibling;
      }
      if (child) whenIdle(step);
    };
    whenIdle(step);
  }

  // The body was just filled with copies of a state's clones, one for one:
  // each block equals its clone until it is touched, so the next capture
  // need not clone the whole note again.
  adopt(clones) {
    this._watcher.takeRecords();
    this._touched.clear();
    this._warmRun = (this._warmRun ?? 0) + 1;
    let child = this._body.firstChild;
    for (const clone of clones) {
      this._clones.set(child, clone);
      child = child.nextSibling;
    }
  }

  capture() {
    this._note(this._watcher.takeRecords());
    const clones = [];
    for (const child of this._body.childNodes) {
      let clone = this._touched.has(child) ? null : this._clones.get(child);
      if (!clone) {
        clone = cloneOnShelf(child);
        this._clones.set(child, clone);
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
  const blocks = new BlockClones(body);
  return new EditHistory({
    capture: () => ({ nodes: blocks.capture(), caret: caretIn(body) }),
    restore: (state) => {
      body.replaceChildren(...state.nodes.map((n) => importNode(n, true)));
      blocks.adopt(state.nodes);
      body.focus();
      placeCaret(body, state.caret);
      afterRestore();
    },
    same: (a, b) => a.nodes.length === b.nodes.length && a.nodes.every((n, i) => n === b.nodes[i] || n.isEqualNode(b.nodes[i])),
    prepare: () => blocks.warm(),
  });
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
