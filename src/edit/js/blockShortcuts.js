// Block shortcuts typed at the very start of a paragraph: "# " to "#### "
// make headings, "- " or "* " a bulleted list, "1. " a numbered list, "> " a
// quotation, and "---" then Enter a horizontal rule. The conversion is one
// change of its own, taken after the typed characters are in, so that Ctrl+Z
// right after gives them back as text with the caret after them.
import { formatAction } from './formatting.js';
import { RULE_LINE, emptyParagraph } from './utils.js';
import { createElement, createRange } from './pageDocument.js';
import { selectOnly } from './selection.js';
import { isImeKey } from './engineQuirks.js';

// The marker typed before the space, and the format it asks for.
const MARKERS = new Map([
  ['#', 'h1'], ['##', 'h2'], ['###', 'h3'], ['####', 'h4'],
  ['-', 'unorderedList'], ['*', 'unorderedList'],
  ['1.', 'orderedList'],
  ['>', 'quote'],
]);
// The engine puts a space typed at the end of a line in as a no-break space.
const SPACE = /^[ \u00a0]$/;

function markerBefore(text) {
  return text.length > 1 && SPACE.test(text.at(-1)) ? text.slice(0, -1) : null;
}

function collapsedCaret() {
  const selection = window.getSelection();
  if (!selection?.rangeCount) return null;
  const range = selection.getRangeAt(0);
  return range.collapsed ? range : null;
}

// The paragraph the caret is in, when it is one of the note's own top-level
// paragraphs: never a list item, a heading or a quotation's inside.
function paragraphAt(body, caret) {
  let node = caret.startContainer;
  while (node && node.parentNode !== body) node = node.parentNode;
  return node?.nodeName === 'P' ? node : null;
}

// What stands between the paragraph's start and the caret, as text; null
// when a picture or a line break stands there too.
function textBefore(paragraph, caret) {
  const range = createRange();
  range.setStart(paragraph, 0);
  range.setEnd(caret.startContainer, caret.startOffset);
  if (range.cloneContents().querySelector('img,br')) return null;
  return { range, text: range.toString() };
}

function caretAtStartOf(block) {
  const range = createRange();
  range.setStart(block, 0);
  range.collapse(true);
  selectOnly(range);
}

function hasContent(paragraph) {
  return paragraph.textContent !== '' || paragraph.querySelector('img') !== null;
}

// The marker goes, and the paragraph takes the format the way the toolbar
// gives it, with the caret where the marker was.
function convert(body, paragraph, before, format) {
  before.range.deleteContents();
  if (!hasContent(paragraph)) paragraph.replaceChildren(createElement('br'));
  caretAtStartOf(paragraph);
  format(body);
}

function replaceWithRule(paragraph) {
  const next = emptyParagraph();
  paragraph.replaceWith(createElement('hr'), next);
  caretAtStartOf(next);
}

// Listeners for a body. Nothing happens in a tab that keeps no formatting,
// while an input method composes, or in a change the page makes itself.
export function blockShortcutListeners(body, { tabId, model, view }) {
  let composing = false;
  const allowed = () => model.keepsFormatting(tabId) && !composing && !view.isChanging(tabId);
  return {
    compositionstart: () => {
      composing = true;
    },
    compositionend: () => {
      composing = false;
    },
    input: (event) => {
      if (event.inputType !== 'insertText' || event.isComposing || !allowed()) return;
      if (!SPACE.test(event.data ?? '')) return;
      const caret = collapsedCaret();
      const paragraph = caret && paragraphAt(body, caret);
      const before = paragraph && textBefore(paragraph, caret);
      const name = before && MARKERS.get(markerBefore(before.text));
      const format = name && formatAction(name);
      if (!format) return;
      view.change(tabId, () => convert(body, paragraph, before, format));
    },
    keydown: (event) => {
      if (event.key !== 'Enter' || event.defaultPrevented || isImeKey(event) || !allowed()) return;
      if (event.shiftKey || event.ctrlKey || event.metaKey || event.altKey) return;
      const caret = collapsedCaret();
      const paragraph = caret && paragraphAt(body, caret);
      if (!paragraph || paragraph.textContent !== RULE_LINE || paragraph.querySelector('img')) return;
      if (textBefore(paragraph, caret)?.text !== RULE_LINE) return;
      event.preventDefault();
      view.change(tabId, () => replaceWithRule(paragraph));
    },
  };
}
