// What a paste keeps of the page it came from: its structure (bold, italic,
// underline, headings, lists, quotations, alignment, links, pictures, line
// breaks) and nothing of its look. Browsers and office programs put their
// computed fonts, sizes, spacing and white-space rules inline on the copied
// markup, and the engine adds spans of its own; left in, they made the
// pasted paragraphs, and the ones typed after them, look like another page.
// Works on a tree that stripRunnable has already cleaned.
import {
  attributesOf, getAttribute, hasAttribute, localNameOf, removeAttribute, removeAttributeNode, removeElement, setAttribute,
} from './elementMembers.js';
import { isBlockElement } from './utils.js';
import { TAB_CLASS, TAB_STYLE } from './markupText.js';

// Declarations that carry structure rather than look: a block's
// alignment, the weight, slant and lines of text. Everything else goes:
// font families and sizes, letter and word spacing, line heights, margins,
// paddings, white-space rules, display and the engines' own properties.
// A heading pasted from a page with light headings (weight 400, a plain
// value) is a heading like the note's own.
const BLOCK_PROPERTIES = new Set(['text-align']);
const TEXT_PROPERTIES = new Set(['font-weight', 'font-style', 'text-decoration', 'text-decoration-line']);
// Values that only restate the default; copies put them on every span. On
// the elements whose own look they undo, they are kept: a word processor
// wraps a whole copy in <b style="font-weight:normal">.
const PLAIN_VALUES = {
  'font-weight': /^(normal|400)$/i,
  'font-style': /^normal$/i,
  'text-decoration': /^none\b/i,
  'text-decoration-line': /^none$/i,
  'text-align': /^start$/i,
};
const UNDONE_BY_PLAIN = {
  'font-weight': new Set(['b', 'strong']),
  'font-style': new Set(['i', 'em', 'cite', 'var']),
  'text-decoration': new Set(['u', 'ins']),
  'text-decoration-line': new Set(['u', 'ins']),
  'text-align': new Set(),
};

// Attributes that are a copied page's look, not its content.
const LOOK_ATTRIBUTES = ['class', 'face', 'size', 'lang', 'width', 'height', 'border', 'cellpadding', 'cellspacing', 'valign'];
// The classes the page's own markup uses and a paste may bring back.
const KEPT_CLASSES = new Set(['rounded-image', TAB_CLASS]);
// A picture's own size is content; other elements' sizes are look.
const SIZED_ELEMENTS = new Set(['img']);

// Head elements the parser keeps in a fragment, with text that is not the
// copied content.
const DROPPED_ELEMENTS = new Set(['title', 'xml']);

// Elements that are only a wrapper once their look is gone.
const UNWRAPPED_WHEN_BARE = new Set(['span', 'font']);

// A typed tab: a span of tabs that keeps them from collapsing (Chromium
// writes it bare, WebKit with a class by which it knows it). The one
// white-space rule a paste keeps, since a tab is content; it comes out in
// WebKit's form, which both engines edit well.
function isTabSpan(el) {
  return localNameOf(el) === 'span' && /^\t+$/.test(el.textContent)
    && /white-space\s*:\s*pre\b/i.test(getAttribute(el, 'style') ?? '');
}

function declarationsOf(style) {
  return style.split(';').map((piece) => {
    const colon = piece.indexOf(':');
    return colon < 0 ? null : [piece.slice(0, colon).trim().toLowerCase(), piece.slice(colon + 1).trim()];
  }).filter((d) => d && d[0] !== '' && d[1] !== '');
}

function keeps(el, [name, value]) {
  if (!TEXT_PROPERTIES.has(name) && !(BLOCK_PROPERTIES.has(name) && isBlockElement(el))) return false;
  return !PLAIN_VALUES[name].test(value) || UNDONE_BY_PLAIN[name].has(localNameOf(el));
}

