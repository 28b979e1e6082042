// The body of a large note holds only the blocks near the screen. The rest
// wait in stores, detached elements of a document that shows and loads
// nothing; in the body, each run of waiting blocks is stood for by a gap, an
// empty uneditable element as tall as the blocks it stands for, so that the
// scroll bar and the scroll position are those of the whole note. Blocks
// move between the body and the stores as the view scrolls: a node keeps its
// identity on the way, so what points at it (a search's index, the undo
// history's clone of it) stays true.
//
// Whatever reads the note (saving, drafts, undo, find, the counter) reads
// `nodes()` or `read()`: the whole note, in order, exactly as the body would
// hold it if it held all of it.
import { createRange, implementation, onDocument, onWindow } from './pageDocument.js';
import { serializeNode } from './markupText.js';
import { emptyParagraph } from './utils.js';

const storeDocument = implementation().createHTMLDocument('');
export const BLOCKS_MOVING = 'blocksmoving';
export const BLOCKS_MOVED = 'blocksmoved';
const GAP_CLASS = 'note-gap';
// Heights are guessed from the blocks seen so far; this until one is seen.
const FIRST_ESTIMATE = 42;
const PICTURE_ESTIMATE = 320;
// Blocks either side of the caret and of the selection's other end stay in
// the body, so that keys that move by a line or a page, and deleting at a
// block's edge, always meet the blocks the engine expects there.
const CARET_NEIGHBOURS = 40;
// The engine pauses no key for this many screens of blocks: kept around the
// view, and put away only beyond twice as far.
const MARGIN_SCREENS = 1;

function isElement(node) {
  return node?.nodeType === Node.ELEMENT_NODE;
}

// The node `count` steps from `node` (or the last there is).
function nthFrom(node, step, count) {
  let n = node;
  for (let i = 0; i < count && n[step]; i++) n = n[step];
  return n;
}

// Takes `first`…`last`, siblings, out into a fragment. Node by node, not
// with a range: every live range in a document is updated at each change of
// a parent it points into, and finding a node's place among 70,000 siblings
// for each made moving them take half a minute in WebKitGTK. Stores are
// therefore never pointed into by a range.
function takeRun(first, last) {
  const fragment = first.ownerDocument.createDocumentFragment();
  const stop = last.nextSibling;
  for (let n = first; n && n !== stop;) {
    const next = n.nextSibling;
    fragment.append(n);
    n = next;
  }
  return fragment;
}

// Whether fewer siblings lie before `first` than after `last`: walks both
// ways at once, so it costs the smaller count.
function fewerBefore(first, last) {
  let before = first.previousSibling;
  let after = last.nextSibling;
  while (before && after) {
    before = before.previousSibling;
    after = after.nextSibling;
  }
  return !before;
}

// Most blocks of a large note are text alone: no element inside to search.
function holdsPicture(element) {
  if (element.tagName === 'IMG') return true;
  return element.firstElementChild !== null && element.querySelector('img') !== null;
}

export class BlockWindow {
  constructor(body, scroller) {
    this.body = body;
    this.scroller = scroller;
    this._stores = new WeakMap();
    this._gapHeights = new WeakMap();
    this._heights = new WeakMap();
    this._guesses = new WeakMap();
    this._measured = { total: 0, count: 0 };
    this._guessedFrom = 0;
    this._observers = [];
    // What was worked out of a waiting node (its markup, its count), kept
    // while it waits unchanged: reading a note of megabytes then costs only
    // its blocks in the body.
    this._memos = new Map();
    this._gapMemos = new Map();
    this._storeWatch = new MutationObserver((records) => this._forgetChanged(records));
    this.observe(this._storeWatch, { childList: true, subtree: true, characterData: true, attributes: true });
    this._frame = 0;
    this._px = 1;
    this._composing = false;
    this.fills = 0;
    this._listen();
  }

  // ---- The whole note ----

