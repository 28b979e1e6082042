// The elements of one tab: its header in the tab bar and its pane, with a
// title field, the rich-text body and the footer.
import { emptyParagraph } from './utils.js';
import { createElement } from './pageDocument.js';

export const DEFAULT_TAB_LABEL = '新しいタブ';
export const LOCKED_BODY_ATTRIBUTES = { spellcheck: 'false', autocorrect: 'off', autocomplete: 'off' };

// What a body's locked attributes are held to: spelling marks only once the
// user has turned spelling on; correction and completion never.
export function lockedBodyAttributes(spelling) {
  return { ...LOCKED_BODY_ATTRIBUTES, spellcheck: spelling ? 'true' : 'false' };
}
const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

export function makeTabId() {
  let suffix = '';
  for (let i = 0; i < 6; i += 1) suffix += ID_ALPHABET[Math.floor(Math.random() * ID_ALPHABET.length)];
  return `tab-${Date.now()}-${suffix}`;
}

function element(tag, props = {}, children = []) {
  const el = createElement(tag);
  const { className, text, attrs = {}, ...rest } = props;
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  Object.entries(attrs).forEach(([name, value]) => el.setAttribute(name, value));
  Object.assign(el, rest);
  el.append(...children);
  return el;
}

// What a close button is called, for the tab whose label is `label`.
export function closeLabel(label) {
  return `タブを閉じる: ${label}`;
}

// The header is only a frame: its title is the tab of the tab list. The close
// button is a pointer shortcut kept out of the focus order and of the
// accessibility tree (a control inside a tab is not reachable there); the
// keyboard closes the focused tab with Delete instead.
export function buildHeader(tabId) {
  return element('div', { className: 'tab-item active', attrs: { 'data-tab-id': tabId, role: 'presentation' } }, [
    element('span', {
      id: `tabTitle-${tabId}`,
      className: 'tab-title',
      text: DEFAULT_TAB_LABEL,
      attrs: {
        role: 'tab', 'aria-selected': 'true', 'aria-controls': `tabContent-${tabId}`, 'aria-keyshortcuts': 'Delete', tabindex: '0',
      },
    }),
    element('button', {
      className: 'tab-close',
      text: '\u00d7',
      attrs: {
        'data-tab-id': tabId, 'aria-label': closeLabel(DEFAULT_TAB_LABEL), title: closeLabel(DEFAULT_TAB_LABEL),
        'aria-hidden': 'true', tabindex: '-1',
      },
    }),
  ]);
}

export function buildPane(tabId, { spelling = false } = {}) {
  const title = element('input', {
    id: `titleInput-${tabId}`, className: 'title-input', attrs: { type: 'text', placeholder: 'タイトルを入力...', 'aria-label': 'タイトル' },
  });
  const body = element('div', {
    id: `contentEditable-${tabId}`,
    className: 'content-editable',
    attrs: {
      contenteditable: 'true', 'data-placeholder': '内容を入力...', role: 'textbox', 'aria-multiline': 'true', 'aria-label': '内容',
      ...lockedBodyAttributes(spelling),
    },
  });
  body.append(emptyParagraph());
  const footer = element('div', { className: 'editor-footer' }, [
    element('span', { id: `charCounter-${tabId}`, className: 'char-counter', text: '0 文字' }),
    element('span', { id: `lastEdited-${tabId}`, className: 'last-edited', text: '編集履歴: -' }),
  ]);
  return element('div', {
    id: `tabContent-${tabId}`, className: 'tab-content active', attrs: { role: 'tabpanel', 'aria-labelledby': `tabTitle-${tabId}` },
  }, [title, body, footer]);
}
