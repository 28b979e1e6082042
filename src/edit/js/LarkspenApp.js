// The page's root object: starts the page, wires the toolbar, the file
// buttons and the keyboard, and answers for the tab state it holds.
import { FileSystemManager } from './FileSystemManager.js';
import { EditorManager } from './EditorManager.js';
import { ImageCompressor } from './ImageCompressor.js';
import { EMPTY_BODY, UNSAVED_WARNING, escapeHtml } from './utils.js';
import { TAB_CACHE_STORAGE_KEY, TabState } from './tabState.js';
import { NoteLoading } from './noteLoading.js';
import { Drafts } from './drafts.js';
import { blockTag, liftListsOutOfParagraphs } from './blockFormatting.js';
import { FindBar } from './findBar.js';
import { installShortcuts } from './shortcuts.js';

const INDICATOR_HIDE_DELAY = 2000;
const STARTUP_FOCUS_DELAY = 50;

const PLAIN_COMMANDS = new Set([
  'bold', 'italic', 'underline', 'insertUnorderedList', 'insertOrderedList', 'justifyLeft', 'justifyCenter', 'justifyRight',
]);
const BLANK_BODIES = new Set(['', '<br>', EMPTY_BODY]);

const IMAGE_OPTIONS = { maxWidth: 1200, maxHeight: 1200, quality: 0.7, format: 'image/jpeg' };
const LARGE_IMAGE_BYTES = 10 * 1024 * 1024;

function imageMarkup(dataUrl, fileName) {
  const size = ImageCompressor.formatFileSize(ImageCompressor.estimatedBytes(dataUrl));
  return `<img src="${dataUrl}" class="rounded-image" alt="${escapeHtml(fileName)}" title="サイズ: ${size}">`;
}

function largeImageQuestion(file) {
  return `画像サイズが ${ImageCompressor.formatFileSize(file.size)} と大きいです。\n圧縮しても品質が低下する可能性があります。続行しますか？`;
}


export class LarkspenApp {
  constructor() {
    this.fileSystemManager = new FileSystemManager();
    this.tabs = new TabState();
    this.TAB_CACHE_STORAGE_KEY = TAB_CACHE_STORAGE_KEY;
    this.editorManager = new EditorManager(this);
    this.loading = new NoteLoading(this);
    this.findBar = new FindBar(this.editorManager);
    this.drafts = new Drafts(this);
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
    window.addEventListener('pagehide', () => this.tabs.flush());
    this.tabs.prune((tabId) => Boolean(document.getElementById(`tabContent-${tabId}`)));
    this._openFirstTab();
    performance.mark('larkspen:first-tab');
    await this.drafts.recover();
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
    if (!(command === 'formatBlock' && value === 'BLOCKQUOTE')) editor.beforeChange(body);
    // A command on a blank body needs a paragraph and a caret to act on.
    if (BLANK_BODIES.has(body.innerHTML)) {
      if (body.innerHTML === '') body.innerHTML = EMPTY_BODY;
      editor.moveCaretToEnd(body);
    }
    this._runFormatCommand(command, value);
    editor.reportChange(body);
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
    document.getElementById('uploadFileInput')?.addEventListener('change', (event) => this.loading.onUploadFileChange(event));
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

  // Keys that act wherever the caret is: see shortcuts.js.
  _installShortcuts() {
    installShortcuts(this);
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
    this.editorManager.flushBookkeeping();
    this.saveCurrentTabToCache();
    this.tabs.flush();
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

  // A message that stays until `done` is called, unless another replaced it.
  showLastingIndicator(message) {
    const indicator = document.getElementById('autoSaveIndicator');
    if (!indicator) return () => {};
    clearTimeout(this._indicatorTimeout);
    indicator.textContent = message;
    indicator.classList.add('show');
    return () => {
      if (indicator.textContent === message) indicator.classList.remove('show');
    };
  }

  // ---- Loading (see noteLoading.js) ----

  loadLarkspenFileData(data, filePath = null, tabId = null) {
    return this.loading.loadLarkspenFileData(data, filePath, tabId);
  }

  loadFileFromPath(filePath) {
    return this.loading.loadFileFromPath(filePath);
  }

  // ---- Tab state (see tabState.js) ----

  get tabCache() {
    return this.tabs.cache;
  }

  get lastSavedSnapshots() {
    return this.tabs.snapshots;
  }

  get currentTabId() {
    return this.tabs.activeId;
  }

  set currentTabId(tabId) {
    this.tabs.activeId = tabId;
  }

  saveTabCacheToStorage() {
    this.tabs.save();
  }

  saveCurrentTabToCache(tabId = this._activeTabId()) {
    if (!tabId) return;
    this.loading.confirmLoaded(tabId);
    const data = this.editorManager.getTabData(tabId);
    if (!data) return;
    this.tabs.recordShown(tabId, data);
    this.refreshUnsavedMarker(tabId, data);
  }

  // Records what the tab holds now, or, when given, what was just written
  // to its file (the tab may have moved on while the write was under way;
  // `isShown` says it has not, so the body need not be read again).
  updateLastSavedSnapshot(tabId, written = null, { isShown = !written } = {}) {
    const data = written ?? this.editorManager.getTabData(tabId);
    if (!data) return;
    this.tabs.recordSnapshot(tabId, data);
    this.refreshUnsavedMarker(tabId, isShown ? data : undefined);
    this.drafts?.snapshotRecorded(tabId, isShown);
  }

  hasUnsavedChanges(tabId) {
    this.loading.confirmLoaded(tabId);
    const data = this.editorManager.getTabData(tabId);
    if (!data) return false;
    return this.tabs.differsFromSnapshot(tabId, data);
  }

  // The header's unsaved marker; from data already read, when given.
  refreshUnsavedMarker(tabId, data = this.editorManager.getTabData(tabId)) {
    if (data) this.editorManager.markUnsaved(tabId, this.tabs.differsFromSnapshot(tabId, data));
  }
}