  isGap(node) {
    return isElement(node) && node.classList.contains(GAP_CLASS) && this._stores.has(node);
  }

  // Every top-level node of the note, in order.
  nodes() {
    const all = [];
    for (let child = this.body.firstChild; child; child = child.nextSibling) {
      if (!this.isGap(child)) all.push(child);
      else for (let n = this._stores.get(child).firstChild; n; n = n.nextSibling) all.push(n);
    }
    return all;
  }

  // The note's markup: what the body's own serialisation would give if it
  // held every block, since a node's markup does not depend on its siblings.
  read() {
    const parts = [];
    for (const { gap, nodes } of this.segments()) {
      if (gap) parts.push(this.gapMemo('markup', gap, () => nodes.map((n) => this.memo('markup', n, serializeNode)).join('')));
      else parts.push(...nodes.map(serializeNode));
    }
    return parts.join('');
  }

  // The note in runs, in order: `{ gap, nodes }` for the nodes a gap stands
  // for, `{ gap: null, nodes }` for a run of nodes in the body.
  segments() {
    this.flushChanges();
    const segments = [];
    let run = null;
    for (let child = this.body.firstChild; child; child = child.nextSibling) {
      if (this.isGap(child)) {
        run = null;
        const store = this._stores.get(child);
        segments.push({ gap: child, get nodes() { return [...store.childNodes]; } });
      } else {
        if (!run) segments.push((run = { gap: null, nodes: [] }));
        run.nodes.push(child);
      }
    }
    return segments;
  }

  // `compute()` for all that a gap stands for, kept until blocks move or a
  // waiting one changes.
  gapMemo(kind, gap, compute) {
    let memos = this._gapMemos.get(kind);
    if (!memos) this._gapMemos.set(kind, (memos = new WeakMap()));
    let value = memos.get(gap);
    if (value === undefined) {
      value = compute();
      memos.set(gap, value);
    }
    return value;
  }

  // `compute(node)` for a top-level node, kept while the node waits
  // unchanged; worked out afresh for a node in the body.
  memo(kind, node, compute) {
    if (!this._isStore(node.parentNode)) return compute(node);
    let memos = this._memos.get(kind);
    if (!memos) this._memos.set(kind, (memos = new WeakMap()));
    let value = memos.get(node);
    if (value === undefined) {
      value = compute(node);
      memos.set(node, value);
    }
    return value;
  }

  _forget(node) {
    for (const memos of this._memos.values()) memos.delete(node);
    this._gapMemos.clear();
  }

  // Changes not yet heard of are heard now, before anything kept is used.
  flushChanges() {
    this._forgetChanged(this._storeWatch.takeRecords());
  }

  // A waiting node changed (a replacement by find): what was kept of it goes.
  _forgetChanged(records) {
    for (const { target } of records) {
      const top = this.topOf(target);
      if (top) this._forget(top);
    }
  }

  // The top-level node of the note that holds `node`, in the body or waiting.
  topOf(node) {
    let n = node;
    while (n && n.parentNode !== this.body && !this._isStore(n.parentNode)) n = n.parentNode;
    return n ?? null;
  }

  // The gap that stands for a waiting node, or null for a node in the body.
  gapOf(node) {
    const top = this.topOf(node);
    return top && this._isStore(top.parentNode) ? this._gapOfStore.get(top.parentNode) ?? null : null;
  }

  // ---- Filling ----

  // The note's nodes (a fragment) replace the body's; those near the top
  // are shown.
  fill(fragment) {
    this.fills += 1;
    this._guessedFrom = 0;
    this._notify('before');
    const gap = this._newGap();
    const store = this._stores.get(gap);
    store.append(fragment);
    this._recount(gap);
    this.body.replaceChildren(gap);
    this._notify('after');
    this.scroller.scrollTop = 0;
    this.update();
  }

