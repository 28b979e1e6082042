// Formatting, in one table: each command, the toolbar button that runs it,
// the key that runs it in a body (where the page and not the engine binds
// one), and what it does. Every command is one change of the body
// (view.change): one undo step, one report to the model.
import { EMPTY_BODY, emptyParagraph } from './utils.js';
import { rangeAtEndOf, selectOnly } from './selection.js';
import {
  blockTag, clearAlignment, enclosingQuote, hasVisibleText, liftListsOutOfParagraphs, paragraphOf, placeTailAfter,
  regroupIntoBlocks, resetBlock,
} from './blockFormatting.js';
import { createRange, execCommand, queryAll } from './pageDocument.js';
import { keyOf } from './engineQuirks.js';

const BLANK_BODIES = new Set(['', '<br>', EMPTY_BODY]);

function run(command) {
  return () => execCommand(command, false);
}

function makeList(command) {
  return (body) => {
    execCommand(command, false);
    liftListsOutOfParagraphs(body);
  };
}

function formatBlock(tag, what = 'formatBlock') {
  return () => {
    try {
      execCommand('formatBlock', false, blockTag(tag));
    } catch (error) {
      console.error(`${what} error:`, error);
    }
  };
}

// Blocks leave the quotation as they are; each run of loose inline content
// becomes a paragraph of its own.
function unquote(quote) {
  const parent = quote.parentNode;
  if (!parent) return null;
  const { fragment, lastBlock } = regroupIntoBlocks([...quote.childNodes]);
  parent.replaceChild(fragment, quote);
  return lastBlock;
}

function toggleQuote(body) {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return;
  const range = selection.getRangeAt(0);
  const touched = [...body.querySelectorAll('blockquote')].filter((bq) =>
    range.intersectsNode(bq) || bq.contains(range.startContainer) || bq.contains(range.endContainer));
  if (touched.length === 0) {
    formatBlock('<blockquote>', 'blockquote')();
    return;
  }
  let lastBlock = null;
  for (const quote of touched) {
    if (quote.isConnected) lastBlock = unquote(quote) ?? lastBlock;
  }
  selectOnly(rangeAtEndOf(lastBlock ?? body));
}

export function selectedElements(body) {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return [];
  const range = selection.getRangeAt(0);
  return [body, ...body.querySelectorAll('*')].filter((el) => range.intersectsNode(el));
}

// Takes the selection (or the whole note) back to plain paragraphs.
function resetFormatting(body) {
  const selection = window.getSelection();
  if (!selection.rangeCount || selection.getRangeAt(0).collapsed) {
    const whole = createRange();
    whole.selectNodeContents(body);
    selectOnly(whole);
  }
  execCommand('removeFormat', false);
  selectedElements(body).forEach(resetBlock);
  body.querySelectorAll('p, h1, h2, h3, h4, h5, h6, div').forEach(clearAlignment);
  body.querySelectorAll('div').forEach((div) => div.replaceWith(paragraphOf(div)));
  [...body.querySelectorAll('*')].reverse().forEach((el) => {
    if (el.tagName !== 'BR' && el.tagName !== 'IMG' && el.innerHTML.trim() === '') el.remove();
  });
  if (!body.firstChild) body.append(emptyParagraph());
  selectOnly(rangeAtEndOf(body));
}

// [name, toolbar button, key in a body (ctrl+letter), action]
const FORMATS = [
  ['bold', '[data-command="bold"]', null, run('bold')],
  ['italic', '[data-command="italic"]', null, run('italic')],
  ['underline', '[data-command="underline"]', 'u', run('underline')],
  ['reset', '.remove-style-btn', null, resetFormatting],
  ...['H1', 'H2', 'H3', 'H4'].map((h) => [h.toLowerCase(), `[data-command="formatBlock"][data-value="${h}"]`, null, formatBlock(h)]),
  ['unorderedList', '[data-command="insertUnorderedList"]', null, makeList('insertUnorderedList')],
  ['orderedList', '[data-command="insertOrderedList"]', null, makeList('insertOrderedList')],
  ['quote', '[data-command="formatBlock"][data-value="BLOCKQUOTE"]', null, toggleQuote],
  ['alignLeft', '[data-command="justifyLeft"]', null, run('justifyLeft')],
  ['alignCenter', '[data-command="justifyCenter"]', null, run('justifyCenter')],
  ['alignRight', '[data-command="justifyRight"]', null, run('justifyRight')],
];

