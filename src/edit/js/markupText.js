// One node's markup as the engine writes a body's out: a body's markup is
// its children's, one after another, whatever their neighbours.

// A run of tabs is kept in the span WebKit types a tab in, which keeps it
// from collapsing into a space; WebKit knows the span by its class and
// types what follows outside it.
export const TAB_CLASS = 'Apple-tab-span';
export const TAB_STYLE = 'white-space:pre';

const TEXT_ESCAPES = { '&': '&amp;', '\u00a0': '&nbsp;', '<': '&lt;', '>': '&gt;' };

export function escapeText(text) {
  return text.replace(/[&\u00a0<>]/g, (c) => TEXT_ESCAPES[c]);
}

export function serializeNode(node) {
  switch (node.nodeType) {
    case Node.ELEMENT_NODE:
      return node.outerHTML;
    case Node.TEXT_NODE:
      return escapeText(node.data);
    case Node.COMMENT_NODE:
      return `<!--${node.data}-->`;
    default:
      return '';
  }
}
