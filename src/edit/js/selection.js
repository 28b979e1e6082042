// The document selection: placing the caret and inserting nodes at it.

export function selectOnly(range) {
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

export function rangeAtEndOf(el) {
  const range = document.createRange();
  range.selectNodeContents(el);
  range.collapse(false);
  return range;
}

// Replaces the range's contents with the nodes (a node or a fragment) and
// leaves the caret after them.
export function insertNodesAt(range, nodes) {
  range.deleteContents();
  const last = nodes.nodeType === Node.DOCUMENT_FRAGMENT_NODE ? nodes.lastChild : nodes;
  range.insertNode(nodes);
  if (last) range.setStartAfter(last);
  range.collapse(false);
  selectOnly(range);
}

export function caretRangeAt(x, y) {
  if (document.caretRangeFromPoint) return document.caretRangeFromPoint(x, y);
  const position = document.caretPositionFromPoint?.(x, y);
  if (!position) return null;
  const range = document.createRange();
  range.setStart(position.offsetNode, position.offset);
  return range;
}
