// A caret as plain data, so that it outlives its body: each end is the
// path of child indexes from the body down to its node, and the offset in
// that node. The same markup parsed again gives the same nodes, so the path
// finds the same place; anything else finds nothing, and the caller falls
// back to its usual place.
import { createRange } from './pageDocument.js';

const MAX_DEPTH = 256;

function pathTo(body, node) {
  const path = [];
  for (let n = node; n !== body; n = n.parentNode) {
    if (!n?.parentNode || path.length > MAX_DEPTH) return null;
    path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes, n));
  }
  return path;
}

function nodeAt(body, path) {
  let node = body;
  for (const index of path) {
    node = Number.isInteger(index) ? node.childNodes[index] : null;
    if (!node) return null;
  }
  return node;
}

function lengthOf(node) {
  return node.nodeType === Node.TEXT_NODE ? node.data.length : node.childNodes.length;
}

// The range's ends in the body, or null when the range is elsewhere.
export function caretPlace(body, range) {
  if (!range || !body.contains(range.startContainer) || !body.contains(range.endContainer)) return null;
  const start = pathTo(body, range.startContainer);
  const end = pathTo(body, range.endContainer);
  if (!start || !end) return null;
  return { start, startOffset: range.startOffset, end, endOffset: range.endOffset };
}

// The range the place names in the body, or null when it names none.
export function rangeAtPlace(body, place) {
  if (!place || !Array.isArray(place.start) || !Array.isArray(place.end)) return null;
  const start = nodeAt(body, place.start);
  const end = nodeAt(body, place.end);
  const fits = (node, offset) => node && Number.isInteger(offset) && offset >= 0 && offset <= lengthOf(node);
  if (!fits(start, place.startOffset) || !fits(end, place.endOffset)) return null;
  const range = createRange();
  range.setStart(start, place.startOffset);
  range.setEnd(end, place.endOffset);
  return range;
}
