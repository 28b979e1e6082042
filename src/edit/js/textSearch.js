// Finding text in a note as the reader sees it. A body's text nodes are read
// once into one string; a match may run across inline formatting (`ab` in
// `a<b>b</b>`) but never from one line into the next, because blocks, line
// breaks and pictures part the string with a character no query can hold.
import { createRange, createTreeWalker } from './pageDocument.js';

const BLOCK_TAGS = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'DD', 'DETAILS', 'DIV', 'DL', 'DT', 'FIELDSET', 'FIGCAPTION', 'FIGURE',
  'FOOTER', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER', 'HR', 'LI', 'MAIN', 'NAV', 'OL', 'P', 'PRE', 'SECTION',
  'SUMMARY', 'TABLE', 'TBODY', 'TD', 'TFOOT', 'TH', 'THEAD', 'TR', 'UL',
]);
const BREAK_TAGS = new Set(['BR', 'IMG', 'HR']);
// A query comes from a one-line field, so it never holds a line feed.
const LINE_GAP = '\n';
// Read as a plain space, one character for one so that offsets stay those of
// the nodes: a no-break space is what the editor types for a second space.
const SPACE_LIKE = /[\u00a0\t\n\r]/g;
const HAS_SPACE_LIKE = /[\u00a0\t\n\r]/;
const LAYOUT_WHITE_SPACE = /^[ \t\n\r]*[\n\r][ \t\n\r]*$/;

export function normaliseSpaces(text) {
  return HAS_SPACE_LIKE.test(text) ? text.replace(SPACE_LIKE, ' ') : text;
}

function isBlock(node) {
  return node?.nodeType === Node.ELEMENT_NODE && BLOCK_TAGS.has(node.nodeName);
}

function blockOf(node, root) {
  for (let el = node.parentNode; el && el !== root; el = el.parentNode) {
    if (BLOCK_TAGS.has(el.nodeName)) return el;
  }
  return root;
}

// Markup indentation between blocks is not text anyone wrote or sees.
function isLayoutWhiteSpace(node, atTop) {
  if (!LAYOUT_WHITE_SPACE.test(node.data)) return false;
  return atTop || isBlock(node.previousSibling) || isBlock(node.nextSibling);
}

// Offsets of every occurrence of `query` in `text`, left to right, never
// overlapping. `folded` is `text` in lower case when the caller keeps one.
export function findAll(text, query, { matchCase = false, folded = null } = {}) {
  const starts = [];
  const ends = [];
  const needle = normaliseSpaces(query);
  if (needle === '') return { starts, ends };
  if (matchCase) {
    collect(text, needle, starts, ends);
    return { starts, ends };
  }
  const haystack = folded ?? text.toLowerCase();
  const lowered = needle.toLowerCase();
  // Lower-casing that changes a length (İ) would shift offsets: the engine's
  // own case-blind matching is exact there, only slower.
  if (haystack.length === text.length && lowered.length === needle.length) {
    collect(haystack, lowered, starts, ends);
    return { starts, ends };
  }
  const pattern = new RegExp(needle.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&'), 'giu');
  for (let m = pattern.exec(text); m; m = pattern.exec(text)) {
    starts.push(m.index);
    ends.push(m.index + m[0].length);
  }
  return { starts, ends };
}

function collect(haystack, needle, starts, ends) {
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
    starts.push(at);
    ends.push(at + needle.length);
  }
}

// Index of the last entry of a sorted array that is <= value (or < value
// when `strict`); -1 when there is none.
export function lastAtOrBefore(sorted, value, strict = false) {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (strict ? sorted[mid] < value : sorted[mid] <= value) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}

// The text of one body, read once. Stays valid while the body is unchanged:
// the caller drops it when the body changes. A large note's body holds only
// some of its blocks: `tops` then lists all of them, in the body or not,
// and `standIn(node)` gives the element on screen that stands for a node
// that is not.
export class TextIndex {
  constructor(root, { tops = null, standIn = null } = {}) {
    this.root = root;
    this.nodes = [];
    this.starts = [];
    this._tops = tops;
    this._standIn = standIn;
    // For a large note, the index in `tops` of each node's top-level node.
    this._topOfNode = tops ? [] : null;
    this.text = this._read(root, tops);
    this._folded = null;
  }

  _read(root, tops) {
    const chunks = [];
    let length = 0;
    let parent = null;
    let block = null;
    let previousBlock = null;
    let parted = false;
    let topIndex = 0;
    const visit = (node, atTop) => {
      if (node.nodeType !== Node.TEXT_NODE) {
        if (BREAK_TAGS.has(node.nodeName) || BLOCK_TAGS.has(node.nodeName)) parted = true;
        return;
      }
      if (node.data === '') return;
      if (isLayoutWhiteSpace(node, atTop)) {
        parted = true;
        return;
      }
      if (node.parentNode !== parent) {
        parent = node.parentNode;
        block = blockOf(node, root);
      }
      if (length > 0 && (parted || block !== previousBlock)) {
        chunks.push(LINE_GAP);
        length += 1;
      }
      parted = false;
      previousBlock = block;
      this.nodes.push(node);
      this.starts.push(length);
      this._topOfNode?.push(topIndex);
      chunks.push(normaliseSpaces(node.data));
      length += node.data.length;
    };
    const walk = (from) => {
      const walker = createTreeWalker(from, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) visit(node, node.parentNode === root);
    };
    if (!tops) {
      walk(root);
    } else {
      for (; topIndex < tops.length; topIndex++) {
        const top = tops[topIndex];
        visit(top, true);
        if (top.nodeType === Node.ELEMENT_NODE) walk(top);
      }
    }
    return chunks.join('');
  }

