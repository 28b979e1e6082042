// The page's root object: owns the tab cache and the saved snapshots, wires
// the toolbar and the keyboard, and starts the first tab.
import { FileSystemManager } from './FileSystemManager.js';
import { EditorManager } from './EditorManager.js';
import { ImageCompressor } from './ImageCompressor.js';
import { EMPTY_BODY, UNSAVED_WARNING, errorText, escapeHtml, isNoteShaped, plainTextToNoteBody, removeLastExtension } from './utils.js';
import { isAcceptedUpload, isNoteRecord, isTextFileName, titleFromPath } from './fileKinds.js';

const INDICATOR_HIDE_DELAY = 2000;
const STARTUP_FOCUS_DELAY = 50;
const LOADED_FOCUS_DELAY = 100;
const OPENED_FOCUS_DELAY = 0;

const PLAIN_COMMANDS = new Set([
  'bold', 'italic', 'underline', 'insertUnorderedList', 'insertOrderedList', 'justifyLeft', 'justifyCenter', 'justifyRight',
]);
const BLANK_BODIES = new Set(['', '<br>', EMPTY_BODY]);

const IMAGE_OPTIONS = { maxWidth: 1200, maxHeight: 1200, quality: 0.7, format: 'image/jpeg' };
const LARGE_IMAGE_BYTES = 10 * 1024 * 1024;

function now() {
  return new Date().toLocaleString();
}


// A member that is present must be a string; anything else is a broken file.
function optionalString(value, name) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw new TypeError(`${name} must be a string`);
  return value;
}

function blockTag(value) {
  return /^<.+>$/.test(value) ? value : `<${value.toLowerCase()}>`;
}

function hasContent(el) {
  return el.textContent.trim() !== '' || Boolean(el.querySelector('img,table,br'));
}

// The engine builds a list from a paragraph inside that paragraph. A list
// inside a <p> is not valid markup and falls apart when the note is loaded
// again, so the list is lifted out; the caret stays where it was.
function liftListsOutOfParagraphs(body) {
  const selection = window.getSelection();
  const range = selection.rangeCount ? selection.getRangeAt(0).cloneRange() : null;
  const caret = range && [range.startContainer, range.startOffset, range.endContainer, range.endOffset];
  for (const list of body.querySelectorAll('p > ul, p > ol')) {
    const paragraph = list.parentNode;
    const rest = paragraph.cloneNode(false);
    while (list.nextSibling) rest.append(list.nextSibling);
    paragraph.after(list, rest);
    [paragraph, rest].filter((part) => !hasContent(part)).forEach((part) => part.remove());
  }
  if (caret?.every((part) => part !== null)) selection.setBaseAndExtent(...caret);
}

function imageMarkup(dataUrl, fileName) {
  const size = ImageCompressor.formatFileSize(ImageCompressor._estimatedBytes(dataUrl));
  return `<img src="${dataUrl}" class="rounded-image" alt="${escapeHtml(fileName)}" title="サイズ: ${size}">`;
}

function largeImageQuestion(file) {
  return `画像サイズが ${ImageCompressor.formatFileSize(file.size)} と大きいです。\n圧縮しても品質が低下する可能性があります。続行しますか？`;
}


export class LarkspenApp {
  constructor() {
    this.fileSystemManager = new FileSystemManager();
    this.editorManager = new EditorManager(this);
    this.currentTabId = null;
    this.tabCache = new Map();
    this.TAB_CACHE_STORAGE_KEY = 'Larkspen-tabCache-v2';
    this._loadTabCacheFromStorage();
    this.lastSavedSnapshots = new Map();
  }

  _activeTabId() {
    return this.currentTabId || document.querySelector('.tab-item.active')?.dataset.tabId || null;
  }

