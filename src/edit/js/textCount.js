// The number of characters a body shows, as its rendered text would give
// them less its line breaks, counted by a walk of its nodes: reading the
// rendered text lays out the whole note, which in a note of megabytes took
// seconds.

const LINE_ELEMENTS = new Set([
  'P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'DIV', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'PRE', 'TABLE', 'TR', 'TD', 'TH',
  'DD', 'DT', 'DL', 'HR', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'FIGURE', 'BR',
]);
// Nothing of these is rendered as text.
const SKIPPED = new Set(['TEMPLATE', 'SCRIPT', 'STYLE', 'NOSCRIPT']);
// White space that collapses (space, tab, line feed, form feed, carriage
// return); a no-break or ideographic space does not.
function isCollapsible(code) {
  return code === 32 || (code >= 9 && code <= 13 && code !== 11);
}

// The part of a text node inside a range, as [from, to) indices.
function spanIn(text, range) {
  if (!range.intersectsNode(text)) return [0, 0];
  const from = text === range.startContainer ? range.startOffset : 0;
  const to = text === range.endContainer ? range.endOffset : text.data.length;
  return [from, to];
}

// `root` is an element, or the list of a note's top-level nodes. With
// `range`, only what is drawn of the characters inside it is counted, white
// space collapsing as it does in the whole text: of "a <b>bc</b>" the range
// over " bc" counts the space that is drawn before "bc".
export function renderedLength(root, range = null) {
  let count = 0;
  let lineStart = true;
  // A collapsed run of white space not yet drawn: whether its first
  // character is one that counts.
  let pendingSpace = null;
  const endLine = () => {
    lineStart = true;
    pendingSpace = null;
  };
  // Something drawn: a space waiting before it is kept.
  const addShown = (length) => {
    if (pendingSpace && !lineStart) count += 1;
    count += length;
    lineStart = false;
    pendingSpace = null;
  };
  const waitWithSpace = (counts) => {
    if (pendingSpace === null) pendingSpace = counts ? true : false;
  };
  // One pass over the characters, without the strings a collapse by
  // replacement makes: a note of megabytes is tens of thousands of texts.
  const addText = (data, from, to) => {
    const counts = (i) => i >= from && i < to;
    let shown = 0;
    let started = false;
    let spaceAt = -1;
    for (let i = 0; i < data.length; i++) {
      if (isCollapsible(data.charCodeAt(i))) {
        if (spaceAt < 0) spaceAt = i;
        continue;
      }
      if (!started) {
        started = true;
        if (spaceAt >= 0 && !lineStart) waitWithSpace(counts(spaceAt));
      } else if (spaceAt >= 0 && counts(spaceAt)) {
        shown += 1;
      }
      spaceAt = -1;
      if (counts(i)) shown += 1;
    }
    if (!started) {
      if (spaceAt >= 0 && !lineStart) waitWithSpace(counts(spaceAt));
      return;
    }
    addShown(shown);
    if (spaceAt >= 0) pendingSpace = counts(spaceAt);
  };
  const addPre = (data, from, to) => {
    let shown = 0;
    for (let i = from; i < to; i++) if (data[i] !== '\n' && data[i] !== '\r') shown += 1;
    addShown(shown);
  };
  const visit = (node, pre) => {
    if (node.nodeType === Node.TEXT_NODE) {
      const [from, to] = range ? spanIn(node, range) : [0, node.data.length];
      if (pre) addPre(node.data, from, to);
      else addText(node.data, from, to);
    } else if (node.nodeType === Node.ELEMENT_NODE && !SKIPPED.has(node.tagName)) {
      const line = LINE_ELEMENTS.has(node.tagName);
      if (line) endLine();
      if (node.tagName === 'IMG') addShown(0);
      walk(node, pre || node.tagName === 'PRE');
      if (line) endLine();
    }
  };
  const walk = (parent, pre) => {
    for (let node = parent.firstChild; node; node = node.nextSibling) visit(node, pre);
  };
  if (Array.isArray(root)) root.forEach((node) => visit(node, false));
  else walk(root, false);
  return count;
}

// The count of a note's top-level nodes, where `keep(node, count)` may keep
// the count of a block that begins and ends lines of its own: nothing before
// or after it changes what it counts.
export function renderedLengthOfNodes(nodes, keep = (node, count) => count(node)) {
  let total = 0;
  let run = [];
  const countRun = () => {
    if (run.length > 0) total += renderedLength(run);
    run = [];
  };
  for (const node of nodes) {
    if (node.nodeType === Node.ELEMENT_NODE && LINE_ELEMENTS.has(node.tagName)) {
      countRun();
      total += keep(node, (block) => renderedLength([block]));
    } else {
      run.push(node);
    }
  }
  countRun();
  return total;
}

// A note's top-level nodes in the units it is counted by: each block that
// begins and ends lines of its own, and each run of other nodes between
// them, whose count depends on all of the run.
export function countUnits(nodes) {
  const units = [];
  let run = null;
  for (const node of nodes) {
    if (node.nodeType === Node.ELEMENT_NODE && LINE_ELEMENTS.has(node.tagName)) {
      run = null;
      units.push([node]);
    } else {
      if (!run) units.push((run = []));
      run.push(node);
    }
  }
  return units;
}

// ---- Words ----

// The engine's own word segmentation, which knows where Japanese words end;
// made at the first count, not while the page starts.
let segmenter = null;

// The text as it is read, a line feed between lines, so that no word runs
// from one line into the next, nor across a picture.
export function textOfLines(root) {
  const parts = [];
  const visit = (node) => {
    if (node.nodeType === Node.TEXT_NODE) {
      parts.push(node.data);
    } else if (node.nodeType === Node.ELEMENT_NODE && !SKIPPED.has(node.tagName)) {
      const line = LINE_ELEMENTS.has(node.tagName);
      if (line || node.tagName === 'IMG') parts.push('\n');
      for (let child = node.firstChild; child; child = child.nextSibling) visit(child);
      if (line) parts.push('\n');
    }
  };
  if (Array.isArray(root)) root.forEach(visit);
  else for (let child = root.firstChild; child; child = child.nextSibling) visit(child);
  return parts.join('');
}

export function wordsInText(text) {
  let count = 0;
  segmenter ??= new Intl.Segmenter('ja', { granularity: 'word' });
  for (const segment of segmenter.segment(text)) if (segment.isWordLike) count += 1;
  return count;
}

// `root` is an element or fragment, or a list of top-level nodes.
export function wordCount(root) {
  return wordsInText(textOfLines(root));
}
