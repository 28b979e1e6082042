// Markup from a note file, the clipboard or a drop is hostile: the page holds
// the bridge to the user's files. It is parsed once, where nothing runs or
// loads, cleaned as nodes, and those very nodes go into a body. A cleaned
// tree is never turned back into a string and parsed again: markup that
// mixes HTML with SVG or MathML can parse into a different tree the second
// time, and what was inert text in the cleaned tree would come back as a
// live element with a handler.
import { createElement } from './pageDocument.js';
import { keepStructure } from './pastedStructure.js';
import {
  attributesOf, getAttribute, hasAttribute, hasAttributes, localNameOf, matches, namespaceOf, removeAttribute,
  removeAttributeNode, removeElement, setAttribute, templateContentOf,
} from './elementMembers.js';

// Elements removed with everything inside them. Besides scripts, embedded
// documents and plug-ins: meta and base, which can steer the page elsewhere;
// style and link, with which a note would restyle the page or load from the
// network; noscript, whose content is markup here but raw text in a live
// page; SVG animation, which can set a link's address after cleaning.
const REMOVED_ELEMENTS = new Set([
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'fencedframe',
  'meta', 'base', 'noscript', 'style', 'link',
  'animate', 'set', 'animatemotion', 'animatetransform', 'discard', 'handler', 'listener',
  // SVG filters: three filtered rectangles cost the engine seconds a frame.
  'filter', 'feblend', 'fecolormatrix', 'fecomponenttransfer', 'fecomposite', 'feconvolvematrix',
  'fediffuselighting', 'fedisplacementmap', 'fedistantlight', 'fedropshadow', 'feflood', 'fefunca', 'fefuncb',
  'fefuncg', 'fefuncr', 'fegaussianblur', 'feimage', 'femerge', 'femergenode', 'femorphology', 'feoffset',
  'fepointlight', 'fespecularlighting', 'fespotlight', 'fetile', 'feturbulence',
]);

// Attributes that let a note steer the page rather than hold text. A name or
// an id on an element in the document becomes a property of document or
// window, or of a form, that shadows the page's own (an <img
// name="getElementById"> replaces document.getElementById). Notes never
// needed ids, and theirs could also collide with the page's own element ids:
// every id goes, not only those that shadow something today. The rest
// change how the note is edited, focused or layered above the page; filter
// and backdrop-filter cost the engine seconds a frame.
const STEERING_ATTRIBUTES = [
  'id', 'name', 'contenteditable', 'autofocus', 'tabindex', 'accesskey', 'popover', 'popovertarget',
  'popovertargetaction', 'inert', 'form', 'filter',
];
const COSTLY_STYLE_PREFIXES = ['filter', 'backdrop-filter', '-webkit-backdrop-filter', '-webkit-filter'];

const DROPPED_STYLE_PREFIXES = ['background', 'color', 'bgcolor', 'opacity', 'filter', 'box-shadow', 'text-shadow', 'border'];
const DROPPED_STYLE_FRAGMENTS = ['rgba', 'rgb(', 'hsl', '#'];
const COLOR_ATTRIBUTES = ['color', 'bgcolor', 'background'];
const DROPPED_CLASS_FRAGMENTS = [
  'bg-', 'background', 'color', 'dark', 'light', 'black', 'white', 'theme', 'text-', 'fill-', 'shadow', 'border',
];

// A template's content belongs to a document without a browsing context:
// nothing parsed into it runs, loads or fires while we work on it.
export function parseInert(html) {
  const template = createElement('template');
  template.innerHTML = html;
  return template;
}

const JAVASCRIPT_SCHEME = 'javascript:';
const HTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';

// Mirrors what the URL parser ignores before it reads a scheme: control
// characters and spaces at the front, tab and line breaks anywhere. Reads
// only as far as a scheme can reach: a picture's value runs to megabytes.
function isJavascriptUrl(value) {
  let i = 0;
  while (i < value.length && value.charCodeAt(i) <= 0x20) i += 1;
  let matched = 0;
  for (; i < value.length && matched < JAVASCRIPT_SCHEME.length; i += 1) {
    const ch = value[i];
    if (ch === '\t' || ch === '\n' || ch === '\r') continue;
    if (ch.toLowerCase() !== JAVASCRIPT_SCHEME[matched]) return false;
    matched += 1;
  }
  return matched === JAVASCRIPT_SCHEME.length;
}