  _tabIds() {
    return [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
  }

  // ---- Start-up ----

  async init() {
    this.setupToolbar();
    this._wireFileButtons();
    this._wireNewTabButtons();
    this._installShortcuts();
    window.addEventListener('beforeunload', (event) => this._onBeforeUnload(event));
    this._pruneTabCache();
    this._openFirstTab();
    const startupPath = await this._askStartupFile();
    if (typeof startupPath === 'string' && startupPath !== '') await this.loadFileFromPath(startupPath);
    setTimeout(() => this._focusActiveTab(), STARTUP_FOCUS_DELAY);
  }

  setupToolbar() {
    // Pressing a button must not pull the caret out of the note.
    document.querySelectorAll('.toolbar-btn').forEach((button) => {
      button.addEventListener('mousedown', (event) => event.preventDefault());
    });
    document.querySelectorAll('.toolbar-btn[data-command]').forEach((button) => {
      button.addEventListener('click', (event) => this._onFormatClick(event, button));
    });
    document.querySelector('.remove-style-btn')?.addEventListener('click', (event) => {
      event.preventDefault();
      this.editorManager.resetTextFormatting();
    });
    const imageInput = document.getElementById('imageInput');
    document.getElementById('insertImageBtn')?.addEventListener('click', () => imageInput?.click());
    imageInput?.addEventListener('change', () => this._onImageChosen(imageInput));
  }

  _onFormatClick(event, button) {
    event.preventDefault();
    const { command, value } = button.dataset;
    const editor = this.editorManager;
    const body = editor.getActiveEditor();
    if (!body) return;
    body.focus();
    // The quotation toggle records its own step.
    if (!(command === 'formatBlock' && value === 'BLOCKQUOTE')) editor._beforeChange(body);
    // A command on a blank body needs a paragraph and a caret to act on.
    if (BLANK_BODIES.has(body.innerHTML)) {
      if (body.innerHTML === '') body.innerHTML = EMPTY_BODY;
      editor.moveCaretToEnd(body);
    }
    this._runFormatCommand(command, value);
    editor._reportChange(body);
  }

  _runFormatCommand(command, value) {
    if (PLAIN_COMMANDS.has(command)) {
      document.execCommand(command, false);
      if (command === 'insertUnorderedList' || command === 'insertOrderedList') {
        liftListsOutOfParagraphs(this.editorManager.getActiveEditor());
      }
    } else if (command === 'formatBlock' && value === 'BLOCKQUOTE') {
      this.editorManager.toggleBlockquote();
    } else if (command === 'formatBlock') {
      try {
        document.execCommand('formatBlock', false, blockTag(value));
      } catch (error) {
        console.error('formatBlock error:', error);
      }
    }
  }

  async _onImageChosen(input) {
    const file = input.files?.[0];
    if (!file) return;
    try {
      if (!file.type.startsWith('image/')) {
        alert('画像ファイルを選択してください。');
        return;
      }
      const target = this.editorManager.caretTarget();
      // In the desktop host confirm answers by promise, in a browser at once.
      if (file.size > LARGE_IMAGE_BYTES && !(await window.confirm(largeImageQuestion(file)))) return;
      const dataUrl = await ImageCompressor.compress(file, IMAGE_OPTIONS);
      this.editorManager.insertHtmlAt(target, imageMarkup(dataUrl, file.name));
    } catch (error) {
      console.error('画像圧縮エラー:', error);
      alert(`画像の処理中にエラーが発生しました: ${error?.message ?? error}`);
    } finally {
      // Picking the same file again must fire a new change.
      input.value = '';
    }
  }

  // A save that has merely started records nothing as saved: only its
  // success does, from what it wrote.
  _startSave() {
    this.editorManager.saveCurrentTab();
  }

  _wireFileButtons() {
    document.getElementById('saveFileBtn')?.addEventListener('click', () => this._startSave());
    document.getElementById('uploadFileBtn')?.addEventListener('click', () => this.editorManager.openFile());
    document.getElementById('uploadFileInput')?.addEventListener('change', (event) => this._onUploadFileChange(event));
  }

  // The desktop host opens files through its own dialog; everywhere else the
  // browser's chooser lands here. A file opened this way is tied to no path.
  async _onUploadFileChange(event) {
    const input = event.target;
    if (this.fileSystemManager.isDesktopHost) {
      input.value = '';
      return;
    }
    const file = input.files?.[0];
    if (!file) return;
    if (!isAcceptedUpload(file)) {
      alert('開けるファイルは .lkp, .json, .txt のみです。');
      input.value = '';
      return;
    }
    try {
      this._loadUploadedValue(await this.fileSystemManager.readFileFromBrowser(file));
    } catch {
      alert('無効な .lkp/.txt ファイル形式です。');
    }
    input.value = '';
  }

  _loadUploadedValue(value) {
    const tabId = this._openBlankTab();
    if (!tabId) return;
    if (value?.__isTxtLarkspen) {
      this.editorManager.setTabData(tabId, this._textFill(value));
    } else if (isNoteShaped(value)) {
      this.loadLarkspenFileData(value, null, tabId);
    } else {
      alert('無効な .lkp/.txt ファイル形式です。');
      return;
    }
    this.editorManager.focusBodyLater(tabId, OPENED_FOCUS_DELAY);
    this.updateLastSavedSnapshot(tabId);
  }

  _wireNewTabButtons() {
    const openNewTab = () => {
      this.editorManager.createNewTab();
      const tabId = this._activeTabId();
      if (tabId) this.updateLastSavedSnapshot(tabId);
    };
    for (const id of ['newFileBtn', 'newTabBtn']) {
      const button = document.getElementById(id);
      // A click never leaves the keyboard focus on the button: the new tab's body takes it.
      button?.addEventListener('mousedown', (event) => event.preventDefault());
      button?.addEventListener('click', openNewTab);
    }
    this._scrollTabBarWithWheel();
  }

  // Keys that act wherever the caret is. Undo and redo are the tab's own:
  // WebKitGTK binds no key to its editing history, and in every engine that
  // history is one for the whole page.
  // A plain mouse wheel over the tab bar scrolls it sideways.
  _scrollTabBarWithWheel() {
    const bar = document.getElementById('tabBar');
    bar?.addEventListener('wheel', (event) => {
      if (event.deltaX !== 0 || event.deltaY === 0 || event.ctrlKey) return;
      event.preventDefault();
      const lines = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 40 : 1;
      bar.scrollLeft += event.deltaY * lines;
    }, { passive: false });
  }

  _installShortcuts() {
    document.addEventListener('keydown', (event) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      const key = String(event.key ?? '').toLowerCase();
      const action = {
        s: () => this._startSave(),
        z: () => this.editorManager.undo(event.shiftKey),
        y: () => this.editorManager.undo(true),
      }[key];
      if (!action || (key !== 's' && (event.altKey || event.isComposing))) return;
      event.preventDefault();
      action();
    });
  }

