// Loose helpers of the page: the cleaner's string faces, escaping, and the note record.

import { parseInert, stripColours, stripRunnable } from './markupCleaner.js';
import { createElement } from './pageDocument.js';

export const EMPTY_BODY = '<p><br></p>';

// The empty body as nodes, for a body emptied in place.
export function emptyParagraph() {
  const p = createElement('p');
  p.append(createElement('br'));
  return p;
}
export const UNSAVED_WARNING = '未保存の変更があります。本当に閉じますか？';

// The string faces of the markup cleaner, for callers that want markup back.
// Nothing from them is ever parsed into a body again: the insert roads take
// the cleaner's nodes instead.
export function removeRunnableContent(html) {
  const template = parseInert(html);
  stripRunnable(template.content);
  return template.innerHTML;
}

export function removeColorStyles(html) {
  const template = parseInert(html);
  stripColours(stripRunnable(template.content));
  return template.innerHTML;
}

// The text of a failure, whether it came as an Error or as the host's message.
export function errorText(error) {
  return typeof error?.message === 'string' ? error.message : String(error);
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHtml(str) {
  return str.replace(/[&<>"']/g, (ch) => ESCAPES[ch]);
}

// ---- Note records ----

export function buildNoteRecord(title, content) {
  return {
    title: title ?? '',
    content: content || EMPTY_BODY,
    imageData: {},
    date: new Date().toISOString(),
    lastEdited: new Date().toLocaleString(),
  };
}

export function toCompactJson(record) {
  return JSON.stringify(record);
}

export function toIndentedJson(record) {
  return JSON.stringify(record, null, 2);
}

export function removeLastExtension(name) {
  return name.replace(/\.[^/.]+$/, '');
}

// A text's lines, whatever their line ends.
export function textLines(text) {
  return (text || '').split(/\r\n|\r|\n/);
}

export function linesToNoteBody(lines) {
  return lines.map((line) => (line === '' ? EMPTY_BODY : `<p>${escapeHtml(line)}</p>`)).join('');
}

export function plainTextToNoteBody(text) {
  return linesToNoteBody(textLines(text));
}

// ---- File names ----

const UNSAFE_NAME_CHARACTERS = /[/\\?%*:|"<>]/g;

// The name a save dialog proposes; the title inside the note keeps its form.
export function proposedFileName(title) {
  const stem = (title || '無題').replace(UNSAFE_NAME_CHARACTERS, '_').replace(/^\s+|\s+$/g, '');
  return `${stem || '無題'}.lkp`;
}

// ---- Plain-text files ----

// The first line break decides: a file keeps the style it was written in.
export function detectLineEnding(text) {
  const match = /\r\n|\n|\r/.exec(text ?? '');
  return match ? match[0] : '\n';
}

// A rule is a block of its own: one inside a paragraph ends it when the note
// is parsed again.
const BLOCK_TAGS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'DIV', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'PRE', 'TABLE', 'HR']);
const LINE_TAGS = new Set([...BLOCK_TAGS, 'TR', 'DD', 'DT', 'HR', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'FIGURE']);

export function isBlockElement(node) {
  return node?.nodeType === Node.ELEMENT_NODE && BLOCK_TAGS.has(node.tagName);
}

// Elements whose start tag the HTML parser lets close an open paragraph: a
// paragraph holding one comes apart when its markup is parsed again (a
// draft restored, a note reopened), so none may be put inside one.
const PARAGRAPH_CLOSERS = new Set([...BLOCK_TAGS, 'ADDRESS', 'ARTICLE', 'ASIDE', 'CENTER', 'DETAILS', 'DIALOG', 'DIR', 'DL', 'DD', 'DT',
  'FIELDSET', 'FIGCAPTION', 'FIGURE', 'FOOTER', 'FORM', 'HEADER', 'HGROUP', 'HR', 'LISTING', 'MAIN', 'MENU', 'NAV', 'PLAINTEXT',
  'SEARCH', 'SECTION', 'SUMMARY', 'XMP']);

export function closesParagraph(node) {
  return node?.nodeType === Node.ELEMENT_NODE && PARAGRAPH_CLOSERS.has(node.tagName);
}

function startsOwnLine(node) {
  return node?.nodeType === Node.ELEMENT_NODE && LINE_TAGS.has(node.tagName);
}

// Markup indentation between blocks is not text the user wrote.
function isLayoutWhiteSpace(node) {
  return /^\s*$/.test(node.data) && /[\n\r]/.test(node.data)
    && (startsOwnLine(node.previousSibling) || startsOwnLine(node.nextSibling));
}

// What a rule is in a text: the line that is typed to make one.
export const RULE_LINE = '---';

// Collects one line per paragraph. A <br> ends a line, except the one that
// merely keeps an otherwise finished paragraph open.
function collectLines(root) {
  const lines = [];
  let current = null;
  const endLine = () => {
    if (current !== null) lines.push(current);
    current = null;
  };
  const walk = (parent) => {
    for (const node of parent.childNodes) {
      if (node.nodeType === Node.TEXT_NODE) {
        if (!isLayoutWhiteSpace(node)) current = (current ?? '') + node.data.replace(/\u00a0/g, ' ');
      } else if (node.nodeType !== Node.ELEMENT_NODE) {
        continue;
      } else if (node.tagName === 'BR') {
        lines.push(current ?? '');
        current = null;
      } else if (node.tagName === 'HR') {
        endLine();
        lines.push(RULE_LINE);
      } else if (startsOwnLine(node)) {
        endLine();
        walk(node);
        endLine();
      } else {
        if (node.tagName === 'IMG') current = current ?? '';
        walk(node);
      }
    }
  };
  walk(root);
  endLine();
  return lines;
}

// Nodes as plain text: one line per paragraph, joined by `lineEnding`.
export function plainTextOfNodes(root, lineEnding = '\n') {
  const lines = collectLines(root);
  return (lines.length ? lines : ['']).join(lineEnding);
}

// A note body as plain text: one line per paragraph, joined by `lineEnding`.
export function noteBodyToPlainText(html, lineEnding = '\n') {
  return plainTextOfNodes(parseInert(html).content, lineEnding);
}
