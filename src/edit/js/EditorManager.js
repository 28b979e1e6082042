// Owns the tabs: their headers, panes, title fields and rich-text bodies.
import { EMPTY_BODY, htmlToFragment, removeColorStyles, removeRunnableContent } from './utils.js';

const DEFAULT_TAB_LABEL = '新しいタブ';
const LOCKED_BODY_ATTRIBUTES = { spellcheck: 'false', autocorrect: 'off', autocomplete: 'off' };
const ID_ALPHABET = '0123456789abcdefghijklmnopqrstuvwxyz';

function makeTabId() {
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

function buildHeader(tabId) {
  return element('div', { className: 'tab-item active', attrs: { 'data-tab-id': tabId } }, [
    element('span', { className: 'tab-title', text: DEFAULT_TAB_LABEL }),
    element('button', { className: 'tab-close', text: '\u00d7', attrs: { 'data-tab-id': tabId } }),
  ]);
}

function buildPane(tabId) {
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

function countCharacters(body) {
  return body.innerText.replace(/\n/g, '').length;
}

function isBodyEmpty(body) {
  return body.innerText.trim() === '' && !body.querySelector('img,table,blockquote,ul,ol');
}

function fireSyntheticInput(body) {
  body.dispatchEvent(new Event('input', { bubbles: true }));
}

function selectOnly(range) {
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
}

function rangeAtEndOf(el) {
  const range = document.createRange();
  range.selectNodeContents(el);
  range.collapse(false);
  return range;
}

// Replaces the range's contents with the markup and leaves the caret after it.
function insertMarkupAt(range, html) {
  range.deleteContents();
  const fragment = htmlToFragment(html);
  const last = fragment.lastChild;
  range.insertNode(fragment);
  if (last) range.setStartAfter(last);
  range.collapse(false);
  selectOnly(range);
}

function caretRangeAt(x, y) {
  if (document.caretRangeFromPoint) return document.caretRangeFromPoint(x, y);
  const position = document.caretPositionFromPoint?.(x, y);
  if (!position) return null;
  const range = document.createRange();
  range.setStart(position.offsetNode, position.offset);
  return range;
}

function hasVisibleText(text) {
  return typeof text === 'string' && text.trim() !== '';
}

export class EditorManager {
  constructor(app) {
    this.app = app ?? null;
    this.currentTabId = null;
  }

  // ---- Lookups ----

  _header(tabId) {
    return [...document.querySelectorAll('.tab-item')].find((el) => el.dataset.tabId === tabId) ?? null;
  }

  _activeTabId() {
    return this.currentTabId || document.querySelector('.tab-item.active')?.dataset.tabId || null;
  }

  getActiveEditor() {
    const header = document.querySelector('.tab-item.active');
    if (!header) return null;
    return document.getElementById(`contentEditable-${header.dataset.tabId}`);
  }

  // ---- Tabs ----

  createNewTab() {
    const tabId = makeTabId();
    const tabBar = document.getElementById('tabBar');
    if (!tabBar) {
      console.error('tabBar が見つかりません');
      return null;
    }
    document.querySelectorAll('.tab-item').forEach((el) => el.classList.remove('active'));
    const header = buildHeader(tabId);
    const newTabButton = tabBar.querySelector('.tab-new-btn');
    if (newTabButton) newTabButton.before(header);
    else tabBar.append(header);
    document.querySelectorAll('.tab-content').forEach((el) => el.classList.remove('active'));
    const editorContent = document.querySelector('.editor-content');
    if (!editorContent) {
      console.error('editor-content が見つかりません');
      return null;
    }
    editorContent.append(buildPane(tabId));
    this.setupTabEditorEvents(tabId);
    header.addEventListener('click', (event) => {
      if (!event.target.classList.contains('tab-close')) this.switchTab(tabId);
    });
    header.querySelector('.tab-close').addEventListener('click', (event) => {
      event.stopPropagation();
      this.closeTab(tabId);
    });
    if (this.app) {
      this.app.tabCache.set(tabId, { title: '', content: EMPTY_BODY, filePath: null, lastEdited: new Date().toLocaleString() });
      this.app.currentTabId = tabId;
      this.app.saveTabCacheToStorage();
      this.app.updateLastSavedSnapshot(tabId);
    }
    this.currentTabId = tabId;
    this.updateCharCount();
    return tabId;
  }

  // Switching records nothing as saved: a tab's edits stay unsaved until it
  // is really saved, however often the user moves between tabs.
  switchTab(tabId) {
    document.querySelectorAll('.tab-item, .tab-content').forEach((el) => el.classList.remove('active'));
    this._header(tabId)?.classList.add('active');
    document.getElementById(`tabContent-${tabId}`)?.classList.add('active');
    this.currentTabId = tabId;
    if (this.app) this.app.currentTabId = tabId;
    this.updateCharCount();
  }

  closeTab(tabId) {
    if (document.querySelectorAll('.tab-item').length <= 1) {
      this._clearTab(tabId);
      return;
    }
    const header = this._header(tabId);
    const wasActive = Boolean(header?.classList.contains('active'));
    header?.remove();
    document.getElementById(`tabContent-${tabId}`)?.remove();
    if (this.app) {
      this.app.tabCache.delete(tabId);
      this.app.saveTabCacheToStorage();
    }
    if (wasActive) {
      const first = document.querySelector('.tab-item');
      if (first) this.switchTab(first.dataset.tabId);
    }
  }

  // The page never runs out of tabs: the last one is emptied and unlinked
  // from its file instead. Its snapshot stays, so the loss still counts as
  // an unsaved change.
  _clearTab(tabId) {
    const body = document.getElementById(`contentEditable-${tabId}`);
    const title = document.getElementById(`titleInput-${tabId}`);
    if (body) body.innerHTML = EMPTY_BODY;
    if (title) title.value = '';
    this.updateTabTitle(tabId, '');
    if (this.app) {
      this.app.tabCache.set(tabId, { title: '', content: EMPTY_BODY, filePath: null, lastEdited: new Date().toLocaleString() });
      this.app.saveTabCacheToStorage();
    }
    this.updateCharCount();
  }

  updateTabTitle(tabId, title) {
    const label = this._header(tabId)?.querySelector('.tab-title');
    if (label) label.textContent = hasVisibleText(title) ? title : DEFAULT_TAB_LABEL;
  }

  updateCharCount() {
    const body = this.getActiveEditor();
    if (!body) return undefined;
    const tabId = document.querySelector('.tab-item.active')?.dataset.tabId || this.currentTabId;
    const count = countCharacters(body);
    const counter = document.getElementById(`charCounter-${tabId}`);
    if (counter) counter.textContent = `${count} 文字`;
    body.classList.toggle('empty', isBodyEmpty(body));
    return count;
  }

  // ---- Tab data ----

  getTabData(tabId) {
    const title = document.getElementById(`titleInput-${tabId}`);
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (!title || !body) return null;
    return { title: title.value, content: body.innerHTML || EMPTY_BODY };
  }

  setTabData(tabId, data) {
    const title = document.getElementById(`titleInput-${tabId}`);
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (!title || !body) return;
    title.value = data.title ?? '';
    body.innerHTML = (data.content && removeRunnableContent(data.content)) || EMPTY_BODY;
    this.updateTabTitle(tabId, data.title ?? '');
    body.classList.toggle('empty', isBodyEmpty(body));
    const counter = document.getElementById(`charCounter-${tabId}`);
    if (counter) counter.textContent = `${countCharacters(body)} 文字`;
    const lastEdited = document.getElementById(`lastEdited-${tabId}`);
    if (lastEdited && typeof data.lastEdited === 'string' && data.lastEdited !== '') {
      lastEdited.textContent = `編集履歴: ${data.lastEdited}`;
    }
  }

  // ---- Caret ----

  moveCaretToEnd(el) {
    el.focus();
    selectOnly(rangeAtEndOf(el));
  }

  insertHtmlAtCaret(html) {
    const body = this.getActiveEditor();
    const selection = window.getSelection();
    if (!body || !selection) return;
    body.focus();
    let range;
    if (selection.rangeCount > 0) {
      range = selection.getRangeAt(0);
    } else {
      range = rangeAtEndOf(body);
      selectOnly(range);
    }
    insertMarkupAt(range, html);
    fireSyntheticInput(body);
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // ---- Listeners ----

  setupTabEditorEvents(tabId) {
    if (!document.getElementById(`titleInput-${tabId}`) || !document.getElementById(`contentEditable-${tabId}`)) return;
    try {
      document.execCommand('defaultParagraphSeparator', false, 'p');
    } catch {
      // Older engines lack the command; Enter then makes their default blocks.
    }
    // Fresh copies shed any listener attached before.
    for (const id of [`titleInput-${tabId}`, `contentEditable-${tabId}`]) {
      const el = document.getElementById(id);
      el.replaceWith(el.cloneNode(true));
    }
    this._listenToTitle(tabId, document.getElementById(`titleInput-${tabId}`));
    this._listenToBody(document.getElementById(`contentEditable-${tabId}`));
  }

  _listenToTitle(tabId, field) {
    field.addEventListener('input', () => {
      this.updateTabTitle(tabId, field.value);
      this.app?.saveCurrentTabToCache();
      this._scheduleAutoSave();
    });
    field.addEventListener('keydown', (event) => {
      // Enter also confirms an input-method conversion; leave that to the IME.
      if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      const body = document.getElementById(`contentEditable-${tabId}`);
      if (body) this.moveCaretToEnd(body);
    });
  }

  _listenToBody(body) {
    body.addEventListener('input', () => {
      const app = this.app;
      if (!app) return;
      app.editorManager.updateCharCount();
      app.saveCurrentTabToCache();
      app.editorManager._scheduleAutoSave();
    });
    body.addEventListener('click', () => {
      if (body.classList.contains('empty')) body.focus();
    });
    this._lockBodyAttributes(body);
    body.addEventListener('paste', (event) => this._onPaste(body, event));
    body.addEventListener('drop', (event) => this._onDrop(event));
    body.addEventListener('dragover', (event) => event.preventDefault());
  }

  // Spelling marks and autocorrection would rewrite notes behind the user's
  // back, whoever switches them on.
  _lockBodyAttributes(body) {
    const observer = new MutationObserver((mutations) => {
      if (!mutations.some((m) => m.attributeName in LOCKED_BODY_ATTRIBUTES)) return;
      for (const [name, value] of Object.entries(LOCKED_BODY_ATTRIBUTES)) {
        if (body.getAttribute(name) !== value) body.setAttribute(name, value);
      }
    });
    observer.observe(body, { attributes: true });
  }

  _onPaste(body, event) {
    event.preventDefault();
    const clipboard = event.clipboardData;
    if (!clipboard) return;
    const html = clipboard.getData('text/html');
    if (hasVisibleText(html)) {
      const selection = window.getSelection();
      if (selection.rangeCount === 0) selectOnly(rangeAtEndOf(body));
      insertMarkupAt(selection.getRangeAt(0), removeColorStyles(html));
    } else {
      const text = clipboard.getData('text/plain');
      if (hasVisibleText(text)) document.execCommand('insertText', false, text);
    }
    fireSyntheticInput(body);
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // Dropped markup goes where it was dropped; dropped text goes to the caret.
  _onDrop(event) {
    event.preventDefault();
    const data = event.dataTransfer;
    if (!data) return;
    const html = data.getData('text/html');
    if (hasVisibleText(html)) {
      const range = caretRangeAt(event.clientX, event.clientY);
      if (!range) return;
      selectOnly(range);
      insertMarkupAt(range, removeColorStyles(html));
    } else {
      const text = data.getData('text/plain');
      if (text === '') return;
      document.execCommand('insertText', false, text);
    }
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // ---- File operations (filled in with saving and opening) ----

  async saveCurrentTab() {}

  async openFile() {}

  _scheduleAutoSave() {}
}
