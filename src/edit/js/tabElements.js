// The elements of one tab: its header in the tab bar and its pane, with a
// title field, the rich-text body and the footer.
import { EMPTY_BODY } from './utils.js';

export const DEFAULT_TAB_LABEL = '新しいタブ';
export const LOCKED_BODY_ATTRIBUTES = { spellcheck: 'false', autocorrect: 'off', autocomplete: 'off' };
const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

export function makeTabId() {
  let suffix = '';
  for (let i = 0; i < 6; i += 1) suffix += ID_ALPHABET[Math.floor(Math.random() * ID_ALPHABET.length)];
  return `tab-${Date.now()}-${suffix}`;
}

function element(tag, props = {}, children = []) {
  const el = document.createElement(tag);
  const { className, text, attrs = {}, ...rest } = props;
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  Object.entries(attrs).forEach(([name, value]) => el.setAttribute(name, value));
  Object.assign(el, rest);
  el.append(...children);
  return el;
}

export function buildHeader(tabId) {
  return element('div', { className: 'tab-item active', attrs: { 'data-tab-id': tabId } }, [
    element('span', { className: 'tab-title', text: DEFAULT_TAB_LABEL }),
    element('button', { className: 'tab-close', text: '\u00d7', attrs: { 'data-tab-id': tabId } }),
  ]);
}

export function buildPane(tabId) {
  const title = element('input', {
    id: `titleInput-${tabId}`, className: 'title-input', attrs: { type: 'text', placeholder: 'タイトルを入力...' },
  });
  const body = element('div', {
    id: `contentEditable-${tabId}`,
    className: 'content-editable',
    attrs: { contenteditable: 'true', 'data-placeholder': '内容を入力...', ...LOCKED_BODY_ATTRIBUTES },
  });
  body.innerHTML = EMPTY_BODY;
  const footer = element('div', { className: 'editor-footer' }, [
    element('span', { id: `charCounter-${tabId}`, className: 'char-counter', text: '0 文字' }),
    element('span', { id: `lastEdited-${tabId}`, className: 'last-edited', text: '編集履歴: -' }),
  ]);
  return element('div', { id: `tabContent-${tabId}`, className: 'tab-content active' }, [title, body, footer]);
}
