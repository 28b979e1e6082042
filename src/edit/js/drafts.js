// Drafts: the desktop host keeps on disk a copy of every tab that holds work
// not yet saved, so that a crash, a kill or a power cut loses none of it.
// A tab's draft follows it a second after its last change, and at once when
// the window loses focus; it goes when the tab is saved, loaded or undone
// back to what it last saved, and when the tab is closed. At start-up the
// drafts that an instance no longer running left behind are offered back.
//
// Page storage never holds drafts: its quota is far smaller than one note
// with pictures.
import { EMPTY_BODY, errorText } from './utils.js';
import { isNoteRecord, titleFromPath } from './fileKinds.js';

const DRAFT_DELAY = 1000;
// A tab the page writes to its own file is normally saved at the moment its
// draft falls due, which makes the draft needless; the draft waits this much
// longer for that save, and is written at once if the save fails.
const OWN_SAVE_GRACE = 1000;
const CANNOT_STORE = '⚠️ 下書きを保存できません';

export function recoveryQuestion(count) {
  return `前回保存されなかったメモが ${count} 件あります。復元しますか？`;
}

function when(time) {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? String(time) : date.toLocaleString();
}

function sameDraft(a, b) {
  return Boolean(a) && a.title === b.title && a.body === b.body && a.kind === b.kind
    && a.path === b.path && a.lineEnding === b.lineEnding;
}

export class Drafts {
  constructor(app) {
    this.app = app;
    // Per tab: the pending timer, and whether it waits for the tab's own save.
    this._timers = new Map();
    // Per tab, the last draft operation: a store and the discard that follows
    // it reach the host in that order whichever road each takes.
    this._queues = new Map();
    // Tabs whose draft may be on disk.
    this._written = new Set();
    // Per tab, the draft the host last confirmed: the same again is not
    // written again, which spares the disk a note of megabytes per blur.
    this._stored = new Map();
    // Tied tabs restored from drafts and not changed since: what they showed.
    this._restored = new Map();
    this._toldFailure = false;
    // True once the start-up offer is settled (asked, or nothing to ask).
    this.checked = false;
    window.addEventListener('blur', () => this.writePending());
  }

  get _host() {
    return this.app.fileSystemManager.isDesktopHost ? window.__HOST__ : null;
  }

  get _editor() {
    return this.app.editorManager;
  }

  // ---- Following the tabs ----

  // Only a timer per keystroke: the body is read when the timer fires.
  tabChanged(tabId) {
    if (!tabId || !this._host) return;
    this._wait(tabId, DRAFT_DELAY, false);
  }

  _wait(tabId, delay, forOwnSave) {
    clearTimeout(this._timers.get(tabId)?.timer);
    const timer = setTimeout(() => this._due(tabId), delay);
    this._timers.set(tabId, { timer, forOwnSave });
  }

  _cancel(tabId) {
    const pending = this._timers.get(tabId);
    clearTimeout(pending?.timer);
    this._timers.delete(tabId);
    return pending ?? null;
  }

  _due(tabId) {
    const pending = this._cancel(tabId);
    if (!pending?.forOwnSave && this._editor.saving.canWriteBack(tabId)) {
      this._wait(tabId, OWN_SAVE_GRACE, true);
      return;
    }
    this._update(tabId);
  }

  // The window lost focus: whatever waits is written now.
  writePending() {
    for (const tabId of [...this._timers.keys()]) {
      this._cancel(tabId);
      this._update(tabId);
    }
  }

  // The tab's own save failed: its work is on no disk but in its draft.
  ownSaveFailed(tabId) {
    if (!this._host) return;
    this._cancel(tabId);
    this._update(tabId);
  }

  // A snapshot was recorded: from what the tab shows now (`isShown`), or
  // from what a save wrote, which the tab may have moved on from.
  snapshotRecorded(tabId, isShown) {
    if (!this._host) return;
    this._restored.delete(tabId);
    const pending = this._timers.get(tabId);
    // A timer waiting for the tab's own save means nothing changed since
    // the save read the tab.
    if (isShown || pending?.forOwnSave) {
      this._cancel(tabId);
      if (this._written.has(tabId) || this._queues.has(tabId)) this._enqueue(tabId, () => this._discard(tabId));
    } else if (!pending && this._written.has(tabId)) {
      this._update(tabId);
    }
  }

  // Closed on purpose: whatever it held was saved, or the user let it go.
  tabClosed(tabId) {
    if (!this._host) return;
    this._cancel(tabId);
    this._restored.delete(tabId);
    this._enqueue(tabId, () => this._discard(tabId));
  }

  // Whether the page must leave a restored tab's file alone: until the user
  // changes the tab, what it shows came from a draft, not from them.
  holdsBack(tabId) {
    const restored = this._restored.get(tabId);
    if (!restored) return false;
    const data = this._editor.getTabData(tabId);
    if (data && data.title === restored.title && data.content === restored.content) return true;
    this._restored.delete(tabId);
    return false;
  }

  // ---- Talking to the host ----