  // Undo gives the whole note back as clones; copies of them wait until
  // the view or the caret wants them.
  replaceAll(clones) {
    this._notify('before');
    const gap = this._newGap();
    this._stores.get(gap).append(...clones.map((n) => storeDocument.importNode(n, true)));
    this._recount(gap);
    this.body.replaceChildren(gap);
    this._notify('after');
    this.updateSoon();
  }

  // ---- Those who watch the blocks ----

  // A watcher of the body's subtree is given every store too, so that it
  // also sees a change made to a waiting block (a replacement by find).
  observe(observer, options) {
    this._observers.push({ observer, options });
    for (const child of this.body.children) {
      if (this.isGap(child)) observer.observe(this._stores.get(child), options);
    }
  }

  // Watchers of the body hear before blocks move and once they have: moving
  // is not a change of the note.
  _notify(when) {
    if (this._storeWatch) this.flushChanges();
    this._gapMemos?.clear();
    this.body.dispatchEvent(new Event(when === 'before' ? BLOCKS_MOVING : BLOCKS_MOVED));
  }

  // ---- Gaps and stores ----

  get _gapOfStore() {
    this.__gapOfStore ??= new WeakMap();
    return this.__gapOfStore;
  }

  _isStore(node) {
    return Boolean(node) && this._gapOfStore.has(node);
  }

  _newGap(store = storeDocument.createElement('div')) {
    const gap = this.body.ownerDocument.createElement('div');
    gap.className = GAP_CLASS;
    gap.contentEditable = 'false';
    gap.setAttribute('aria-hidden', 'true');
    this._stores.set(gap, store);
    this._gapOfStore.set(store, gap);
    for (const { observer, options } of this._observers) observer.observe(store, options);
    return gap;
  }

  _setGapHeight(gap, height) {
    this._gapHeights.set(gap, height);
    gap.style.height = `${Math.max(0, Math.round(height))}px`;
  }

  _gapHeight(gap) {
    return this._gapHeights.get(gap) ?? 0;
  }

  _recount(gap) {
    let height = 0;
    for (let n = this._stores.get(gap).firstChild; n; n = n.nextSibling) height += this._heightOf(n);
    this._setGapHeight(gap, height);
  }

  _estimate() {
    const { total, count } = this._measured;
    return count > 0 ? total / count : FIRST_ESTIMATE;
  }

  // A waiting node's height: measured when it was last in the body, or a
  // guess made once, so that what a gap adds and takes away adds up.
  _heightOf(node) {
    const known = this._heights.get(node) ?? this._guesses.get(node);
    if (known !== undefined) return known;
    let guess = 0;
    if (isElement(node)) guess = holdsPicture(node) ? PICTURE_ESTIMATE : this._estimate();
    this._guesses.set(node, guess);
    return guess;
  }

  // Once the first blocks have been measured, the guesses made before are
  // made again from them.
  _guessAgain() {
    if (this._guessedFrom > 0 || this._measured.count === 0) return;
    this._guessedFrom = this._measured.count;
    this._guesses = new WeakMap();
    for (const child of this.body.children) if (this.isGap(child)) this._recount(child);
  }

  // ---- Following the view ----

  _listen() {
    const soon = () => this.updateSoon();
    this._soon = soon;
    this._selectionWatch = new AbortController();
    this.scroller.addEventListener('scroll', soon, { passive: true });
    this.body.addEventListener('input', () => {
      this._keepALine();
      soon();
    });
    this.body.addEventListener('compositionstart', () => {
      this._composing = true;
    });
    this.body.addEventListener('compositionend', () => {
      this._composing = false;
      soon();
    });
    onDocument('selectionchange', () => {
      if (this.body.contains(window.getSelection()?.anchorNode ?? null)) soon();
    }, { signal: this._selectionWatch.signal });
    onWindow('resize', soon);
  }

