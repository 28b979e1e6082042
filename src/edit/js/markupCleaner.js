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

// Mirrors what the URL parser ignores before it reads a scheme: tab and line
// breaks anywhere, control characters and spaces at the front.
function isJavascriptUrl(value) {
  // eslint-disable-next-line no-control-regex
  const normalised = value.replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  return normalised.toLowerCase().startsWith('javascript:');
}

function isRemoved(el) {
  return REMOVED_ELEMENTS.has(el.localName.toLowerCase());
}

function stripAttributes(el) {
  for (const { name, value } of [...el.attributes]) {
    if (name.toLowerCase().startsWith('on') || isJavascriptUrl(value)) el.removeAttribute(name);
  }
}

// Removes runnable content from a tree, in place. A template's content is a
// separate tree that selectors skip, so it is cleaned on its own.
export function stripRunnable(root) {
  for (const el of root.querySelectorAll('*')) {
    if (isRemoved(el)) el.remove();
    else stripAttributes(el);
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
