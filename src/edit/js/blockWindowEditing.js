// What a body whose note is partly waiting in stores (blockWindow.js) does
// itself rather than leave to the engine, which sees only the blocks in the
// body: going to the note's start or end, selecting all of it, and copying
// or cutting a selection that runs over waiting blocks.
import { BlockWindow } from './blockWindow.js';
import { plainTextOfNodes } from './utils.js';
import { execCommand } from './pageDocument.js';
import { keyOf } from './engineQuirks.js';

function selectionRange() {
  const selection = window.getSelection();
  return selection?.rangeCount ? selection.getRangeAt(0) : null;
}

// Ctrl+Home and Ctrl+End, with Shift to stretch the selection there.
function goToEdge(win, atEnd, stretch) {
  const selection = window.getSelection();
  const anchor = stretch && selection.rangeCount ? { node: selection.anchorNode, offset: selection.anchorOffset } : null;
  win.revealEdge(atEnd);
  const edge = win.edgeRange(atEnd);
  if (anchor?.node?.isConnected) {
    selection.setBaseAndExtent(anchor.node, anchor.offset, edge.startContainer, edge.startOffset);
  } else {
    selection.removeAllRanges();
    selection.addRange(edge);
  }
}

// From the first block's start to the last one's end, as the engine selects
// all of a body: what is typed over it then goes into the first block.
function selectWholeNote(win) {
  win.showEdges();
  const start = win.edgeRange(false);
  const end = win.edgeRange(true);
  window.getSelection().setBaseAndExtent(start.startContainer, start.startOffset, end.startContainer, end.startOffset);
}

// The selection's copy, with the blocks waiting inside it.
function copyOf(win, range) {
  const gaps = win.gapsIn(range);
  if (gaps.length === 0) return null;
  const fragment = range.cloneContents();
  const stand = [...fragment.children].filter((el) => el.classList.contains('note-gap'));
  stand.forEach((el, i) => el.replaceWith(win.cloneOfGap(gaps[i])));
  const holder = BlockWindow.holder();
  holder.append(fragment);
  return { html: holder.innerHTML, text: plainTextOfNodes(holder) };
}

function onClipboard(win, event, cut, change) {
  const range = selectionRange();
  if (!range || !event.clipboardData) return;
  const copy = copyOf(win, range);
  if (!copy) return;
  event.preventDefault();
  event.clipboardData.setData('text/html', copy.html);
  event.clipboardData.setData('text/plain', copy.text);
  if (cut) change(() => execCommand('delete'));
}

// A selection that runs over waiting blocks is dragged as a copy of all of
// it: moving it would let the engine take away only what the body holds.
function onDragStart(win, event) {
  const range = selectionRange();
  if (!range || !event.dataTransfer) return;
  const copy = copyOf(win, range);
  if (!copy) return;
  event.dataTransfer.setData('text/html', copy.html);
  event.dataTransfer.setData('text/plain', copy.text);
  event.dataTransfer.effectAllowed = 'copy';
}

const KEYS = {
  home: (win, event) => goToEdge(win, false, event.shiftKey),
  end: (win, event) => goToEdge(win, true, event.shiftKey),
  a: (win, event) => (event.shiftKey ? false : selectWholeNote(win)),
};

// `change(apply)` makes a change of the page's own one step of undo.
export function listenToWindowedBody(win, { change }) {
  const { body } = win;
  const onKey = (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const action = KEYS[keyOf(event)];
    if (!action || action(win, event) === false) return;
    event.preventDefault();
    event.stopPropagation();
  };
  const onCopy = (event) => onClipboard(win, event, false, change);
  const onCut = (event) => onClipboard(win, event, true, change);
  const onDrag = (event) => onDragStart(win, event);
  body.addEventListener('keydown', onKey, true);
  body.addEventListener('copy', onCopy);
  body.addEventListener('cut', onCut);
  body.addEventListener('dragstart', onDrag);
  return () => {
    body.removeEventListener('keydown', onKey, true);
    body.removeEventListener('copy', onCopy);
    body.removeEventListener('cut', onCut);
    body.removeEventListener('dragstart', onDrag);
  };
}