  // Deleting a selection that ran over waiting blocks can leave the body
  // with nothing at all, where the engine would have left an empty line.
  _keepALine() {
    if (this.body.firstChild) return;
    const line = emptyParagraph();
    this.body.append(line);
    const range = createRange();
    range.setStart(line, 0);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }

  updateSoon() {
    if (this._frame) return;
    this._frame = requestAnimationFrame(() => {
      this._frame = 0;
      this.update();
    });
  }

  // The view's pixels in one of the body's own. Heights, scroll offsets and
  // gap sizes are the body's own pixels; rectangles are the view's in
  // Chromium once the note area is zoomed (WebKitGTK gives them in the
  // body's too). Rounded: a ratio of whole pixels is not exact.
  _scale() {
    const width = this.body.offsetWidth;
    if (width === 0) return 1;
    return Math.round((this.body.getBoundingClientRect().width / width) * 100) / 100 || 1;
  }

  _isShown() {
    return this.body.isConnected && this.body.offsetParent !== null;
  }

  // Brings the body's blocks in line with the view: blocks far from it go
  // to stores, blocks near it come out of them. What the user sees does not
  // move.
  update() {
    if (this._disposed || !this._isShown() || this._composing) return;
    const view = this.scroller.getBoundingClientRect();
    this._px = this._scale();
    const margin = Math.max(200, this.scroller.clientHeight * MARGIN_SCREENS) * this._px;
    const keep = { top: view.top - 3 * margin, bottom: view.bottom + 3 * margin };
    const want = { top: view.top - margin, bottom: view.bottom + margin };
    const held = this._heldNodes();
    const anchor = this._scrollAnchor(view);
    this._notify('before');
    this._measureAndPutAway(keep, held);
    this._guessAgain();
    // New guesses move what lies below them: the view goes back to the
    // block it showed before the band it wants is read.
    this._restoreAnchor(anchor);
    this._bringOut(want);
    this._bringOutAround();
    this._notify('after');
    this._restoreAnchor(anchor);
  }

  // The top-level nodes the selection's ends are in.
  _selectionEnds() {
    const selection = window.getSelection();
    if (!selection?.rangeCount) return [];
    return [selection.anchorNode, selection.focusNode]
      .filter((node) => node && node !== this.body && this.body.contains(node))
      .map((node) => this.topOf(node));
  }

  // The blocks the selection's ends are in, and their neighbours.
  _heldNodes() {
    const held = new Set();
    for (const top of this._selectionEnds()) {
      held.add(top);
      for (const step of ['previousSibling', 'nextSibling']) {
        let n = top[step];
        for (let i = 0; i < CARET_NEIGHBOURS && n && !this.isGap(n); i++, n = n[step]) held.add(n);
      }
    }
    return held;
  }

  _scrollAnchor(view) {
    for (let child = this.body.firstElementChild; child; child = child.nextElementSibling) {
      if (this.isGap(child)) continue;
      const rect = child.getBoundingClientRect();
      if (rect.bottom > view.top) return { node: child, top: rect.top };
    }
    return null;
  }

  _restoreAnchor(anchor) {
    if (!anchor?.node.isConnected) return;
    const shift = (anchor.node.getBoundingClientRect().top - anchor.top) / this._scale();
    if (Math.abs(shift) >= 1) this.scroller.scrollTop += shift;
  }

  // Measures every block in the body (one layout) and puts away those far
  // from the view that nothing holds.
  _measureAndPutAway(keep, held) {
    const children = [...this.body.childNodes];
    const tops = children.map((n) => (isElement(n) ? n.getBoundingClientRect().top : null));
    const away = new Set();
    let lastDecision = false;
    for (let i = 0; i < children.length; i++) {
      const node = children[i];
      if (this.isGap(node)) {
        lastDecision = true;
        continue;
      }
      if (!isElement(node)) {
        // Text between blocks goes with the block before it.
        if (lastDecision && !held.has(node)) away.add(node);
        continue;
      }
      let next = null;
      for (let j = i + 1; j < children.length && next === null; j++) next = tops[j];
      const bottom = next ?? node.getBoundingClientRect().bottom;
      const height = Math.max(0, bottom - tops[i]) / this._px;
      this._remember(node, height);
      lastDecision = !held.has(node) && (bottom < keep.top || tops[i] > keep.bottom);
      if (lastDecision) away.add(node);
    }
    if (away.size > 0) this._putAway(children, away);
  }

