// Element's own members, for reading markup that has not been cleaned yet. A
// form's controls become properties of the form over Element's own: in a
// note, <input name="attributes"> hands whoever asks form.attributes an
// input, and <input name="remove"> takes form.remove(). What reads such a
// tree goes through these instead.
function descriptor(proto, name) {
  for (let at = proto; at; at = Object.getPrototypeOf(at)) {
    const found = Object.getOwnPropertyDescriptor(at, name);
    if (found) return found;
  }
  throw new Error(`no member ${name}`);
}

function reader(proto, name) {
  const { get } = descriptor(proto, name);
  return (el) => Reflect.apply(get, el, []);
}

function caller(proto, name) {
  const { value } = descriptor(proto, name);
  return (el, ...args) => Reflect.apply(value, el, args);
}

export const localNameOf = reader(Element.prototype, 'localName');
export const namespaceOf = reader(Element.prototype, 'namespaceURI');
export const attributesOf = reader(Element.prototype, 'attributes');
export const templateContentOf = reader(HTMLTemplateElement.prototype, 'content');
export const hasAttributes = caller(Element.prototype, 'hasAttributes');
export const hasAttribute = caller(Element.prototype, 'hasAttribute');
export const getAttribute = caller(Element.prototype, 'getAttribute');
export const setAttribute = caller(Element.prototype, 'setAttribute');
export const removeAttribute = caller(Element.prototype, 'removeAttribute');
export const removeAttributeNode = caller(Element.prototype, 'removeAttributeNode');
export const matches = caller(Element.prototype, 'matches');
export const removeElement = caller(Element.prototype, 'remove');
