// The document selection: placing the caret and inserting nodes at it.
import { hasVisibleContent, regroupIntoBlocks } from './blockFormatting.js';
import { closesParagraph } from './utils.js';
import { caretPositionFromPoint, caretRangeFromPoint, createElement, createFragment, createRange } from './pageDocument.js';

// Blocks that may hold only text and inline elements: a block put inside
// one would be torn apart when the note is parsed again.
const PHRASING_BLOCKS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'PRE']);

export function selectOnly(range) {
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

export function rangeAtEndOf(el) {
  const range = createRange();
  range.selectNodeContents(el);
  range.collapse(false);
  return range;
}

function editingHostOf(node) {
  const el = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
  return el?.closest('[contenteditable="true"]') ?? null;
}

function phrasingBlockAround(node) {
  const host = editingHostOf(node);
  for (let n = node; n && n !== host; n = n.parentNode) {
    if (n.nodeType === Node.ELEMENT_NODE && PHRASING_BLOCKS.has(n.tagName)) return n;
  }
  return null;
}

function asFragment(nodes) {
  if (nodes.nodeType === Node.DOCUMENT_FRAGMENT_NODE) return nodes;
  const fragment = createFragment();
  fragment.append(nodes);
  return fragment;
}

// A rule holds no caret: it goes to the start of the block after it, or of
// a new paragraph there.
function caretAfterRule(rule) {
  let next = rule.nextSibling;
  if (next?.nodeType !== Node.ELEMENT_NODE || next.tagName === 'HR') {
    next = createElement('p');
    next.append(createElement('br'));
    rule.after(next);
  }
  const range = createRange();
  range.setStart(next, 0);
  return range;
}

// Splits the paragraph at the range and puts the blocks between its halves;
// halves left without visible content go.
function insertBlocksSplitting(block, range, fragment) {
  const tail = createRange();
  tail.setStart(range.startContainer, range.startOffset);
  tail.setEnd(block, block.childNodes.length);
  const after = block.cloneNode(false);
  after.append(tail.extractContents());
  const { fragment: blocks, lastBlock } = regroupIntoBlocks([...fragment.childNodes]);
  block.after(blocks, after);
  for (const half of [block, after]) if (!hasVisibleContent(half)) half.remove();
  return lastBlock.tagName === 'HR' ? caretAfterRule(lastBlock) : rangeAtEndOf(lastBlock);
}

// Replaces the range's contents with the nodes (a node or a fragment).
// Returns a collapsed range just after what went in; the selection is the
// caller's to move.
export function insertNodesAt(range, nodes) {
  const startBlock = phrasingBlockAround(range.startContainer);
  const endBlock = range.collapsed ? null : phrasingBlockAround(range.endContainer);
  range.deleteContents();
  // Over several paragraphs, deleting leaves the range between what is
  // left of the first and of the last: what goes in joins the first, and
  // the last goes if nothing of it is left.
  if (startBlock && endBlock && startBlock !== endBlock) {
    if (startBlock.isConnected && !startBlock.contains(range.startContainer)) {
      range.selectNodeContents(startBlock);
      range.collapse(false);
    }
    if (!hasVisibleContent(endBlock)) endBlock.remove();
  }
  const fragment = asFragment(nodes);
  const block = [...fragment.childNodes].some(closesParagraph) ? phrasingBlockAround(range.startContainer) : null;
  if (block) return insertBlocksSplitting(block, range, fragment);
  const last = fragment.lastChild;
  range.insertNode(fragment);
  if (last) range.setStartAfter(last);
  range.collapse(false);
  return range;
}

export function caretRangeAt(x, y) {
  if (caretRangeFromPoint) return caretRangeFromPoint(x, y);
  const position = caretPositionFromPoint?.(x, y);
  if (!position) return null;
  const range = createRange();
  range.setStart(position.offsetNode, position.offset);
  return range;
}
