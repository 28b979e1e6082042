// What a tab's title field and body listen to, from one table each. Every
// change ends in the element's input event, which tells the model once.
import { LOCKED_BODY_ATTRIBUTES } from './tabElements.js';
import { caretRangeAt, insertNodesAt, rangeAtEndOf, selectOnly } from './selection.js';
import { hasVisibleText } from './blockFormatting.js';
import { pastedNodes } from './markupCleaner.js';
import { clipboardPicture, insertPicture, pastedPicture } from './pictures.js';
import { isEngineHistoryStep, isImeKey } from './engineQuirks.js';
import { execCommand } from './pageDocument.js';
import { blockShortcutListeners } from './blockShortcuts.js';

const TYPING = /^insert(Text|CompositionText|ReplacementText)$/;
const DELETING = /^delete(Content|Word|SoftLine|HardLine)/;
const CARET_KEYS = /^(Arrow|Home|End|Page)/;
const FORMATTING = /^format/;

// What the engine is about to change is recorded first: typing grouped into
// steps, everything else a step of its own. The engine's own history steps
// (from a menu) become the tab's.
function recordBefore(event, history) {
  if (!history) return;
  const type = event.inputType;
  if (isEngineHistoryStep(type)) {
    event.preventDefault();
    if (type === 'historyUndo') history.undo();
    else history.redo();
  } else if (TYPING.test(type)) {
    history.typing('insert', event.data ?? '');
  } else if (DELETING.test(type)) {
    history.typing('delete');
  } else {
    history.checkpoint();
  }
}

function historyListeners(historyOf) {
  const endTyping = () => historyOf()?.endTyping();
  return {
    beforeinput: (event) => recordBefore(event, historyOf()),
    mousedown: endTyping,
    blur: endTyping,
    keydown: (event) => {
      if (CARET_KEYS.test(event.key)) endTyping();
    },
  };
}

function install(el, table) {
  for (const [type, listener] of Object.entries(table)) el.addEventListener(type, listener);
}

export function listenToTitle(field, { tabId, model, view }) {
  install(field, historyListeners(() => model.historyOf(tabId)?.title));
  install(field, {
    input: () => {
      view.setLabel(tabId, field.value);
      model.changed(tabId);
    },
    // Enter goes on to the body, unless it confirms an IME conversion.
    keydown: (event) => {
      if (event.key !== 'Enter' || isImeKey(event)) return;
      event.preventDefault();
      const body = view.bodyOf(tabId);
      if (body) view.moveCaretToEnd(body);
    },
  });
}

// Pasted or dropped markup is cleaned like a note's and its nodes go in at
// the range; plain text goes in as typing would (pasted white space alone
// is not worth a step; dropped, it was meant). A tab that keeps no
// formatting takes the text of what was copied, never its markup.
function insertTransfer(view, tabId, data, rangeFor, wanted = hasVisibleText) {
  const html = view.keepsFormatting(tabId) ? data.getData('text/html') : '';
  if (hasVisibleText(html)) {
    const range = rangeFor();
    if (!range) return;
    view.change(tabId, () => selectOnly(insertNodesAt(range, pastedNodes(html))));
    return;
  }
  const text = data.getData('text/plain');
  if (!wanted(text)) return;
  view.change(tabId, () => execCommand('insertText', false, text));
}

// A paste that carried nothing the engine could hand over: a picture alone
// on the clipboard, asked for where the paste was.
async function pasteFromClipboard(view, target) {
  try {
    const picture = await clipboardPicture();
    if (picture) await insertPicture(view, target, picture);
  } catch (error) {
    console.error('クリップボードの読み取りに失敗:', error);
  }
}

function selectionRangeIn(body) {
  const selection = window.getSelection();
  if (selection.rangeCount === 0) selectOnly(rangeAtEndOf(body));
  return selection.getRangeAt(0);
}

// Autocorrection would rewrite notes behind the user's back, whoever
// switches it on; spelling marks show only while the user wants them.
// `locked()` answers the values the attributes are held to.
function lockAttributes(body, locked) {
  const observer = new MutationObserver((mutations) => {
    if (!mutations.some((m) => m.attributeName in LOCKED_BODY_ATTRIBUTES)) return;
    for (const [name, value] of Object.entries(locked())) {
      if (body.getAttribute(name) !== value) body.setAttribute(name, value);
    }
  });
  observer.observe(body, { attributes: true });
}

// A body's changes belong to its own tab, even when it is not the active
// one (a picture that arrives after the user moved on).
export function listenToBody(body, { tabId, model, view, keys }) {
  // Formatting the engine would apply by itself (its own keys, its menu)
  // never reaches a tab that keeps none, nor its history.
  body.addEventListener('beforeinput', (event) => {
    if (FORMATTING.test(event.inputType) && !model.keepsFormatting(tabId)) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  });
  // A change the page makes is one step, recorded when it began: WebKit's
  // own beforeinput for each editing command inside it records nothing, or
  // undo would stop half-way through the change.
  install(body, historyListeners(() => (view.isChanging(tabId) ? null : model.historyOf(tabId)?.body)));
  install(body, {
    // A scripted change reports itself once, when it is done (view.change).
    input: () => {
      if (!view.isChanging(tabId)) model.changed(tabId);
    },
    keydown: (event) => {
      if (!isImeKey(event)) keys(view, tabId, event);
    },
    click: () => {
      if (body.classList.contains('empty')) body.focus();
    },
    paste: (event) => {
      event.preventDefault();
      const data = event.clipboardData;
      if (!data) return;
      const picture = pastedPicture(data);
      const target = () => ({ tabId, body, range: selectionRangeIn(body).cloneRange() });
      if (picture) insertPicture(view, target(), picture);
      else if (data.types.length === 0) pasteFromClipboard(view, target());
      else insertTransfer(view, tabId, data, () => selectionRangeIn(body));
    },
    // Dropped markup goes where it was dropped; dropped text to the caret.
    drop: (event) => {
      event.preventDefault();
      if (event.dataTransfer) insertTransfer(view, tabId, event.dataTransfer, () => caretRangeAt(event.clientX, event.clientY), (text) => text !== '');
    },
    dragover: (event) => event.preventDefault(),
  });
  install(body, blockShortcutListeners(body, { tabId, model, view }));
  lockAttributes(body, () => view.lockedAttributes());
}