  _openFirstTab() {
    const tabId = this.editorManager.createNewTab();
    if (!tabId) return;
    this.editorManager.switchTab(tabId);
    this.updateLastSavedSnapshot(tabId);
  }

  async _askStartupFile() {
    if (!this.fileSystemManager.isDesktopHost) return null;
    this.initHostListeners();
    try {
      const path = await window.__HOST__.core.invoke('get_cli_args');
      console.log('📂 起動時ファイル:', path);
      return path;
    } catch (error) {
      console.error('起動時ファイルの取得に失敗:', error);
      return null;
    }
  }

  // Runs the tab's own input handling once, so counter and cache start in step.
  // It records no snapshot: a user who typed while start-up was still
  // waiting for the host must not see that text counted as saved.
  _focusActiveTab() {
    const tabId = this._activeTabId();
    if (!tabId) return;
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (body) {
      body.focus();
      body.dispatchEvent(new Event('input', { bubbles: true }));
    }
    this.editorManager.updateCharCount();
  }

  async initHostListeners() {
    if (!this.fileSystemManager.isDesktopHost) return;
    const onDrop = async (event) => {
      const paths = event?.payload;
      if (Array.isArray(paths) && paths.length > 0) await this.loadFileFromPath(paths[0]);
    };
    try {
      await window.__HOST__.event.listen('file-drop', onDrop);
      await window.__HOST__.event.listen('host://file-drop', onDrop);
    } catch (error) {
      console.error('イベントリスナー設定エラー:', error);
    }
  }

