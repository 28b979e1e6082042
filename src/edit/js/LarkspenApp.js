// The page's root object: owns the tab cache and the saved snapshots, wires
// the toolbar and the keyboard, and starts the first tab.
import { FileSystemManager } from './FileSystemManager.js';
import { EditorManager } from './EditorManager.js';
import { EMPTY_BODY, plainTextToNoteBody } from './utils.js';

const UNSAVED_WARNING = '未保存の変更があります。本当に閉じますか？';
const INDICATOR_HIDE_DELAY = 2000;
const STARTUP_FOCUS_DELAY = 50;
const LOADED_FOCUS_DELAY = 100;

function now() {
  return new Date().toLocaleString();
}

// A member that is present must be a string; anything else is a broken file.
function optionalString(value, name) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw new TypeError(`${name} must be a string`);
  return value;
}

// Title of a text file named by path: what follows the last "/", less ".txt".
function titleFromPath(filePath) {
  return filePath.slice(filePath.lastIndexOf('/') + 1).replace('.txt', '');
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
    this._installSaveShortcut();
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

  // The upload input's handler arrives with opening; until then a choice is dropped.
  async _onUploadFileChange(event) {
    event.target.value = '';
  }

  _wireNewTabButtons() {
    const openNewTab = () => {
      this.editorManager.createNewTab();
      const tabId = this._activeTabId();
      if (tabId) this.updateLastSavedSnapshot(tabId);
    };
    for (const id of ['newFileBtn', 'newTabBtn']) document.getElementById(id)?.addEventListener('click', openNewTab);
  }

  _installSaveShortcut() {
    document.addEventListener('keydown', (event) => {
      if (!(event.ctrlKey || event.metaKey) || String(event.key ?? '').toLowerCase() !== 's') return;
      event.preventDefault();
      this._startSave();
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
      if (!text) {
        alert('ファイルの内容が空です');
        return;
      }
      const tabId = this._openBlankTab();
      if (!tabId) return;
      if (!this._loadPathText(filePath, text, tabId)) return;
      setTimeout(() => document.getElementById(`contentEditable-${tabId}`)?.focus(), LOADED_FOCUS_DELAY);
      this.updateLastSavedSnapshot(tabId);
    } catch (error) {
      console.error('ファイル読み込みエラー:', error);
      alert('ファイルの読み込みに失敗しました');
    }
  }

  // False when the text is not a note at all; the new tab then stays empty.
  _loadPathText(filePath, text, tabId) {
    if (filePath.endsWith('.txt')) {
      this.loadLarkspenFileData({ __isTxtLarkspen: true, title: titleFromPath(filePath), content: text }, filePath, tabId);
      return true;
    }
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      alert('ファイル形式が正しくありません');
      return false;
    }
    this.loadLarkspenFileData(value, filePath, tabId);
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

  saveCurrentTabToCache() {
    const tabId = this._activeTabId();
    if (!tabId) return;
    const data = this.editorManager.getTabData(tabId);
    if (!data) return;
    const entry = this.tabCache.get(tabId) ?? {};
    Object.assign(entry, { title: data.title || '', content: data.content || EMPTY_BODY, lastEdited: now() });
    this.tabCache.set(tabId, entry);
    this.saveTabCacheToStorage();
  }

  // Records what the tab holds now, or, when given, what was just written
  // to its file (the tab may have moved on while the write was under way).
  updateLastSavedSnapshot(tabId, written = null) {
    const data = written ?? this.editorManager.getTabData(tabId);
    if (!data) return;
    this.lastSavedSnapshots.set(tabId, { title: data.title || '', content: data.content || EMPTY_BODY });
  }

  hasUnsavedChanges(tabId) {
    const data = this.editorManager.getTabData(tabId);
    if (!data) return false;
    const snapshot = this.lastSavedSnapshots.get(tabId);
    if (!snapshot) return true;
    return data.title !== snapshot.title || data.content !== snapshot.content;
  }
}
