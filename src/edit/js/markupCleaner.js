// Markup from a note file, the clipboard or a drop is hostile: the page holds
// the bridge to the user's files. It is parsed once, where nothing runs or
// loads, cleaned as nodes, and those very nodes go into a body. A cleaned
// tree is never turned back into a string and parsed again: markup that
// mixes HTML with SVG or MathML can parse into a different tree the second
// time, and what was inert text in the cleaned tree would come back as a
// live element with a handler.

// Elements removed with everything inside them. Besides scripts, embedded
// documents and plug-ins: meta and base, which can steer the page elsewhere;
// style and link, with which a note would restyle the page or load from the
// network; noscript, whose content is markup here but raw text in a live
// page; SVG animation, which can set a link's address after cleaning.
const REMOVED_ELEMENTS = new Set([
  'script', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'fencedframe',
  'meta', 'base', 'noscript', 'style', 'link',
  'animate', 'set', 'animatemotion', 'animatetransform', 'discard', 'handler', 'listener',
]);

const DROPPED_STYLE_PREFIXES = ['background', 'color', 'bgcolor', 'opacity', 'filter', 'box-shadow', 'text-shadow', 'border'];
const DROPPED_STYLE_FRAGMENTS = ['rgba', 'rgb(', 'hsl', '#'];
const COLOR_ATTRIBUTES = ['color', 'bgcolor', 'background'];
const DROPPED_CLASS_FRAGMENTS = [
  'bg-', 'background', 'color', 'dark', 'light', 'black', 'white', 'theme', 'text-', 'fill-', 'shadow', 'border',
];

// A template's content belongs to a document without a browsing context:
// nothing parsed into it runs, loads or fires while we work on it.
export function parseInert(html) {
  const template = document.createElement('template');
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
  const name = el.localName;
  return REMOVED_ELEMENTS.has(el.namespaceURI === HTML_NAMESPACE ? name : name.toLowerCase());
}

// A picture's address runs to megabytes, and reading it into script copies
// it: the engine's own selector matching tells, without a copy, that it
// opens with a data: address, which no script address does.
const OPENS_WITH_DATA = new Map([['src', '[src^="data:" i]'], ['href', '[href^="data:" i]']]);

function opensWithData(el, attr) {
  const selector = attr.namespaceURI === null ? OPENS_WITH_DATA.get(attr.localName) : undefined;
  return selector !== undefined && el.matches(selector);
}

function stripAttributes(el) {
  for (const attr of [...el.attributes]) {
    if (attr.name.toLowerCase().startsWith('on') || (!opensWithData(el, attr) && isJavascriptUrl(attr.value))) {
      el.removeAttributeNode(attr);
    }
  }
}

// Removes runnable content from a tree, in place. A template's content is a
// separate tree that selectors skip, so it is cleaned on its own.
export function stripRunnable(root) {
  for (const el of root.querySelectorAll('*')) {
    if (isRemoved(el)) el.remove();
    else if (el.hasAttributes()) stripAttributes(el);
    if (el.localName === 'template' && el.content) stripRunnable(el.content);
  }
  return root;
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

// Takes away what would make a pasted note wear the colours, borders and
// theme classes of the page it came from.
export function stripColours(root) {
  for (const el of root.querySelectorAll('*')) {
    cleanStyle(el);
    COLOR_ATTRIBUTES.forEach((name) => el.removeAttribute(name));
    cleanClass(el);
  }
  return root;
}

// A note's body as nodes ready to go into its body element.
export function noteBodyNodes(html) {
  return stripRunnable(parseInert(html).content);
}

// Pasted or dropped markup as nodes ready to go in at the caret.
export function pastedNodes(html) {
  return stripColours(stripRunnable(parseInert(html).content));
}
