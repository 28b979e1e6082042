// A text file's lines as paragraphs, made as nodes: a text of megabytes is
// then never written out as markup to be parsed again. The same tree as the
// markup of utils.js linesToNoteBody would parse into: an empty line is an
// empty paragraph held open by a line break, and the NUL characters the
// parser drops are dropped.
import { implementation } from './pageDocument.js';
import { TAB_CLASS, TAB_STYLE, escapeText } from './markupText.js';
import { EMPTY_BODY } from './utils.js';

const lineDocument = implementation().createHTMLDocument('');

// A text file's tabs show as tabs, and the body's text gives them back
// when the file is written.
const TAB_RUNS = /(\t+)/;

function tabSpan(tabs) {
  const span = lineDocument.createElement('span');
  span.className = TAB_CLASS;
  span.setAttribute('style', TAB_STYLE);
  span.append(tabs);
  return span;
}

function appendText(paragraph, text) {
  if (!text.includes('\t')) {
    paragraph.append(text);
    return;
  }
  for (const piece of text.split(TAB_RUNS)) {
    if (piece === '') continue;
    paragraph.append(piece.startsWith('\t') ? tabSpan(piece) : piece);
  }
}

export function paragraphsOfLines(lines) {
  const fragment = lineDocument.createDocumentFragment();
  for (const line of lines) {
    const paragraph = lineDocument.createElement('p');
    const text = line.includes('\0') ? line.replaceAll('\0', '') : line;
    if (line === '') paragraph.append(lineDocument.createElement('br'));
    else if (text !== '') appendText(paragraph, text);
    fragment.append(paragraph);
  }
  return fragment;
}

function markupOfText(text) {
  const escaped = escapeText(text);
  if (!text.includes('\t')) return escaped;
  return escaped.replace(/\t+/g, (tabs) => `<span class="${TAB_CLASS}" style="${TAB_STYLE}">${tabs}</span>`);
}

// The markup those paragraphs serialise to, written without making them:
// what reading the body back gives, so an unedited text compares equal.
export function markupOfLines(lines) {
  return lines.map((line) => (line === '' ? EMPTY_BODY : `<p>${markupOfText(line.replaceAll('\0', ''))}</p>`)).join('');
}