  // ---- Closing ----

  _onBeforeUnload(event) {
    if (!this.hasUnsavedTabs()) return undefined;
    event.preventDefault();
    event.returnValue = UNSAVED_WARNING;
    return UNSAVED_WARNING;
  }

  // Asked by the desktop host before it lets the window close.
  hasUnsavedTabs() {
    this.saveCurrentTabToCache();
    return this._tabIds().some((tabId) => this.hasUnsavedChanges(tabId));
  }

  // ---- Save indicator ----

  _showAutoSaveIndicator(message) {
    this.showSaveIndicator(message);
  }

  showSaveIndicator(message) {
    const indicator = document.getElementById('autoSaveIndicator');
    if (!indicator) return;
    indicator.textContent = message;
    indicator.classList.add('show');
    clearTimeout(this._indicatorTimeout);
    this._indicatorTimeout = setTimeout(() => indicator.classList.remove('show'), INDICATOR_HIDE_DELAY);
  }

  // ---- Loading ----

  _openBlankTab() {
    const tabId = this.editorManager.createNewTab();
    if (tabId) this.editorManager.switchTab(tabId);
    return tabId;
  }

  _noteFill(data) {
    const content = optionalString(data.content, 'content').trim();
    return {
      title: optionalString(data.title, 'title'),
      content: content || EMPTY_BODY,
      lastEdited: data.lastEdited || now(),
    };
  }

  _textFill(data) {
    return {
      title: optionalString(data.title, 'title'),
      content: plainTextToNoteBody(optionalString(data.content, 'content')),
      lastEdited: `txtから読み込み: ${now()}`,
      cacheLastEdited: now(),
    };
  }

  loadLarkspenFileData(data, filePath = null, tabId = null) {
    if (!data) return false;
    try {
      const id = tabId ?? this._openBlankTab();
      if (!id) return false;
      const fill = data.__isTxtLarkspen ? this._textFill(data) : this._noteFill(data);
      this.editorManager.setTabData(id, fill);
      this.editorManager.updateTabTitle(id, fill.title);
      if (filePath) this._tieTabToFile(id, filePath, fill.cacheLastEdited ?? fill.lastEdited);
      this.updateLastSavedSnapshot(id);
      return true;
    } catch (error) {
      console.error('読み込みエラー:', error);
      alert('ファイルの読み込み中にエラーが発生しました');
      return false;
    }
  }

  // Fills the tab that openFile made from the open dialog's answer.
  _loadOpenedFile(answer, tabId) {
    const { data, path } = answer;
    if (data) {
      this.loadLarkspenFileData(data, this._pathToTie(data, path), tabId);
    } else if ('txtContent' in answer && answer.fileName) {
      const text = answer.txtContent ?? '';
      const record = { __isTxtLarkspen: true, title: removeLastExtension(answer.fileName), content: text };
      if (this.loadLarkspenFileData(record, path, tabId)) this.editorManager._rememberTextFile(tabId, path, text);
    }
  }

  // Any JSON opens, but only a note is tied to its file: otherwise the first
  // keystroke's auto-save would replace someone else's data with a note.
  _pathToTie(value, filePath) {
    return isNoteRecord(value) ? filePath : null;
  }

  _tieTabToFile(tabId, filePath, lastEdited) {
    const shown = this.editorManager.getTabData(tabId);
    const entry = this.tabCache.get(tabId) ?? {};
    Object.assign(entry, { filePath, title: shown?.title ?? '', content: shown?.content ?? EMPTY_BODY, lastEdited });
    this.tabCache.set(tabId, entry);
    this.saveTabCacheToStorage();
  }