  _remember(node, height) {
    if (!this._heights.has(node)) {
      this._measured.total += height;
      this._measured.count += 1;
    }
    this._heights.set(node, height);
  }

  // Each run of nodes put away joins the gaps either side of it into one.
  _putAway(children, away) {
    let run = [];
    const flush = (nextChild) => {
      if (run.length === 0) return;
      const before = run[0].previousSibling;
      const gap = this.isGap(before) ? before : null;
      const after = this.isGap(nextChild) ? nextChild : null;
      this._joinIntoGap(gap, run, after);
      run = [];
    };
    for (const node of children) {
      if (away.has(node)) run.push(node);
      else flush(node);
    }
    flush(null);
    // A run that ended at a gap was joined with it; gaps now side by side
    // (nothing left between them) become one.
    for (let child = this.body.firstChild; child; child = child.nextSibling) {
      const next = child.nextSibling;
      if (this.isGap(child) && this.isGap(next)) {
        this._joinIntoGap(child, [], next);
        child = child.previousSibling ?? this.body.firstChild;
      }
    }
  }

  // Moves `run` (consecutive nodes in the body) into the gap before it, or
  // the gap after it, or a new gap; a gap after it joins too.
  _joinIntoGap(gapBefore, run, gapAfter) {
    let gap = gapBefore;
    if (!gap && gapAfter) {
      gap = gapAfter;
      const store = this._stores.get(gap);
      store.prepend(...run);
    } else {
      if (!gap) {
        gap = this._newGap();
        run[0].before(gap);
      }
      const store = this._stores.get(gap);
      store.append(...run);
      if (gapAfter && gapAfter !== gap) {
        const other = this._stores.get(gapAfter);
        store.append(...other.childNodes);
        this._setGapHeight(gap, this._gapHeight(gap) + this._gapHeight(gapAfter));
        gapAfter.remove();
      }
    }
    let added = 0;
    for (const node of run) added += this._heightOf(node);
    this._setGapHeight(gap, this._gapHeight(gap) + added);
  }

  // Gaps that lie across the wanted band give up the blocks that fall in it.
  _bringOut(want) {
    for (const gap of [...this.body.children].filter((n) => this.isGap(n))) {
      const rect = gap.getBoundingClientRect();
      if (rect.bottom < want.top || rect.top > want.bottom || rect.height === 0) continue;
      const from = Math.max(0, (want.top - rect.top) / this._px);
      const to = Math.min(this._gapHeight(gap), (want.bottom - rect.top) / this._px);
      this._bringOutSpan(gap, from, to);
    }
  }

  // The nodes of `gap` between two heights from its top come out into the
  // body; the gap keeps those before them, a new gap those after.
  _bringOutSpan(gap, from, to) {
    const store = this._stores.get(gap);
    const height = this._gapHeight(gap);
    // Walked from the nearer end: a span near the end of a gap of tens of
    // thousands of blocks is found without passing them all.
    const [first, last] = from > height - Math.min(to, height)
      ? this._spanFromEnd(store, height - Math.min(to, height), height - from)
      : this._spanFromStart(store, from, to);
    if (first) this._bringOutNodes(gap, first, last);
  }

  _spanFromStart(store, from, to) {
    let y = 0;
    let first = null;
    let last = null;
    for (let n = store.firstChild; n; n = n.nextSibling) {
      const h = this._heightOf(n);
      if (!first && (y + h > from || !n.nextSibling)) first = n;
      if (first) last = n;
      y += h;
      if (first && y >= to) break;
    }
    return [first, last];
  }

