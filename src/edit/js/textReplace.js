// Replacing found text in a body with plain text, keeping the formatting
// around and inside the match as far as it can: the replacement goes into
// the text node of the match's first character, so it takes that
// character's formatting, and the rest of the match is cut out of the nodes
// it runs through. The replacement is only ever text: a note's or the user's
// string never becomes markup.
import { emptyParagraph } from './utils.js';
import { createElement } from './pageDocument.js';

const BLOCK_TAGS = new Set(['P', 'DIV', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'LI', 'BLOCKQUOTE', 'PRE', 'TD', 'TH', 'DD', 'DT']);

// A text node the replacement emptied goes, and so does each inline element
// it leaves without content; a block left empty keeps a line break so that
// it stays a line the caret can enter.
// A large note's blocks that wait outside the body sit in a detached holder
// (blockWindow.js), which stands for the body there.
function dropEmptied(node, root) {
  const isTop = (el) => el === root || el.parentNode === null;
  let parent = node.parentNode;
  node.remove();
  while (parent && !isTop(parent) && !parent.hasChildNodes() && !BLOCK_TAGS.has(parent.nodeName)) {
    const next = parent.parentNode;
    parent.remove();
    parent = next;
  }
  if (!parent || (parent !== root && isTop(parent))) return;
  if (parent === root) {
    if (!root.hasChildNodes()) root.append(emptyParagraph());
  } else if (!parent.hasChildNodes()) {
    parent.append(createElement('br'));
  }
}

// Replaces the text between two offsets of `index` (a TextIndex of the
// body). Offsets before `start` stay valid in the index afterwards, so a
// caller replacing many matches goes from the last to the first.
export function replaceText(index, start, end, replacement, touchedNodes = null) {
  const first = index.locate(start);
  const last = index.locate(end, true);
  if (touchedNodes) for (let i = first.i; i <= last.i; i++) touchedNodes[i] = 1;
  const touched = [first.node];
  if (first.i === last.i) {
    first.node.replaceData(first.offset, last.offset - first.offset, replacement);
  } else {
    first.node.replaceData(first.offset, first.node.length - first.offset, replacement);
    for (let i = first.i + 1; i < last.i; i++) {
      index.nodes[i].data = '';
      touched.push(index.nodes[i]);
    }
    last.node.deleteData(0, last.offset);
    touched.push(last.node);
  }
  for (const node of touched) {
    if (node.length === 0 && node.parentNode) dropEmptied(node, index.root);
  }
}

// Replaces matches, given as sorted start and end offsets, in one pass, and
// brings the index up to date with what it did.
export function replaceAllText(index, matches, replacement) {
  const { starts, ends } = matches;
  const touched = new Uint8Array(index.nodes.length);
  for (let i = starts.length - 1; i >= 0; i--) replaceText(index, starts[i], ends[i], replacement, touched);
  if (!index.root.hasChildNodes()) index.root.append(emptyParagraph());
  index.afterReplacing(matches, replacement, touched);
}