function keepStructuralStyle(el) {
  if (!hasAttribute(el, 'style')) return;
  if (isTabSpan(el)) {
    // Written in the order WebKit writes it, so that markup compares equal.
    removeAttribute(el, 'style');
    setAttribute(el, 'class', TAB_CLASS);
    setAttribute(el, 'style', TAB_STYLE);
    return;
  }
  const kept = declarationsOf(getAttribute(el, 'style')).filter((declaration) => keeps(el, declaration));
  if (kept.length === 0) removeAttribute(el, 'style');
  else setAttribute(el, 'style', kept.map(([name, value]) => `${name}: ${value};`).join(' '));
}

function keepOwnClasses(el) {
  if (!hasAttribute(el, 'class')) return;
  const kept = getAttribute(el, 'class').split(/\s+/).filter((name) => KEPT_CLASSES.has(name));
  if (kept.length === 0) removeAttribute(el, 'class');
  else setAttribute(el, 'class', kept.join(' '));
}

function dropLookAttributes(el) {
  const sized = SIZED_ELEMENTS.has(localNameOf(el));
  for (const attr of [...attributesOf(el)]) {
    const name = attr.name.toLowerCase();
    if (name === 'class' || (sized && (name === 'width' || name === 'height'))) continue;
    // Office programs' own attributes (o:, v:, w:) and data of the source page.
    if (LOOK_ATTRIBUTES.includes(name) || name.includes(':') || name.startsWith('data-')) removeAttributeNode(el, attr);
  }
  keepOwnClasses(el);
}

function unwrap(el) {
  el.replaceWith(...el.childNodes);
}

// An element of an office program's namespace (<o:p>, <w:sdt>) is only a
// wrapper the HTML parser does not know.
function isForeignWrapper(el) {
  return localNameOf(el).includes(':');
}

function cleanElement(el) {
  const name = localNameOf(el);
  if (DROPPED_ELEMENTS.has(name)) {
    removeElement(el);
    return;
  }
  const classes = (getAttribute(el, 'class') ?? '').split(/\s+/);
  // What the engine adds around a copy: a line break standing for the end
  // of the copied block, and spans that keep a run of spaces from
  // collapsing (their text stays).
  if (name === 'br' && classes.includes('Apple-interchange-newline')) {
    removeElement(el);
    return;
  }
  if (name === 'span' && classes.includes('Apple-converted-space')) {
    unwrap(el);
    return;
  }
  keepStructuralStyle(el);
  dropLookAttributes(el);
  if (isForeignWrapper(el) || (UNWRAPPED_WHEN_BARE.has(name) && attributesOf(el).length === 0)) unwrap(el);
}

const LAYOUT_WHITE_SPACE = /^[ \t\n\r\f]*$/;

// Source indentation between blocks would become paragraphs of spaces once
// the loose nodes around blocks are wrapped.
function dropLayoutWhiteSpace(parent) {
  for (const node of [...parent.childNodes]) {
    if (node.nodeType === Node.COMMENT_NODE) {
      node.remove();
    } else if (node.nodeType === Node.TEXT_NODE) {
      const beside = [node.previousSibling, node.nextSibling];
      const atEdge = beside.some((n) => n === null);
      if (LAYOUT_WHITE_SPACE.test(node.data) && (beside.some(isBlockElement) || (atEdge && !isPhrasingParent(parent)))) node.remove();
    }
  }
}

function isPhrasingParent(parent) {
  return parent.nodeType === Node.ELEMENT_NODE && !isBlockElement(parent);
}

function dropComments(root) {
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_COMMENT);
  const comments = [];
  for (let n = walker.nextNode(); n; n = walker.nextNode()) comments.push(n);
  comments.forEach((c) => c.remove());
}

// Cleans the pasted tree in place and returns it.
export function keepStructure(root) {
  dropComments(root);
  for (const el of [...root.querySelectorAll('*')]) {
    // An element inside one already removed needs nothing more.
    if (root.contains(el)) cleanElement(el);
  }
  dropLayoutWhiteSpace(root);
  for (const el of [...root.querySelectorAll('*')]) {
    if (isBlockElement(el) || el.localName === 'blockquote') dropLayoutWhiteSpace(el);
  }
  return root;
}