const BY_NAME = new Map(FORMATS.map(([name, , , action]) => [name, action]));

// What a format does to a body, for a change that is already under way
// (the block shortcuts typed in a body).
export function formatAction(name) {
  return BY_NAME.get(name) ?? null;
}

// Runs a format on the active tab's body, as one change. A tab tied to a
// text file takes none: its file could not keep it.
export function applyFormat(view, name) {
  const action = BY_NAME.get(name);
  const tabId = view.tabOfElement(view.activeBody());
  if (!action || !tabId || !view.keepsFormatting(tabId)) return;
  const body = view.bodyOf(tabId);
  body.focus();
  view.change(tabId, () => {
    // A command on a blank body needs a paragraph and a caret to act on.
    if (name !== 'reset' && BLANK_BODIES.has(body.innerHTML)) {
      if (body.innerHTML === '') body.append(emptyParagraph());
      selectOnly(rangeAtEndOf(body));
    }
    action(body);
  });
}

// The toolbar: each button runs its format; pressing one never pulls the
// caret out of the note.
export function wireFormatButtons(view) {
  for (const [name, selector] of FORMATS) {
    for (const button of queryAll(`.toolbar-btn${selector}`)) {
      button.addEventListener('click', (event) => {
        event.preventDefault();
        applyFormat(view, name);
      });
    }
  }
}

function caretInListItem(body) {
  const selection = window.getSelection();
  if (!selection?.rangeCount) return false;
  const node = selection.getRangeAt(0).startContainer;
  const el = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
  const item = el?.closest('li');
  return Boolean(item && body.contains(item));
}

// Enter never adds a line inside a quotation: what follows the caret moves
// to a new block below it.
function leaveQuote(body, quote) {
  const selection = window.getSelection();
  let range = selection.getRangeAt(0);
  if (!range.collapsed) {
    range.deleteContents();
    range = selection.getRangeAt(0);
  }
  const tail = createRange();
  tail.setStart(range.endContainer, range.endOffset);
  tail.setEnd(quote, quote.childNodes.length);
  const block = placeTailAfter(quote, tail.extractContents());
  if (quote.isConnected && !hasVisibleText(quote.textContent) && !quote.querySelector('img,table')) quote.remove();
  const caret = createRange();
  caret.setStart(block, 0);
  caret.collapse(true);
  selectOnly(caret);
}

function quoteAtCaret(body) {
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return null;
  return enclosingQuote(selection.getRangeAt(0).startContainer, body);
}

// The keys the engine formats with by itself.
const ENGINE_FORMAT_KEYS = new Set(['b', 'i', 'u']);

// Shift+Tab may come as "Tab" or by its place only (see keyOf).
function isTabKey(event) {
  return keyOf(event) === 'tab';
}

// A body's own keys: the formats bound to a key, Tab and Shift+Tab (a list
// item's level, else a tab character), Enter in a quotation. Keys an IME
// composes with never get here. A tab goes in as the engines type one: a
// span that keeps it from collapsing into a space. In a text tab the format
// keys do nothing.
export function bodyKeys(view, tabId, event) {
  const body = view.bodyOf(tabId);
  const ctrl = event.ctrlKey || event.metaKey;
  if (ctrl && !event.altKey && ENGINE_FORMAT_KEYS.has(event.key.toLowerCase()) && !view.keepsFormatting(tabId)) {
    event.preventDefault();
    return;
  }
  const keyed = ctrl && !event.shiftKey && !event.altKey && FORMATS.find(([, , key]) => key === event.key.toLowerCase());
  if (keyed) {
    event.preventDefault();
    view.change(tabId, () => keyed[3](body));
  } else if (isTabKey(event) && !ctrl && !event.altKey) {
    // Tab never takes the caret out of the note (F6 does, see focusKeys.js).
    event.preventDefault();
    if (caretInListItem(body)) view.change(tabId, () => execCommand(event.shiftKey ? 'outdent' : 'indent', false));
    else if (!event.shiftKey) view.change(tabId, () => execCommand('insertText', false, '\t'));
  } else if (event.key === 'Enter' && !event.shiftKey) {
    const quote = quoteAtCaret(body);
    if (!quote) return;
    event.preventDefault();
    view.change(tabId, () => leaveQuote(body, quote));
  }
}
