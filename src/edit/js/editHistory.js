// Undo and redo for one field of one tab. The engine keeps a single history
// for the whole page (an undo there could change a tab the user is not
// looking at) and WebKitGTK binds no key to it, so each tab keeps its own:
// the states before each change, taken and put back by the field's own
// capture and restore functions.

const MAX_STEPS = 200;
// Typing after a pause this long starts a new undo step.
const TYPING_PAUSE = 1000;

export class EditHistory {
  constructor({ capture, restore, same }) {
    this._capture = capture;
    this._restore = restore;
    this._same = same;
    this.reset();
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
  const range = document.createRange();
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

// States are clones of the body's nodes, never its markup: markup parsed
// again can turn into a different tree, and what the cleaner made inert
// must stay inert however often the user undoes and redoes.
export function bodyHistory(body, afterRestore) {
  return new EditHistory({
    capture: () => {
      const nodes = document.createDocumentFragment();
      for (const child of body.childNodes) nodes.append(child.cloneNode(true));
      return { nodes, caret: caretIn(body) };
    },
    restore: (state) => {
      body.replaceChildren(...[...state.nodes.childNodes].map((n) => n.cloneNode(true)));
      body.focus();
      placeCaret(body, state.caret);
      afterRestore();
    },
    same: (a, b) => a.nodes.isEqualNode(b.nodes),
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
