// The toolbar shows the format at the caret: each formatting toggle is
// pressed (aria-pressed, drawn as under the pointer) while the caret or
// selection stands in text of that format. Read from the document each
// time the selection or the note changes, so it is right whatever changed
// it: a key, a button, undo, a paste.
import { onDocument, query, queryAll, queryCommandState } from './pageDocument.js';

function closestIn(node, selector, body) {
  const el = node?.nodeType === Node.ELEMENT_NODE ? node : node?.parentElement;
  const found = el?.closest(selector);
  return found && body.contains(found) && found !== body ? found : null;
}

// The engines answer for the typing style too: bold switched on at a
// collapsed caret shows before anything is typed.
function commandState(name) {
  try {
    return queryCommandState(name);
  } catch {
    return false;
  }
}

function alignmentOf(node, body) {
  const block = closestIn(node, 'p,h1,h2,h3,h4,h5,h6,li,div,blockquote,pre', body) ?? body;
  const align = getComputedStyle(block).textAlign;
  if (align === 'center' || align === '-webkit-center') return 'center';
  if (align === 'right' || align === 'end' || align === '-webkit-right') return 'right';
  if (align === 'justify') return 'justify';
  return 'left';
}

function listAt(node, body) {
  return closestIn(node, 'ul,ol', body)?.localName ?? null;
}

// [button selector, is it pressed at this node]
const TOGGLES = [
  ['[data-command="bold"]', () => commandState('bold')],
  ['[data-command="italic"]', () => commandState('italic')],
  ['[data-command="underline"]', () => commandState('underline')],
  ...['H1', 'H2', 'H3', 'H4'].map((h) => [`[data-command="formatBlock"][data-value="${h}"]`, (node, body) =>
    closestIn(node, 'h1,h2,h3,h4,h5,h6', body)?.tagName === h]),
  ['[data-command="insertUnorderedList"]', (node, body) => listAt(node, body) === 'ul'],
  ['[data-command="insertOrderedList"]', (node, body) => listAt(node, body) === 'ol'],
  ['[data-command="formatBlock"][data-value="BLOCKQUOTE"]', (node, body) => Boolean(closestIn(node, 'blockquote', body))],
  ['[data-command="justifyLeft"]', (node, body) => alignmentOf(node, body) === 'left'],
  ['[data-command="justifyCenter"]', (node, body) => alignmentOf(node, body) === 'center'],
  ['[data-command="justifyRight"]', (node, body) => alignmentOf(node, body) === 'right'],
];

function selectionStartIn(body) {
  const selection = window.getSelection();
  if (!body || !selection?.rangeCount) return null;
  const { startContainer } = selection.getRangeAt(0);
  return body.contains(startContainer) ? startContainer : null;
}

// `activeBody()` answers the active tab's body element, or null.
export function showFormatAtCaret(activeBody) {
  const buttons = TOGGLES.map(([selector, pressed]) => [queryAll(`.toolbar ${selector}`), pressed]);
  const update = () => {
    const body = activeBody();
    const node = selectionStartIn(body);
    for (const [found, pressed] of buttons) {
      const state = String(Boolean(node && pressed(node, body)));
      for (const button of found) if (button.getAttribute('aria-pressed') !== state) button.setAttribute('aria-pressed', state);
    }
  };
  onDocument('selectionchange', update);
  // What changes the format without moving the selection: a button, a key
  // (Ctrl+B at a collapsed caret), a change of the note.
  onDocument('input', update, true);
  onDocument('keyup', update);
  query('.toolbar')?.addEventListener('click', update);
  update();
  return update;
}
