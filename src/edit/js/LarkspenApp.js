// The controller that wires the page's parts: the note model, the view, and
// what follows the model (saving, drafts, the tab cache). It starts the
// page, wires the toolbar, the file buttons and the keyboard, and keeps the
// names the host and the page's tests call it by.
import { FileSystemManager } from './FileSystemManager.js';
import { EditorManager } from './EditorManager.js';
import { insertPicture } from './pictures.js';
import { UNSAVED_WARNING, errorText } from './utils.js';
import { TAB_CACHE_STORAGE_KEY, TabCache } from './tabCache.js';
import { NoteModel } from './noteModel.js';
import { TabView } from './tabView.js';
import { Tabs } from './tabs.js';
import { NoteSaving } from './noteSaving.js';
import { NoteOpening } from './noteOpening.js';
import { Drafts } from './drafts.js';
import { DraftRecovery } from './draftRecovery.js';
import { BIN_WORDS, ClosedTabs } from './closedTabs.js';
import { ClosedTabsMenu } from './closedTabsMenu.js';
import { FileDialogs, fileAccessFor } from './fileAccess.js';
import { Notices } from './notices.js';
import { FindBar } from './findBar.js';
import { bodyKeys, wireFormatButtons } from './formatting.js';
import { installShortcuts } from './shortcuts.js';
import { switchPane } from './focusKeys.js';
import { showFormatAtCaret } from './toolbarState.js';
import { COMMAND } from './protocol.js';
import { byId, onWindow, queryAll } from './pageDocument.js';
import { Questions } from './questions.js';
import { showWhenIconsReady } from './iconFont.js';
import { NoteZoom } from './noteZoom.js';
import { Spelling } from './spelling.js';

// How the host's close question names a tab without a title.
const UNTITLED = '無題';

export class LarkspenApp {
  constructor() {
    this.fileSystemManager = new FileSystemManager();
    this.TAB_CACHE_STORAGE_KEY = TAB_CACHE_STORAGE_KEY;
    const fsm = this.fileSystemManager;
    const inDesktopHost = fsm.isDesktopHost;
    const host = inDesktopHost ? window.__HOST__ : null;
    const access = () => fileAccessFor(fsm.environment());
    const notices = new Notices();
    const dialogs = new FileDialogs();
    const questions = new Questions(host);
    const view = new TabView({ inDesktopHost, keys: bodyKeys });
    const model = new NoteModel({ source: view, canWriteBack: access().canWriteBack });
    this._model = model;
    this._view = view;
    this._notices = notices;
    this._tabCache = new TabCache();
    const saving = new NoteSaving({ model, access, notices, dialogs, questions });
    const drafts = new Drafts({ model, host, notices });
    view.follow(model);
    this._tabCache.follow(model);
    saving.follow(model);
    drafts.follow(model);
    this._tabs = new Tabs({ model, view, saving, notices, questions });
    saving.closeTab = (tabId) => this._tabs.closeTab(tabId);
    this._opening = new NoteOpening({
      model, view, tabs: this._tabs, access, notices, dialogs, questions, inDesktopHost,
    });
    view.onEncodingChosen = (tabId, encoding) => this._opening.reopenAs(tabId, encoding);
    this.drafts = new DraftRecovery({ host, model, tabs: this._tabs, opening: this._opening, drafts, questions });
    this._wireClosedTabs({ host, model, view, drafts, notices });
    this.editorManager = new EditorManager({ model, view, tabs: this._tabs, saving, opening: this._opening, dialogs });
    this.findBar = new FindBar(this.editorManager);
    this._spelling = new Spelling({ host, view });
    this._zoom = new NoteZoom({ show: (text) => notices.show(text), changed: () => view.relayout() });
  }

  // ---- Start-up ----

  async init() {
    const iconsShown = showWhenIconsReady();
    this.setupToolbar();
    this._wireFileButtons();
    this._wireNewTabButtons();
    this._installShortcuts();
    this._zoom.start();
    this._spelling.start();
    onWindow('beforeunload', (event) => this._onBeforeUnload(event));
    onWindow('pagehide', () => this._tabCache.flush());
    this._tabCache.prune((tabId) => this._model.has(tabId));
    this._tabs.createTab();
    performance.mark('larkspen:first-tab');
    // A start-up question or file comes over a painted editor, and a hidden body cannot take the focus.
    await iconsShown;
    await this.drafts.recover();
    // The host's first look at the bin in a run lets go of what has been
    // there longer than a week.
    this.closedTabs.list();
    const startupPath = await this._askStartupFile();
    if (typeof startupPath === 'string' && startupPath !== '') await this.loadFileFromPath(startupPath);
    this._focusActiveTab();
    // Tests and the bench wait for this: the page is ready for the user.
    performance.mark('larkspen:ready');
  }

  _wireClosedTabs({ host, model, view, drafts, notices }) {
    const bin = new ClosedTabs({ host, model, view, tabs: this._tabs, opening: this._opening, drafts, notices });
    this._tabs.bin = bin;
    this.closedTabs = bin;
    this.closedTabsMenu = new ClosedTabsMenu({ bin, emptyText: BIN_WORDS.empty, returnFocus: () => view.focusActiveBody() });
    byId('newTabBtn')?.addEventListener('contextmenu', (event) => {
      if (!bin.available) return;
      event.preventDefault();
      this.closedTabsMenu.open(event.currentTarget);
    });
  }

