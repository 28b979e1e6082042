// Block-level reshaping for the formatting commands: headings, lists and
// quotations turned back into paragraphs, alignment cleared, quotations split.
import { closesParagraph, isBlockElement } from './utils.js';
import { createElement, createFragment } from './pageDocument.js';

export function hasVisibleText(text) {
  return typeof text === 'string' && text.trim() !== '';
}

const HEADING_TAG = /^H[1-6]$/;
const ALIGNMENT_PROPERTIES = ['text-align', 'justify-content', 'margin-left', 'margin-right', 'float'];

// Moves the element's children into a new paragraph (the body's own nodes
// are never serialised and parsed again); children that are blocks stay
// blocks beside it, since a paragraph holding blocks falls apart on reload.
export function paragraphOf(el) {
  const children = [...el.childNodes];
  if (children.some(closesParagraph)) return regroupIntoBlocks(children).fragment;
  const p = createElement('p');
  p.append(...children);
  return p;
}

function lineBreak() {
  return createElement('br');
}

function isList(node) {
  return node.nodeType === Node.ELEMENT_NODE && (node.tagName === 'UL' || node.tagName === 'OL');
}

// Moves the nodes into a fragment of blocks: blocks as they are, each run of
// inline nodes wrapped in a new paragraph.
export function regroupIntoBlocks(nodes) {
  const fragment = createFragment();
  let open = null;
  let lastBlock = null;
  for (const node of nodes) {
    if (closesParagraph(node)) {
      open = null;
      fragment.append(node);
      lastBlock = node;
    } else {
      if (!open) {
        open = createElement('p');
        fragment.append(open);
        lastBlock = open;
      }
      open.append(node);
    }
  }
  return { fragment, lastBlock };
}

// One paragraph per item at any depth, each with only the item's own
// content: a nested list's items are not repeated inside their parent's.
function listAsParagraphs(list) {
  const fragment = createFragment();
  for (const item of [...list.querySelectorAll('li')]) {
    fragment.append(regroupIntoBlocks([...item.childNodes].filter((n) => !isList(n))).fragment);
  }
  return fragment;
}

// A block's markup may itself hold blocks; putting those inside a new <p>
// would nest paragraphs, which the next load of the note would tear apart.
export function resetBlock(el) {
  if (HEADING_TAG.test(el.tagName) || el.tagName === 'LI') el.replaceWith(paragraphOf(el));
  else if (el.tagName === 'BLOCKQUOTE') el.replaceWith(regroupIntoBlocks([...el.childNodes]).fragment);
  else if (isList(el)) el.replaceWith(listAsParagraphs(el));
}

export function clearAlignment(el) {
  ALIGNMENT_PROPERTIES.forEach((name) => el.style.removeProperty(name));
  if (el.getAttribute('style') === '') el.removeAttribute('style');
  el.removeAttribute('align');
}

export function enclosingQuote(node, body) {
  for (let n = node; n && n !== body; n = n.parentNode) {
    if (n.nodeType === Node.ELEMENT_NODE && n.tagName === 'BLOCKQUOTE') return n;
  }
  return null;
}

function hasContentOrBreak(node) {
  return hasVisibleText(node.textContent) || Boolean(node.querySelector('img,table,br'));
}

// Text or something drawn besides text; a lone line break does not count.
export function hasVisibleContent(node) {
  return hasVisibleText(node.textContent) || Boolean(node.querySelector('img,table,hr,ul,ol'));
}

// Puts what was cut from a quotation right after it; returns the block that
// takes the caret.
export function placeTailAfter(quote, fragment) {
  const first = fragment.firstChild;
  if (isBlockElement(first)) {
    quote.after(fragment);
    // A split at the very end leaves an empty copy with no height to type in.
    if (!hasContentOrBreak(first)) first.replaceChildren(lineBreak());
    return first;
  }
  const p = createElement('p');
  if (hasContentOrBreak(fragment)) p.append(fragment);
  else p.append(lineBreak());
  quote.after(p);
  return p;
}

export function blockTag(value) {
  return /^<.+>$/.test(value) ? value : `<${value.toLowerCase()}>`;
}

// The engine builds a list from a paragraph inside that paragraph. A list
// inside a <p> is not valid markup and falls apart when the note is loaded
// again, so the list is lifted out; the caret stays where it was.
export function liftListsOutOfParagraphs(body) {
  const selection = window.getSelection();
  const range = selection.rangeCount ? selection.getRangeAt(0).cloneRange() : null;
  const caret = range && [range.startContainer, range.startOffset, range.endContainer, range.endOffset];
  for (const list of body.querySelectorAll('p > ul, p > ol')) {
    const paragraph = list.parentNode;
    const rest = paragraph.cloneNode(false);
    while (list.nextSibling) rest.append(list.nextSibling);
    paragraph.after(list, rest);
    [paragraph, rest].filter((part) => !hasContentOrBreak(part)).forEach((part) => part.remove());
  }
  if (caret?.every((part) => part !== null)) selection.setBaseAndExtent(...caret);
}
