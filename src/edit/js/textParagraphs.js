// A text file's lines as paragraphs, made as nodes: a text of megabytes is
// then never written out as markup to be parsed again. The same tree as the
// markup of utils.js linesToNoteBody would parse into: an empty line is an
// empty paragraph held open by a line break, and the NUL characters the
// parser drops are dropped.
import { implementation } from './pageDocument.js';
import { escapeText } from './markupText.js';
import { EMPTY_BODY } from './utils.js';

const lineDocument = implementation().createHTMLDocument('');

export function paragraphsOfLines(lines) {
  const fragment = lineDocument.createDocumentFragment();
  for (const line of lines) {
    const paragraph = lineDocument.createElement('p');
    const text = line.includes('\0') ? line.replaceAll('\0', '') : line;
    if (line === '') paragraph.append(lineDocument.createElement('br'));
    else if (text !== '') paragraph.append(text);
    fragment.append(paragraph);
  }
  return fragment;
}

// The markup those paragraphs serialise to, written without making them:
// what reading the body back gives, so an unedited text compares equal.
export function markupOfLines(lines) {
  return lines.map((line) => (line === '' ? EMPTY_BODY : `<p>${escapeText(line.replaceAll('\0', ''))}</p>`)).join('');
}