  setupToolbar() {
    // Pressing a button must not pull the caret out of the note.
    queryAll('.toolbar-btn').forEach((button) => {
      button.addEventListener('mousedown', (event) => event.preventDefault());
    });
    wireFormatButtons(this._view);
    showFormatAtCaret(() => this._view.activeBody());
    const imageInput = byId('imageInput');
    // A text file keeps no pictures: the button says so and does nothing.
    byId('insertImageBtn')?.addEventListener('click', () => {
      if (this._model.keepsFormatting(this._model.activeId)) imageInput?.click();
    });
    imageInput?.addEventListener('change', () => this._onImageChosen(imageInput));
  }

  async _onImageChosen(input) {
    const file = input.files?.[0];
    if (!file) return;
    try {
      if (!file.type.startsWith('image/')) {
        alert('画像ファイルを選択してください。');
        return;
      }
      await insertPicture(this._view, this._view.caretTarget(), file);
    } finally {
      // Picking the same file again must fire a new change.
      input.value = '';
    }
  }

  _wireFileButtons() {
    byId('saveFileBtn')?.addEventListener('click', () => this.editorManager.saveCurrentTab());
    byId('uploadFileBtn')?.addEventListener('click', () => this.editorManager.openFile());
    byId('uploadFileInput')?.addEventListener('change', (event) => this._opening.onUploadFileChange(event));
  }

  _wireNewTabButtons() {
    for (const id of ['newFileBtn', 'newTabBtn']) {
      const button = byId(id);
      // A click never leaves the keyboard focus on the button: the new tab's body takes it.
      button?.addEventListener('mousedown', (event) => event.preventDefault());
      button?.addEventListener('click', () => this._tabs.createTab());
    }
    this._scrollTabBarWithWheel();
  }

  // A plain mouse wheel over the tab bar scrolls it sideways.
  _scrollTabBarWithWheel() {
    const bar = byId('tabBar');
    bar?.addEventListener('wheel', (event) => {
      if (event.deltaX !== 0 || event.deltaY === 0 || event.ctrlKey) return;
      event.preventDefault();
      const lines = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? 40 : 1;
      bar.scrollLeft += event.deltaY * lines;
    }, { passive: false });
  }

  _installShortcuts() {
    const tabs = this._tabs;
    const find = this.findBar;
    installShortcuts({
      save: () => this.editorManager.saveCurrentTab(),
      saveAs: () => this.editorManager.saveCurrentTabAs(),
      open: () => this.editorManager.openFile(),
      newTab: () => tabs.createTab(),
      reopenClosedTab: () => {
        if (!this.closedTabs.available) return false;
        // The list would name a tab that is back already.
        this.closedTabsMenu.close({ returnFocus: false });
        return this.closedTabs.reopenLast();
      },
      showClosedTabs: () => this.closedTabsMenu.open(byId('newTabBtn')),
      closeTab: () => tabs.activeId && tabs.closeTab(tabs.activeId),
      switchBy: (step) => tabs.switchBy(step),
      switchToPlace: (index) => tabs.switchToPlace(index),
      undo: (redo) => this._view.undo(redo),
      find: (replace) => find.open({ replace }),
      findNext: () => find.next(),
      findPrevious: () => find.previous(),
      switchPane: () => switchPane(this._view),
      zoom: (step) => this._zoom.zoom(step),
      closeFind: () => {
        if (!find.isOpen) return false;
        find.close({ toMatch: false });
        return true;
      },
    });
  }

  async _askStartupFile() {
    if (!this.fileSystemManager.isDesktopHost) return null;
    this.initHostListeners();
    try {
      const path = await window.__HOST__.core.invoke(COMMAND.getCliArgs);
      console.log('📂 起動時ファイル:', path);
      return path;
    } catch (error) {
      console.error('起動時ファイルの取得に失敗:', errorText(error));
      return null;
    }
  }

  // The caret goes to the active tab, and its counter, cache entry and
  // marker start in step with what it shows. Nothing counts as saved: a
  // user who typed while start-up waited for the host keeps that unsaved.
  _focusActiveTab() {
    const tabId = this._model.activeId;
    if (!tabId) return;
    this._view.bodyOf(tabId)?.focus();
    this._model.settle(tabId);
    this._view.updateCount(tabId);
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
      console.error('イベントリスナー設定エラー:', errorText(error));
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
    this._model.settlePending();
    this.saveCurrentTabToCache();
    this._tabCache.flush();
    return this._model.ids().some((tabId) => this._model.isUnsaved(tabId));
  }

  // Asked by the desktop host, to name what closing the window would lose.
  unsavedTitles() {
    if (!this.hasUnsavedTabs()) return [];
    return this._model.ids().filter((tabId) => this._model.isUnsaved(tabId))
      .map((tabId) => this._view.titleOf(tabId)?.value.trim() || UNTITLED);
  }

  // ---- The save indicator ----

  _showAutoSaveIndicator(message) {
    this._notices.show(message);
  }

  showSaveIndicator(message) {
    this._notices.show(message);
  }

  // ---- Opening ----

  loadLarkspenFileData(data, filePath = null, tabId = null) {
    return this._opening.loadValue(data, filePath, tabId);
  }

  loadFileFromPath(filePath) {
    return this._opening.openPath(filePath);
  }

  // ---- The tab cache and the snapshots ----

  get tabCache() {
    return this._tabCache.cache;
  }

  get lastSavedSnapshots() {
    return { get: (tabId) => this._model.snapshotOf(tabId) ?? undefined };
  }

  get currentTabId() {
    return this._model.activeId;
  }

  saveTabCacheToStorage() {
    this._tabCache.save();
  }

  saveCurrentTabToCache(tabId = this._model.activeId) {
    if (tabId) this._model.settle(tabId);
  }

  updateLastSavedSnapshot(tabId) {
    this._model.record(tabId);
  }

  hasUnsavedChanges(tabId) {
    return this._model.isUnsaved(tabId);
  }
}
