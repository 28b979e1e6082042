// Loose helpers of the page: markup cleaning, escaping, and the note record.

export const EMPTY_BODY = '<p><br></p>';

// Besides scripts and embedded documents: meta and base, which can steer the
// page elsewhere, and noscript, whose content is parsed as markup here but
// as raw text in the live page, so a string inside it can turn into an
// element on the way in.
const RUNNABLE_ELEMENTS = 'script, iframe, frame, object, embed, meta, base, noscript';

const DROPPED_STYLE_PREFIXES = ['background', 'color', 'bgcolor', 'opacity', 'filter', 'box-shadow', 'text-shadow', 'border'];
const DROPPED_STYLE_FRAGMENTS = ['rgba', 'rgb(', 'hsl', '#'];
const COLOR_ATTRIBUTES = ['color', 'bgcolor', 'background'];
const DROPPED_CLASS_FRAGMENTS = [
  'bg-', 'background', 'color', 'dark', 'light', 'black', 'white', 'theme', 'text-', 'fill-', 'shadow', 'border',
];

// A template's content belongs to a document without a browsing context:
// nothing parsed into it runs, loads or fires while we work on it.
function parseInert(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template;
}

// Parses markup into a fragment ready to insert into a body.
export function htmlToFragment(html) {
  return parseInert(html).content;
}

// Mirrors what the URL parser ignores before it reads a scheme: tab and line
// breaks anywhere, control characters and spaces at the front.
function isJavascriptUrl(value) {
  // eslint-disable-next-line no-control-regex
  const normalised = value.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  return normalised.toLowerCase().startsWith('javascript:');
}

function stripRunnable(root) {
  root.querySelectorAll(RUNNABLE_ELEMENTS).forEach((el) => el.remove());
  // A nested template's content is a separate tree that selectors skip.
  root.querySelectorAll('template').forEach((t) => stripRunnable(t.content));
  for (const el of root.querySelectorAll('*')) {
    for (const { name, value } of [...el.attributes]) {
      if (name.toLowerCase().startsWith('on') || isJavascriptUrl(value)) el.removeAttribute(name);
    }
  }
}

export function removeRunnableContent(html) {
  const template = parseInert(html);
  stripRunnable(template.content);
  return template.innerHTML;
}

function isColourDeclaration(piece) {
  const text = piece.trim().toLowerCase();
  return DROPPED_STYLE_PREFIXES.some((p) => text.startsWith(p)) || DROPPED_STYLE_FRAGMENTS.some((f) => text.includes(f));
}

function cleanStyle(el) {
  if (!el.hasAttribute('style')) return;
  const kept = el.getAttribute('style').split(';').filter((piece) => !isColourDeclaration(piece)).join(';');
  if (kept.trim() === '') el.removeAttribute('style');
  else el.setAttribute('style', kept);
}

function cleanClass(el) {
  if (!el.hasAttribute('class')) return;
  const kept = el.getAttribute('class').split(' ')
    .filter((name) => !DROPPED_CLASS_FRAGMENTS.some((f) => name.toLowerCase().includes(f)));
  if (kept.length === 0) el.removeAttribute('class');
  else el.setAttribute('class', kept.join(' '));
}

export function removeColorStyles(html) {
  const template = parseInert(html);
  stripRunnable(template.content);
  for (const el of template.content.querySelectorAll('*')) {
    cleanStyle(el);
    COLOR_ATTRIBUTES.forEach((name) => el.removeAttribute(name));
    cleanClass(el);
  }
  return template.innerHTML;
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

export function plainTextToNoteBody(text) {
  const lines = (text || '').replace(/\r\n/g, '\n').replace(/\r/g, '\n').split('\n');
  return lines.map((line) => (line === '' ? EMPTY_BODY : `<p>${escapeHtml(line)}</p>`)).join('');
}

// A value the page can take for a note: an object naming a title or a body.
export function isNoteShaped(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && ('content' in value || 'title' in value);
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

const BLOCK_TAGS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'DIV', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'PRE', 'TABLE']);
const LINE_TAGS = new Set([...BLOCK_TAGS, 'TR', 'DD', 'DT', 'HR', 'SECTION', 'ARTICLE', 'HEADER', 'FOOTER', 'FIGURE']);

export function isBlockElement(node) {
  return node?.nodeType === Node.ELEMENT_NODE && BLOCK_TAGS.has(node.tagName);
}

function startsOwnLine(node) {
  return node?.nodeType === Node.ELEMENT_NODE && LINE_TAGS.has(node.tagName);
}

// Markup indentation between blocks is not text the user wrote.
function isLayoutWhiteSpace(node) {
  return /^\s*$/.test(node.data) && /[\n\r]/.test(node.data)
    && (startsOwnLine(node.previousSibling) || startsOwnLine(node.nextSibling));
}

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

// A note body as plain text: one line per paragraph, joined by `lineEnding`.
export function noteBodyToPlainText(html, lineEnding = '\n') {
  const lines = collectLines(parseInert(html).content);
  return (lines.length ? lines : ['']).join(lineEnding);
}
