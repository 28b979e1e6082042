// Owns the tabs: their headers, panes, title fields and rich-text bodies.
import {
  EMPTY_BODY, buildNoteRecord, detectLineEnding, noteBodyToPlainText, proposedFileName, toCompactJson, toIndentedJson,
} from './utils.js';
import { noteBodyNodes, pastedNodes } from './markupCleaner.js';
import { DEFAULT_TAB_LABEL, LOCKED_BODY_ATTRIBUTES, buildHeader, buildPane, makeTabId } from './tabElements.js';
import { caretRangeAt, insertNodesAt, rangeAtEndOf, selectOnly } from './selection.js';
import {
  clearAlignment, enclosingQuote, hasVisibleText, paragraphOf, placeTailAfter, regroupIntoBlocks, resetBlock,
} from './blockFormatting.js';

const AUTO_SAVE_DELAY = 1000;
const DOWNLOAD_CLEANUP_DELAY = 100;
const DOWNLOAD_MARKER = 'browser_draft.lkp';
const NOT_WRITTEN = '書き込みが完了しませんでした';

function countCharacters(body) {
  return body.innerText.replace(/\n/g, '').length;
}

function isBodyEmpty(body) {
  return body.innerText.trim() === '' && !body.querySelector('img,table,blockquote,ul,ol');
}

function fireSyntheticInput(body) {
  body.dispatchEvent(new Event('input', { bubbles: true }));
}

function now() {
  return new Date().toLocaleString();
}

function errorText(error) {
  return typeof error?.message === 'string' ? error.message : String(error);
}