  // Where a match lies on screen: its own box, or for a match in a block
  // that is not in the body, the box of what stands for it there.
  rectOf(start, end, range) {
    const bounds = this.boundsOf(start, end);
    if (!bounds.startContainer.isConnected && this._standIn) {
      return this._standIn(bounds.startContainer)?.getBoundingClientRect() ?? new DOMRect();
    }
    return this.rangeFor(start, end, range).getBoundingClientRect();
  }

  find(query, { matchCase = false } = {}) {
    if (!matchCase) this._folded ??= this.text.toLowerCase();
    return findAll(this.text, query, { matchCase, folded: this._folded });
  }

  // The node and offset at a text offset: where a match starts (`end`
  // false), or where it ends, at the end of the node before a boundary.
  locate(offset, end = false) {
    const i = Math.max(0, lastAtOrBefore(this.starts, offset, end));
    return { i, node: this.nodes[i], offset: offset - this.starts[i] };
  }

  // Where a match lies, as the boundary points of a range.
  boundsOf(start, end) {
    const from = this.locate(start);
    const to = this.locate(end, true);
    return { startContainer: from.node, startOffset: from.offset, endContainer: to.node, endOffset: to.offset };
  }

  // A live range over a match (into `range` when given, so that a caller
  // probing many matches keeps one range rather than making thousands: the
  // engine updates every live range at every change of the document).
  rangeFor(start, end, range = createRange()) {
    const bounds = this.boundsOf(start, end);
    range.setStart(bounds.startContainer, bounds.startOffset);
    range.setEnd(bounds.endContainer, bounds.endOffset);
    return range;
  }

  // A range the engine does not follow through changes: cheap to hold many.
  staticRangeFor(start, end) {
    return new StaticRange(this.boundsOf(start, end));
  }

  // Brings the index up to date after `matches` (sorted, as found here)
  // were replaced in the body with `replacement` (textReplace.js), without
  // reading the body again: every node keeps its place, moved by what the
  // replacements before it added or took away; nodes a replacement emptied
  // are gone from the body and from the index. `touched` marks, by node
  // index, the nodes the replacements changed.
  afterReplacing({ starts, ends }, replacement, touched) {
    const insert = normaliseSpaces(replacement);
    const spliced = (text, piece) => {
      const pieces = [];
      let from = 0;
      for (let m = 0; m < starts.length; m++) {
        pieces.push(text.slice(from, starts[m]), piece);
        from = ends[m];
      }
      pieces.push(text.slice(from));
      return pieces.join('');
    };
    const nodes = [];
    const nodeStarts = [];
    const nodeTops = this._topOfNode ? [] : null;
    let m = 0;
    let shift = 0;
    for (let k = 0; k < this.nodes.length; k++) {
      const start = this.starts[k];
      while (m < starts.length && ends[m] <= start) {
        shift += insert.length - (ends[m] - starts[m]);
        m += 1;
      }
      const node = this.nodes[k];
      if (touched[k] && (node.length === 0 || !node.parentNode)) continue;
      // A node that began inside a match keeps what followed the match,
      // which now follows the replacement.
      const inside = m < starts.length && starts[m] < start;
      nodes.push(node);
      nodeStarts.push(inside ? starts[m] + shift + insert.length : start + shift);
      nodeTops?.push(this._topOfNode[k]);
    }
    // The lower-case copy is patched the same way rather than folded again
    // from 10 MB, while folding keeps every length (it then keeps offsets).
    const foldedInsert = insert.toLowerCase();
    const folded = this._folded && foldedInsert.length === insert.length ? spliced(this._folded, foldedInsert) : null;
    this.text = spliced(this.text, insert);
    this.nodes = nodes;
    this.starts = nodeStarts;
    this._topOfNode = nodeTops;
    this._folded = folded;
  }

  // The text offset of a point of the document (a caret): the offset in its
  // text node, or the start of the first text after it.
  offsetOf(container, offset) {
    const at = this.nodes.indexOf(container);
    if (at >= 0) return this.starts[at] + Math.min(offset, container.length);
    const point = createRange();
    point.setStart(container, offset);
    let lo = 0;
    let hi = this.nodes.length;
    // In a large note only the nodes of the caret's own top-level node share
    // its tree: the others are placed by their top-level node's order.
    if (this._tops) [lo, hi] = this._nodesOfTop(container);
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (point.comparePoint(this.nodes[mid], 0) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo < this.nodes.length ? this.starts[lo] : this.text.length;
  }

  _nodesOfTop(container) {
    let top = container;
    while (top && !this._tops.includes(top)) top = top.parentNode;
    const topIndex = top ? this._tops.indexOf(top) : this._tops.length;
    const first = lastAtOrBefore(this._topOfNode, topIndex, true) + 1;
    return [first, lastAtOrBefore(this._topOfNode, topIndex) + 1];
  }
}