  // The same span, heights counted up from the gap's bottom.
  _spanFromEnd(store, fromBottom, toBottom) {
    let y = 0;
    let first = null;
    let last = null;
    for (let n = store.lastChild; n; n = n.previousSibling) {
      const h = this._heightOf(n);
      if (!last && (y + h > fromBottom || !n.previousSibling)) last = n;
      if (last) first = n;
      y += h;
      if (last && y >= toBottom) break;
    }
    return [first, last];
  }

  // Moves `first`…`last` of the gap's store into the body where they belong;
  // the nodes before them stay in a gap before them, those after in a gap
  // after them. Of the two, the larger keeps the store and the smaller moves.
  _bringOutNodes(gap, first, last) {
    // Inline content at the edge stays with its neighbours.
    while (first.previousSibling && !isElement(first)) first = first.previousSibling;
    while (last.nextSibling && !isElement(last.nextSibling)) last = last.nextSibling;
    const store = this._stores.get(gap);
    const headIsSmaller = fewerBefore(first, last);
    if (headIsSmaller && first.previousSibling) {
      const head = this._newGap();
      this._moveInto(head, store.firstChild, first.previousSibling, gap);
      gap.before(head);
    } else if (!headIsSmaller && last.nextSibling) {
      const tail = this._newGap();
      this._moveInto(tail, last.nextSibling, store.lastChild, gap);
      gap.after(tail);
    }
    const height = this._heightOfRun(first, last);
    const moved = takeRun(first, last);
    for (let n = moved.firstChild; n; n = n.nextSibling) this._forget(n);
    if (headIsSmaller) gap.before(moved);
    else gap.after(moved);
    this._setGapHeight(gap, this._gapHeight(gap) - height);
    if (!store.hasChildNodes()) gap.remove();
  }

  _heightOfRun(first, last) {
    let height = 0;
    for (let n = first; n; n = n === last ? null : n.nextSibling) height += this._heightOf(n);
    return height;
  }

  // Moves `first`…`last` of another gap's store into `gap`'s store.
  _moveInto(gap, first, last, from) {
    const height = this._heightOfRun(first, last);
    this._stores.get(gap).append(takeRun(first, last));
    this._setGapHeight(gap, this._gapHeight(gap) + height);
    this._setGapHeight(from, this._gapHeight(from) - height);
  }

  // The selection's blocks keep their neighbours in the body, whatever the
  // view shows: a gap nearer than that gives up the ones missing.
  _bringOutAround() {
    for (const end of this._selectionEnds()) {
      if (!end.isConnected) continue;
      for (const [step, far] of [['previousSibling', 'lastChild'], ['nextSibling', 'firstChild']]) {
        let n = end[step];
        let count = 0;
        while (n && !this.isGap(n) && count < CARET_NEIGHBOURS) {
          n = n[step];
          count += 1;
        }
        if (!this.isGap(n) || count >= CARET_NEIGHBOURS) continue;
        const store = this._stores.get(n);
        const near = store[far];
        const other = nthFrom(near, step, CARET_NEIGHBOURS - count - 1);
        if (step === 'previousSibling') this._bringOutNodes(n, other, near);
        else this._bringOutNodes(n, near, other);
      }
    }
  }

  // ---- Going somewhere ----

  // Brings the block that holds `node` (waiting or not) into the body with
  // the blocks around it, and scrolls it into the middle of the view.
  // With `follow` false, the view stays and nothing else moves: the caller
  // brings out a few nodes, selects among them, and then follows.
  reveal(node, { follow = true } = {}) {
    const gap = this.gapOf(node);
    const top = this.topOf(node);
    if (gap) {
      let before = top;
      let after = top;
      for (let i = 0; i < CARET_NEIGHBOURS && before.previousSibling; i++) before = before.previousSibling;
      for (let i = 0; i < CARET_NEIGHBOURS && after.nextSibling; i++) after = after.nextSibling;
      this._notify('before');
      this._bringOutNodes(gap, before, after);
      this._notify('after');
    }
    if (!follow) return;
    if (isElement(top)) {
      const view = this.scroller.getBoundingClientRect();
      const rect = top.getBoundingClientRect();
      this.scroller.scrollTop += (rect.top - (view.top + view.height / 3)) / this._scale();
    }
    this.update();
  }