  async loadFileFromPath(filePath) {
    if (!filePath) return;
    try {
      const text = await window.__HOST__.core.invoke('read_file_content', { path: filePath });
      // An emptied text file is still a text file; an empty note is broken.
      if (!text && !(text === '' && isTextFileName(filePath))) {
        alert('ファイルの内容が空です');
        return;
      }
      const tabId = this._openBlankTab();
      if (!tabId) return;
      if (!this._loadPathText(filePath, text, tabId)) return;
      this.editorManager.focusBodyLater(tabId, LOADED_FOCUS_DELAY);
      this.updateLastSavedSnapshot(tabId);
    } catch (error) {
      console.error('ファイル読み込みエラー:', error);
      alert(`ファイルの読み込みに失敗しました\n${filePath}\n${errorText(error)}`);
    }
  }

  // False when the text is not a note at all; the new tab then stays empty.
  _loadPathText(filePath, text, tabId) {
    if (isTextFileName(filePath)) {
      const record = { __isTxtLarkspen: true, title: titleFromPath(filePath), content: text };
      if (this.loadLarkspenFileData(record, filePath, tabId)) this.editorManager._rememberTextFile(tabId, filePath, text);
      return true;
    }
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      alert('ファイル形式が正しくありません');
      return false;
    }
    this.loadLarkspenFileData(value, this._pathToTie(value, filePath), tabId);
    return true;
  }

  // ---- Tab cache ----

  _loadTabCacheFromStorage() {
    try {
      const stored = localStorage.getItem(this.TAB_CACHE_STORAGE_KEY);
      if (!stored) return;
      const parsed = JSON.parse(stored);
      for (const [tabId, entry] of Object.entries(parsed ?? {})) this.tabCache.set(tabId, entry);
    } catch (error) {
      console.warn('tabCache読み込み失敗', error);
    }
  }

  // Tab ids are never reused, so entries without a tab on this page can
  // never be shown again; dropping them keeps page storage bounded.
  _pruneTabCache() {
    for (const tabId of [...this.tabCache.keys()]) {
      if (!document.getElementById(`tabContent-${tabId}`)) this.tabCache.delete(tabId);
    }
  }

  saveTabCacheToStorage() {
    try {
      localStorage.setItem(this.TAB_CACHE_STORAGE_KEY, JSON.stringify(Object.fromEntries(this.tabCache)));
    } catch (error) {
      console.warn('tabCache保存失敗', error);
    }
  }

  saveCurrentTabToCache(tabId = this._activeTabId()) {
    if (!tabId) return;
    const data = this.editorManager.getTabData(tabId);
    if (!data) return;
    const entry = this.tabCache.get(tabId) ?? {};
    Object.assign(entry, { title: data.title || '', content: data.content || EMPTY_BODY, lastEdited: now() });
    this.tabCache.set(tabId, entry);
    this.saveTabCacheToStorage();
    this.refreshUnsavedMarker(tabId, data);
  }

  // Records what the tab holds now, or, when given, what was just written
  // to its file (the tab may have moved on while the write was under way).
  updateLastSavedSnapshot(tabId, written = null) {
    const data = written ?? this.editorManager.getTabData(tabId);
    if (!data) return;
    this.lastSavedSnapshots.set(tabId, { title: data.title || '', content: data.content || EMPTY_BODY });
    this.refreshUnsavedMarker(tabId, written ? undefined : data);
  }

  hasUnsavedChanges(tabId) {
    const data = this.editorManager.getTabData(tabId);
    if (!data) return false;
    return this._differsFromSnapshot(tabId, data);
  }

  _differsFromSnapshot(tabId, data) {
    const snapshot = this.lastSavedSnapshots.get(tabId);
    if (!snapshot) return true;
    return data.title !== snapshot.title || data.content !== snapshot.content;
  }

  // The header's unsaved marker; from data already read, when given.
  refreshUnsavedMarker(tabId, data = this.editorManager.getTabData(tabId)) {
    if (data) this.editorManager.markUnsaved(tabId, this._differsFromSnapshot(tabId, data));
  }
}
