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
import { COMMAND } from './protocol.js';
import { onWindow } from './pageDocument.js';

const DRAFT_DELAY = 1000;
// A tab the page writes to its own file is normally saved at the moment its
// draft falls due, which makes the draft needless; the draft waits this much
// longer for that save, and is written at once if the save fails.
const OWN_SAVE_GRACE = 1000;
const CANNOT_STORE = '⚠️ 下書きを保存できません';

function sameDraft(a, b) {
  return Boolean(a) && a.title === b.title && a.body === b.body && a.kind === b.kind
    && a.path === b.path && a.lineEnding === b.lineEnding;
}

export class Drafts {
  // `host` is the desktop host's bridge, or null where there is none.
  constructor({ model, host, notices }) {
    this._model = model;
    this._host = host;
    this._notices = notices;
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
    this._toldFailure = false;
    if (host) onWindow('blur', () => this.writePending());
  }

  follow(model) {
    if (!this._host) return;
    model.on('changed', ({ tabId }) => this._wait(tabId, DRAFT_DELAY, false));
    model.on('recorded', ({ tabId, isShown }) => this._snapshotRecorded(tabId, isShown));
    model.on('saveFailed', ({ tabId }) => this._ownSaveFailed(tabId));
    model.on('closed', ({ tabId }) => this._tabClosed(tabId));
    model.on('cleared', ({ tabId }) => this._tabClosed(tabId));
  }

  // ---- Following the tabs ----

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
    if (!pending?.forOwnSave && this._model.savesItself(tabId)) {
      this._wait(tabId, OWN_SAVE_GRACE, true);
      return;
    }
    this.update(tabId);
  }

  // The window lost focus: whatever waits is written now.
  writePending() {
    for (const tabId of [...this._timers.keys()]) {
      this._cancel(tabId);
      this.update(tabId);
    }
  }

  // The tab's own save failed: its work is on no disk but in its draft.
  _ownSaveFailed(tabId) {
    this._cancel(tabId);
    this.update(tabId);
  }

  // A snapshot was recorded: from what the tab shows now (`isShown`), or
  // from what a save wrote, which the tab may have moved on from.
  _snapshotRecorded(tabId, isShown) {
    const pending = this._timers.get(tabId);
    // A timer waiting for the tab's own save means nothing changed since
    // the save read the tab.
    if (isShown || pending?.forOwnSave) {
      this._cancel(tabId);
      if (this._written.has(tabId) || this._queues.has(tabId)) this._enqueue(tabId, () => this._discard(tabId));
    } else if (!pending && this._written.has(tabId)) {
      this.update(tabId);
    }
  }

  // Closed on purpose: whatever it held was saved, or the user let it go.
  _tabClosed(tabId) {
    this._cancel(tabId);
    this._enqueue(tabId, () => this._discard(tabId));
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

  // Brings the tab's draft up to date; true when the disk holds what it needs.
  update(tabId) {
    return this._enqueue(tabId, () => this._bringUpToDate(tabId));
  }

  // True when the disk holds what the tab needs: its draft, or none.
  async _bringUpToDate(tabId) {
    const data = this._model.read(tabId);
    const file = this._model.fileOf(tabId);
    const filePath = file?.path ?? null;
    // An empty tab tied to nothing has nothing to lose.
    const blank = !filePath && data?.title === '' && data?.content === EMPTY_BODY;
    if (!data || blank || !this._model.isUnsaved(tabId, data)) return this._discard(tabId);
    const lineEnding = file?.kind === 'text' ? file.lineEnding ?? '\n' : null;
    const draft = { tab: tabId, title: data.title, body: data.content, kind: lineEnding ? 'text' : 'note' };
    if (filePath) draft.path = filePath;
    if (lineEnding) draft.lineEnding = lineEnding;
    if (sameDraft(this._stored.get(tabId), draft)) return true;
    this._written.add(tabId);
    this._stored.delete(tabId);
    try {
      await this._host.core.invoke(COMMAND.storeDraft, draft);
      this._stored.set(tabId, draft);
      this._toldFailure = false;
      return true;
    } catch (error) {
      console.warn('下書き保存失敗', errorText(error));
      // Once: editing goes on, and the indicator is not a place for a nag.
      if (!this._toldFailure) this._notices.show(CANNOT_STORE);
      this._toldFailure = true;
      return false;
    }
  }

  async _discard(tabId) {
    this._stored.delete(tabId);
    if (!this._written.has(tabId)) return true;
    try {
      await this._host.core.invoke(COMMAND.discardDraft, { tab: tabId });
      this._written.delete(tabId);
      return true;
    } catch (error) {
      console.warn('下書き削除失敗', errorText(error));
      return false;
    }
  }
}
