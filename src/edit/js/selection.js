// The document selection: placing the caret and inserting markup at it.
import { htmlToFragment } from './utils.js';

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

// Replaces the range's contents with the markup and leaves the caret after it.
export function insertMarkupAt(range, html) {
  range.deleteContents();
  const fragment = htmlToFragment(html);
  const last = fragment.lastChild;
  range.insertNode(fragment);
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