  _enqueue(tabId, operation) {
    const next = (this._queues.get(tabId) ?? Promise.resolve()).then(operation).catch((error) => {
      console.warn('下書きの処理に失敗', errorText(error));
      return false;
    });
    this._queues.set(tabId, next);
    next.then(() => {
      if (this._queues.get(tabId) === next) this._queues.delete(tabId);
    });
    return next;
  }

  _update(tabId) {
    return this._enqueue(tabId, () => this._bringUpToDate(tabId));
  }

  // True when the disk holds what the tab needs: its draft, or none.
  async _bringUpToDate(tabId) {
    const data = this._editor.getTabData(tabId);
    const filePath = this.app.tabs.filePathOf(tabId);
    // An empty tab tied to nothing has nothing to lose.
    const blank = !filePath && data?.title === '' && data?.content === EMPTY_BODY;
    if (!data || blank || !this.app.tabs.differsFromSnapshot(tabId, data)) return this._discard(tabId);
    const lineEnding = this._editor.saving.lineEndingOf(tabId);
    const draft = { tab: tabId, title: data.title, body: data.content, kind: lineEnding ? 'text' : 'note' };
    if (filePath) draft.path = filePath;
    if (lineEnding) draft.lineEnding = lineEnding;
    if (sameDraft(this._stored.get(tabId), draft)) return true;
    this._written.add(tabId);
    this._stored.delete(tabId);
    try {
      await this._host.core.invoke('store_draft', draft);
      this._stored.set(tabId, draft);
      this._toldFailure = false;
      return true;
    } catch (error) {
      console.warn('下書き保存失敗', errorText(error));
      // Once: editing goes on, and the indicator is not a place for a nag.
      if (!this._toldFailure) this.app.showSaveIndicator(CANNOT_STORE);
      this._toldFailure = true;
      return false;
    }
  }

  async _discard(tabId) {
    this._stored.delete(tabId);
    if (!this._written.has(tabId)) return true;
    try {
      await this._host.core.invoke('discard_draft', { tab: tabId });
      this._written.delete(tabId);
      return true;
    } catch (error) {
      console.warn('下書き削除失敗', errorText(error));
      return false;
    }
  }

  // ---- Start-up ----

  // Offers back, with one question, the drafts of instances no longer
  // running. Restored tabs open after the tabs already there.
  async recover() {
    try {
      await this._recover();
    } finally {
      this.checked = true;
    }
  }

  async _recover() {
    const host = this._host;
    if (!host) return;
    let found;
    try {
      found = await host.core.invoke('recover_drafts', { action: 'take' });
    } catch (error) {
      console.warn('下書きの確認に失敗', errorText(error));
      return;
    }
    for (const { path, reason } of found?.damaged ?? []) console.warn('読めない下書きを別に残しました', path, reason);
    const drafts = Array.isArray(found?.drafts) ? found.drafts : [];
    if (drafts.length === 0) return;
    let stored = true;
    if (await window.confirm(recoveryQuestion(drafts.length))) {
      const tabs = [];
      for (const draft of drafts) tabs.push(await this._restore(draft));
      // The old drafts go only once the restored tabs have drafts of their own.
      const outcomes = await Promise.all(tabs.filter(Boolean).map((tabId) => this._update(tabId)));
      stored = outcomes.every(Boolean);
    }
    if (!stored) return;
    try {
      await host.core.invoke('recover_drafts', { action: 'remove' });
    } catch (error) {
      console.warn('古い下書きを削除できません', errorText(error));
    }
  }

  // A new tab that shows the draft and counts as unsaved: tied to its file
  // (when that is still there), it counts against what the file holds.
  async _restore(draft) {
    const editor = this._editor;
    const tabId = editor.createNewTab();
    if (!tabId) return null;
    editor.switchTab(tabId);
    const tied = typeof draft.path === 'string' && (await this._loadFileOf(draft, tabId));
    // Like a note's, the draft's markup reaches the body only through the cleaner.
    editor.setTabData(tabId, {
      title: typeof draft.title === 'string' ? draft.title : '',
      content: typeof draft.body === 'string' ? draft.body : '',
      lastEdited: `下書きから復元 (${when(draft.time)})`,
    });
    editor.placeCaretAfterLoad(tabId);
    this.app.saveCurrentTabToCache(tabId);
    if (tied) this._restored.set(tabId, editor.getTabData(tabId));
    return tabId;
  }

  // Loads the file the draft's tab was tied to into the tab, as an open
  // would; false when it is gone or no longer a note.
  async _loadFileOf(draft, tabId) {
    let text;
    try {
      // The user had this file open: its size was agreed to then.
      text = await this._host.core.invoke('read_file_content', { path: draft.path, force: true });
    } catch (error) {
      console.warn('下書きのファイルを開けません', draft.path, errorText(error));
      return false;
    }
    const loading = this.app.loading;
    if (draft.kind === 'text') {
      const record = { __isTxtLarkspen: true, title: titleFromPath(draft.path), content: text };
      if (!loading.loadLarkspenFileData(record, draft.path, tabId)) return false;
      this._editor.saving.rememberTextFile(tabId, draft.path, text, draft.lineEnding ?? undefined);
      return true;
    }
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      return false;
    }
    return isNoteRecord(value) && loading.loadLarkspenFileData(value, draft.path, tabId);
  }
}