export class EditorManager {
  constructor(app) {
    this.app = app ?? null;
    this.currentTabId = null;
    // One pending auto-save per tab, so typing in one tab never delays another's.
    this._autoSaveTimers = new Map();
    this._autoSaveDelay = AUTO_SAVE_DELAY;
    // Tabs opened from plain-text files, by tab id: see _rememberTextFile.
    this._textFiles = new Map();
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
    this._textFiles.delete(tabId);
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
    const nodes = noteBodyNodes(data.content || '');
    // A note whose markup was all hostile opens with an empty paragraph.
    if (nodes.hasChildNodes()) body.replaceChildren(nodes);
    else body.innerHTML = EMPTY_BODY;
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

  // The markup is parsed once and cleaned like a note's; its nodes go in.
  insertHtmlAtCaret(html) {
    this.insertNodesAtCaret(noteBodyNodes(html));
  }

  insertNodesAtCaret(nodes) {
    const body = this.getActiveEditor();
    const selection = window.getSelection();
    if (!body || !selection) return;
    body.focus();
    let range = selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    // A caret left in another tab or in the title field is not where the
    // user means this body's content to go.
    if (!range || !body.contains(range.commonAncestorContainer)) {
      range = rangeAtEndOf(body);
      selectOnly(range);
    }
    insertNodesAt(range, nodes);
    this._reportChange(body);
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
    body.addEventListener('keydown', (event) => this._onQuoteEnter(body, event));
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
      insertNodesAt(selection.getRangeAt(0), pastedNodes(html));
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
      insertNodesAt(range, pastedNodes(html));
    } else {
      const text = data.getData('text/plain');
      if (text === '') return;
      document.execCommand('insertText', false, text);
    }
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // ---- Formatting ----

  toggleBlockquote() {
    const body = this.getActiveEditor();
    if (!body) return;
    body.focus();
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    const touched = [...body.querySelectorAll('blockquote')].filter((bq) =>
      range.intersectsNode(bq) || bq.contains(range.startContainer) || bq.contains(range.endContainer));
    if (touched.length === 0) {
      try {
        document.execCommand('formatBlock', false, '<blockquote>');
      } catch (error) {
        console.error('blockquote error:', error);
      }
      return;
    }
    let lastBlock = null;
    for (const bq of touched) {
      if (!bq.isConnected) continue;
      lastBlock = this._unquoteNode(bq) ?? lastBlock;
    }
    selectOnly(rangeAtEndOf(lastBlock ?? body));
  }

  // Blocks leave the quotation as they are; each run of loose inline
  // content becomes a paragraph of its own.
  _unquoteNode(bq) {
    const parent = bq.parentNode;
    if (!parent) return null;
    const { fragment, lastBlock } = regroupIntoBlocks([...bq.childNodes]);
    parent.replaceChild(fragment, bq);
    return lastBlock;
  }

  // Enter never adds a line inside a quotation: what follows the caret moves
  // to a new block below it.
  _onQuoteEnter(body, event) {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const quote = enclosingQuote(selection.getRangeAt(0).startContainer, body);
    if (!quote) return;
    event.preventDefault();
    let range = selection.getRangeAt(0);
    if (!range.collapsed) {
      range.deleteContents();
      range = selection.getRangeAt(0);
    }
    const tail = document.createRange();
    tail.setStart(range.endContainer, range.endOffset);
    tail.setEnd(quote, quote.childNodes.length);
    const block = placeTailAfter(quote, tail.extractContents());
    if (quote.isConnected && !hasVisibleText(quote.textContent) && !quote.querySelector('img,table')) quote.remove();
    const caret = document.createRange();
    caret.setStart(block, 0);
    caret.collapse(true);
    selectOnly(caret);
    this._reportChange(body);
  }

  resetTextFormatting() {
    const body = this.getActiveEditor();
    if (!body) return;
    body.focus();
    const selection = window.getSelection();
    if (!selection.rangeCount || selection.getRangeAt(0).collapsed) {
      const whole = document.createRange();
      whole.selectNodeContents(body);
      selectOnly(whole);
    }
    document.execCommand('removeFormat', false);
    this.getSelectedNodes(body).forEach(resetBlock);
    body.querySelectorAll('p, h1, h2, h3, h4, h5, h6, div').forEach(clearAlignment);
    body.querySelectorAll('div').forEach((div) => div.replaceWith(paragraphOf(div)));
    [...body.querySelectorAll('*')].reverse().forEach((el) => {
      if (el.tagName !== 'BR' && el.tagName !== 'IMG' && el.innerHTML.trim() === '') el.remove();
    });
    if (!body.firstChild) body.innerHTML = EMPTY_BODY;
    this.moveCaretToEnd(body);
    this._reportChange(body);
  }

  getSelectedNodes(container) {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return [];
    const range = selection.getRangeAt(0);
    return [container, ...container.querySelectorAll('*')].filter((el) => range.intersectsNode(el));
  }

  // The closing steps of every scripted change to a body.
  _reportChange(body) {
    fireSyntheticInput(body);
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // ---- Saving ----

  _environment() {
    return this.app?.fileSystemManager?._environment() ?? 'browser';
  }

  _filePathOf(tabId) {
    return this.app?.tabCache.get(tabId)?.filePath ?? null;
  }

  async saveCurrentTab() {
    const tabId = this._activeTabId();
    if (!tabId) return;
    const data = this.getTabData(tabId);
    if (!data) return;
    const save = {
      tabId,
      name: proposedFileName(data.title),
      record: buildNoteRecord(data.title, data.content),
      written: { title: data.title, content: data.content },
      time: now(),
    };
    const filePath = this._filePathOf(tabId);
    try {
      if (filePath) await this._saveToTiedFile(save, filePath);
      else await this._saveToNewFile(save);
    } catch (error) {
      console.error('保存エラー:', error);
      alert(`保存に失敗しました: ${errorText(error)}`);
    }
  }

  async _saveToTiedFile(save, filePath) {
    // A browser cannot write to a file it once offered; offering it again is
    // the only way a further save can reach the user.
    if (this._environment() === 'browser') {
      this._download(save);
      return;
    }
    const answer = await this._writeToFile(save.tabId, filePath, save.record, save.written);
    if (!answer?.success) throw new Error(NOT_WRITTEN);
    this._afterSave(save, filePath);
  }

  async _saveToNewFile(save) {
    const environment = this._environment();
    if (environment === 'browser') {
      this._download(save);
      return;
    }
    const answer = environment === 'desktop'
      ? await window.__HOST__.core.invoke('show_save_dialog', { defaultName: save.name, data: toCompactJson(save.record) })
      : await window.electronAPI.showSaveDialog(save.record);
    if (!answer?.success || !answer.path) return;
    if (environment === 'desktop' && /\.txt$/i.test(answer.path)) await this._rewriteAsText(save, answer.path);
    this._afterSave(save, answer.path);
  }

  // A name ending in .txt chosen in the save dialog asks for a text file,
  // not for a note record under a misleading name.
  async _rewriteAsText(save, filePath) {
    const text = noteBodyToPlainText(save.written.content, '\n');
    const answer = await window.__HOST__.core.invoke('save_file_overwrite', { path: filePath, data: text });
    if (!answer?.success) throw new Error(NOT_WRITTEN);
    this._textFiles.set(save.tabId, { path: filePath, lineEnding: '\n', content: save.written.content, text });
  }

  // Writes a tab to the file it is tied to; the answer, or null where the
  // page has no way to write.
  async _writeToFile(tabId, filePath, record, written) {
    const environment = this._environment();
    if (environment === 'electron') return window.electronAPI.autoSaveFile(filePath, record);
    if (environment !== 'desktop') return null;
    const textFile = this._textFileOf(tabId, filePath);
    const data = textFile ? this._plainTextFor(textFile, written.content) : toCompactJson(record);
    const answer = await window.__HOST__.core.invoke('save_file_overwrite', { path: filePath, data });
    if (textFile && answer?.success) Object.assign(textFile, { content: written.content, text: data });
    return answer;
  }

  _afterSave(save, filePath) {
    const { tabId, time } = save;
    this._storeFileLink(tabId, { filePath, lastEdited: time });
    const line = document.getElementById(`lastEdited-${tabId}`);
    if (line) line.textContent = `編集履歴: 保存済み (${time})`;
    this.app?.updateLastSavedSnapshot(tabId, save.written);
    this.app?._showAutoSaveIndicator('💾 保存完了');
  }

  // A tab closed while its save was under way gets no cache entry back.
  _storeFileLink(tabId, fields) {
    const app = this.app;
    if (!app || !document.getElementById(`tabContent-${tabId}`)) return;
    app.tabCache.set(tabId, Object.assign(app.tabCache.get(tabId) ?? {}, fields));
    app.saveTabCacheToStorage();
  }

  _download(save) {
    const blob = new Blob([toIndentedJson(save.record)], { type: 'application/json' });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = save.name;
    document.body.append(link);
    link.click();
    setTimeout(() => {
      link.remove();
      URL.revokeObjectURL(url);
    }, DOWNLOAD_CLEANUP_DELAY);
    this._storeFileLink(save.tabId, { filePath: DOWNLOAD_MARKER, lastEdited: save.time });
    this.app?.updateLastSavedSnapshot(save.tabId, save.written);
  }

  // ---- Plain-text files ----

  // A tab opened from a text file is saved back as text in the file's own
  // line-ending style. Until its body changes, the text read is written back
  // as it was, so a save without edits gives the same bytes.
  _rememberTextFile(tabId, filePath, text) {
    const content = this.getTabData(tabId)?.content;
    if (content === undefined) return;
    this._textFiles.set(tabId, { path: filePath, lineEnding: detectLineEnding(text), content, text });
  }

  // Only while the tab is still tied to that same file.
  _textFileOf(tabId, filePath) {
    const textFile = this._textFiles.get(tabId);
    return textFile && textFile.path === filePath ? textFile : null;
  }

  _plainTextFor(textFile, content) {
    return content === textFile.content ? textFile.text : noteBodyToPlainText(content, textFile.lineEnding);
  }

  // ---- Opening ----

  async openFile() {
    if (this._environment() !== 'desktop') {
      document.getElementById('uploadFileInput')?.click();
      return;
    }
    let answer;
    try {
      answer = await window.__HOST__.core.invoke('show_open_dialog');
    } catch (error) {
      console.error('ファイル読み込みエラー:', error);
      return;
    }
    if (!answer?.success || !answer.path) return;
    const tabId = this.createNewTab();
    if (!tabId) return;
    this.switchTab(tabId);
    this.app?._loadOpenedFile(answer, tabId);
    setTimeout(() => document.getElementById(`contentEditable-${tabId}`)?.focus(), 0);
  }

  // ---- Auto-save ----

  _scheduleAutoSave() {
    const tabId = this._activeTabId();
    if (!tabId) return;
    clearTimeout(this._autoSaveTimers.get(tabId));
    this._autoSaveTimers.delete(tabId);
    if (!this._filePathOf(tabId)) return;
    // A downloaded note has no file the page could write to.
    if (this._environment() === 'browser') return;
    this._autoSaveTimers.set(tabId, setTimeout(() => {
      this._autoSaveTimers.delete(tabId);
      this._performAutoSave(tabId);
    }, this._autoSaveDelay));
  }

  async _performAutoSave(tabId) {
    const data = this.getTabData(tabId);
    if (!data) return;
    const filePath = this._filePathOf(tabId);
    if (!filePath) return;
    const snapshot = this.app?.lastSavedSnapshots.get(tabId);
    if (snapshot && snapshot.title === data.title && snapshot.content === data.content) return;
    const written = { title: data.title, content: data.content };
    try {
      const answer = await this._writeToFile(tabId, filePath, buildNoteRecord(data.title, data.content), written);
      if (answer === null) return;
      if (!answer?.success) throw new Error(NOT_WRITTEN);
      this._afterAutoSave(tabId, written);
    } catch (error) {
      console.error('自動保存エラー:', error);
    }
  }

  _afterAutoSave(tabId, written) {
    this._storeFileLink(tabId, { lastEdited: now() });
    this.app?.updateLastSavedSnapshot(tabId, written);
    const line = document.getElementById(`lastEdited-${tabId}`);
    if (line) line.textContent = `編集履歴: 自動保存 ${new Date().toLocaleTimeString()}`;
    this.app?._showAutoSaveIndicator('✅ 自動保存しました');
  }
}