// The HTML parser gives HTML elements lower-case names; SVG and MathML
// keep their own case (animateMotion).
function isRemoved(el) {
  const name = localNameOf(el);
  return REMOVED_ELEMENTS.has(namespaceOf(el) === HTML_NAMESPACE ? name : name.toLowerCase());
}

// A picture's address runs to megabytes, and reading it into script copies
// it: the engine's own selector matching tells, without a copy, that it
// opens with a data: address, which no script address does.
const OPENS_WITH_DATA = new Map([['src', '[src^="data:" i]'], ['href', '[href^="data:" i]']]);

function opensWithData(el, attr) {
  const selector = attr.namespaceURI === null ? OPENS_WITH_DATA.get(attr.localName) : undefined;
  return selector !== undefined && matches(el, selector);
}

function isSteering(attr) {
  return attr.namespaceURI === null && STEERING_ATTRIBUTES.includes(attr.localName.toLowerCase());
}

function stripAttributes(el) {
  for (const attr of [...attributesOf(el)]) {
    const name = attr.name.toLowerCase();
    if (name.startsWith('on') || isSteering(attr) || (!opensWithData(el, attr) && isJavascriptUrl(attr.value))) {
      removeAttributeNode(el, attr);
    }
  }
  if (hasAttribute(el, 'style')) keepStyle(el, (piece) => !COSTLY_STYLE_PREFIXES.some((p) => startsWithProperty(piece, p)));
}

// Removes runnable content from a tree, in place. A template's content is a
// separate tree that selectors skip, so it is cleaned on its own.
export function stripRunnable(root) {
  for (const el of root.querySelectorAll('*')) {
    if (isRemoved(el)) removeElement(el);
    else if (hasAttributes(el)) stripAttributes(el);
    if (el instanceof HTMLTemplateElement) stripRunnable(templateContentOf(el));
  }
  return root;
}

function startsWithProperty(piece, prefix) {
  return piece.trim().toLowerCase().startsWith(prefix);
}

function isColourDeclaration(piece) {
  const text = piece.trim().toLowerCase();
  return DROPPED_STYLE_PREFIXES.some((p) => text.startsWith(p)) || DROPPED_STYLE_FRAGMENTS.some((f) => text.includes(f));
}

// Keeps the style declarations `keep` accepts; rewrites the attribute only
// when one goes, so that untouched markup stays byte for byte.
function keepStyle(el, keep) {
  const pieces = getAttribute(el, 'style').split(';');
  const kept = pieces.filter(keep);
  if (kept.length === pieces.length) return;
  if (kept.join('').trim() === '') removeAttribute(el, 'style');
  else setAttribute(el, 'style', kept.join(';'));
}

function cleanStyle(el) {
  if (hasAttribute(el, 'style')) keepStyle(el, (piece) => !isColourDeclaration(piece));
}

function cleanClass(el) {
  if (!hasAttribute(el, 'class')) return;
  const kept = getAttribute(el, 'class').split(' ')
    .filter((name) => !DROPPED_CLASS_FRAGMENTS.some((f) => name.toLowerCase().includes(f)));
  if (kept.length === 0) removeAttribute(el, 'class');
  else setAttribute(el, 'class', kept.join(' '));
}

// Takes away what would make a pasted note wear the colours, borders and
// theme classes of the page it came from.
export function stripColours(root) {
  for (const el of root.querySelectorAll('*')) {
    cleanStyle(el);
    COLOR_ATTRIBUTES.forEach((name) => removeAttribute(el, name));
    cleanClass(el);
  }
  return root;
}

// A note's body as nodes ready to go into its body element.
export function noteBodyNodes(html) {
  return stripRunnable(parseInert(html).content);
}

// Pasted or dropped markup as nodes ready to go in at the caret: its
// structure without the look of the page it came from.
export function pastedNodes(html) {
  return keepStructure(stripColours(stripRunnable(parseInert(html).content)));
}
