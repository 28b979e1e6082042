// The page's own way to the document. An element's name or id becomes a
// property of document that shadows the page's own: an <img
// name="getElementById"> in a body replaces document.getElementById for
// every script. The cleaner drops names and ids from notes; besides, the
// page never asks document for a member by name, but calls what Document
// itself defines, taken here before any note is shown.

function member(name) {
  for (let proto = Document.prototype; proto; proto = Object.getPrototypeOf(proto)) {
    const found = Object.getOwnPropertyDescriptor(proto, name);
    if (found) return found;
  }
  return undefined;
}

function method(name) {
  const fn = member(name)?.value;
  return typeof fn === 'function' ? fn.bind(document) : undefined;
}

function reader(name) {
  const get = member(name)?.get;
  return () => get.call(document);
}

export const byId = method('getElementById');
export const query = method('querySelector');
export const queryAll = method('querySelectorAll');
export const createElement = method('createElement');
export const createRange = method('createRange');
export const createFragment = method('createDocumentFragment');
export const createTreeWalker = method('createTreeWalker');
export const importNode = method('importNode');
export const execCommand = method('execCommand');
export const queryCommandState = method('queryCommandState');
export const onDocument = method('addEventListener');
// One engine has one of these, the other the other.
export const caretRangeFromPoint = method('caretRangeFromPoint');
export const caretPositionFromPoint = method('caretPositionFromPoint');

export const activeElement = reader('activeElement');
export const pageBody = reader('body');
export const scrollingElement = reader('scrollingElement');
export const readyState = reader('readyState');
export const implementation = reader('implementation');
export const fontFaces = reader('fonts');
export const rootElement = reader('documentElement');

// Window's own members sit on the window itself, out of reach of names in
// the document; those it inherits from EventTarget do not.
export const onWindow = EventTarget.prototype.addEventListener.bind(window);
