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

// `root` is an element, or the list of a note's top-level nodes.
export function renderedLength(root) {
  let count = 0;
  let lineStart = true;
  let pendingSpace = false;
  const endLine = () => {
    lineStart = true;
    pendingSpace = false;
  };
  // Something drawn: a space waiting before it is kept.
  const addShown = (length) => {
    if (pendingSpace && !lineStart) count += 1;
    count += length;
    lineStart = false;
    pendingSpace = false;
  };
  // One pass over the characters, without the strings a collapse by
  // replacement makes: a note of megabytes is tens of thousands of texts.
  const addText = (data) => {
    let shown = 0;
    let started = false;
    let space = false;
    for (let i = 0; i < data.length; i++) {
      if (isCollapsible(data.charCodeAt(i))) {
        space = true;
        continue;
      }
      if (!started) {
        started = true;
        if (space && !lineStart) pendingSpace = true;
      } else if (space) {
        shown += 1;
      }
      space = false;
      shown += 1;
    }
    if (!started) {
      if (space && !lineStart) pendingSpace = true;
      return;
    }
    addShown(shown);
    pendingSpace = space;
  };
  const visit = (node, pre) => {
    if (node.nodeType === Node.TEXT_NODE) {
      if (pre) addShown(node.data.replace(/[\n\r]/g, '').length);
      else addText(node.data);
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