  // Shows the note's first or last screen; true when there is something.
  revealEdge(atEnd) {
    const nodes = atEnd ? this.body.lastChild : this.body.firstChild;
    if (!nodes) return false;
    // Scrolling to the edge, then bringing out what lies there, until the
    // measured heights stop moving it.
    for (let i = 0; i < 4; i++) {
      this.scroller.scrollTop = atEnd ? this.scroller.scrollHeight : 0;
      const edge = atEnd ? this.body.lastChild : this.body.firstChild;
      if (this.isGap(edge)) {
        const store = this._stores.get(edge);
        const wanted = atEnd ? store.lastChild : store.firstChild;
        this._notify('before');
        if (atEnd) this._bringOutSpan(edge, Math.max(0, this._gapHeight(edge) - 2 * this.scroller.clientHeight), Infinity);
        else this._bringOutSpan(edge, 0, 2 * this.scroller.clientHeight);
        this._notify('after');
        if (!wanted.isConnected) break;
      }
      this.update();
      if (!this.isGap(atEnd ? this.body.lastChild : this.body.firstChild)) break;
    }
    this.scroller.scrollTop = atEnd ? this.scroller.scrollHeight : 0;
    return true;
  }

  // Brings the note's first and last blocks into the body without moving
  // the view, so that a selection can run from the one to the other.
  showEdges() {
    const anchor = this._scrollAnchor(this.scroller.getBoundingClientRect());
    this._notify('before');
    const first = this.body.firstChild;
    if (this.isGap(first)) {
      const store = this._stores.get(first);
      this._bringOutNodes(first, store.firstChild, nthFrom(store.firstChild, 'nextSibling', CARET_NEIGHBOURS));
    }
    const last = this.body.lastChild;
    if (this.isGap(last)) {
      const store = this._stores.get(last);
      this._bringOutNodes(last, nthFrom(store.lastChild, 'previousSibling', CARET_NEIGHBOURS), store.lastChild);
    }
    this._notify('after');
    this._restoreAnchor(anchor);
  }

  // The gaps wholly inside a range: the waiting blocks it covers.
  gapsIn(range) {
    const gaps = [];
    for (const child of this.body.children) {
      if (this.isGap(child) && range.isPointInRange(child, 0)) gaps.push(child);
    }
    return gaps;
  }

  // A copy of what a gap stands for, made where nothing loads.
  cloneOfGap(gap) {
    const fragment = storeDocument.createDocumentFragment();
    for (let n = this._stores.get(gap).firstChild; n; n = n.nextSibling) fragment.append(n.cloneNode(true));
    return fragment;
  }

  // An element to gather a copy in, where nothing loads.
  static holder() {
    return storeDocument.createElement('div');
  }

  // Where the caret goes for the note's start or end, once shown.
  edgeRange(atEnd) {
    const range = createRange();
    const node = atEnd ? this.body.lastChild : this.body.firstChild;
    if (!node || this.isGap(node)) {
      range.selectNodeContents(this.body);
    } else if (isElement(node)) {
      range.selectNodeContents(node);
    } else {
      range.selectNode(node);
    }
    range.collapse(!atEnd);
    return range;
  }

  dispose() {
    this._disposed = true;
    cancelAnimationFrame(this._frame);
    this.scroller.removeEventListener('scroll', this._soon);
    window.removeEventListener('resize', this._soon);
    this._selectionWatch.abort();
  }
}
