// The bin of closed tabs: a tab that is closed (its close button, Ctrl+W,
// the last tab emptied) goes to the desktop host's bin, kept on disk with
// the drafts, and comes back as it was: title, body, file and caret, still
// unsaved if it was. A closed tab's work is never lost, even after the user
// agreed to close it without saving.
//
// A tab comes back tied to its file only while the file still holds what the
// tab was tied to; a file changed since, or gone, is left alone and the tab
// comes back tied to nothing, so that no save overwrites another program's
// change.
import { EMPTY_BODY, errorText } from './utils.js';
import { COMMAND, ERROR } from './protocol.js';
import { noteFromDraft } from './noteReader.js';

export const BIN_WORDS = Object.freeze({
  cannotKeep: '⚠️ 閉じたタブを保管できないため、タブを閉じませんでした',
  empty: '閉じたタブはありません',
  cannotReopen: '⚠️ 閉じたタブを開けませんでした',
  fileChanged: '⚠️ ファイルが他で変更されていたため、ファイルとは結び付けずに開きました',
  fileGone: '⚠️ ファイルが見つからないため、ファイルとは結び付けずに開きました',
  fileOpen: '⚠️ ファイルは別のタブで開いているため、ファイルとは結び付けずに開きました',
});

const REOPENED_LINE = '閉じたタブから復元';

export class ClosedTabs {
  // `host` is the desktop host's bridge, or null where there is none (then
  // tabs close as they always did, and nothing comes back).
  constructor({ host, model, view, tabs, opening, drafts, notices }) {
    this._host = host;
    this._model = model;
    this._view = view;
    this._tabs = tabs;
    this._opening = opening;
    this._drafts = drafts;
    this._notices = notices;
    // One reopening at a time: a key held down takes one entry after another.
    this._reopening = Promise.resolve();
  }

  get available() {
    return Boolean(this._host);
  }

  // Puts the tab in the bin as it is now; resolves true once the bin holds
  // it (or when there is nothing to keep), false when it could not.
  keep(tabId) {
    if (!this._host) return Promise.resolve(true);
    const entry = this._entryOf(tabId);
    if (!entry) return Promise.resolve(true);
    return this._host.core.invoke(COMMAND.binTab, entry).then(() => true, (error) => {
      console.warn('閉じたタブを保管できません', errorText(error));
      return false;
    });
  }

  // Read now, before the tab goes: the request itself may wait.
  _entryOf(tabId) {
    this._model.settlePending(tabId);
    const data = this._model.read(tabId);
    if (!data) return null;
    const file = this._model.fileOf(tabId);
    const title = data.title ?? '';
    const body = data.content || EMPTY_BODY;
    // An empty tab tied to nothing has nothing to bring back.
    if (!file?.path && title === '' && body === EMPTY_BODY) return null;
    const entry = {
      title, body, kind: file?.kind === 'text' ? 'text' : 'note', unsaved: this._model.isUnsaved(tabId, data),
      caret: this._view.caretPlaceOf(tabId),
    };
    if (file?.path) Object.assign(entry, { path: file.path, identity: file.identity ?? null });
    if (entry.kind === 'text') Object.assign(entry, { lineEnding: file.lineEnding ?? '\n', encoding: file.encoding ?? null });
    return entry;
  }

  // Newest first: [{ id, title, time, path, kind, unsaved }].
  async list() {
    if (!this._host) return [];
    try {
      const answer = await this._host.core.invoke(COMMAND.closedTabs, { action: 'list' });
      return Array.isArray(answer?.tabs) ? answer.tabs : [];
    } catch (error) {
      console.warn('閉じたタブの一覧を読めません', errorText(error));
      return [];
    }
  }

  // The last tab closed comes back; one another instance took first is
  // passed over for the next. Resolves the tab's id, or null.
  reopenLast() {
    return this._oneAtATime(async () => {
      const entries = await this.list();
      if (entries.length === 0) {
        this._notices.show(BIN_WORDS.empty);
        return null;
      }
      for (const { id } of entries) {
        const outcome = await this._reopen(id);
        if (outcome !== ERROR.notFound) return outcome;
      }
      return null;
    });
  }

  reopen(id) {
    return this._oneAtATime(async () => {
      const outcome = await this._reopen(id);
      return outcome === ERROR.notFound ? null : outcome;
    });
  }

  _oneAtATime(work) {
    const next = this._reopening.then(work, work);
    this._reopening = next.catch(() => null);
    return next;
  }

  // The tab's id; null when it failed; ERROR.notFound when it is not in the bin.
  async _reopen(id) {
    let entry;
    try {
      entry = (await this._host.core.invoke(COMMAND.closedTabs, { action: 'read', id }))?.tab;
    } catch (error) {
      if (error?.code === ERROR.notFound) return ERROR.notFound;
      console.warn('閉じたタブを読めません', id, errorText(error));
      this._notices.show(BIN_WORDS.cannotReopen);
      return null;
    }
    if (!entry) return null;
    const tabId = await this._bringBack(entry);
    if (!tabId) return null;
    // The entry goes only once nothing of it can be lost: an unsaved tab
    // has its draft first.
    if (this._model.isUnsaved(tabId) && !(await this._drafts.update(tabId))) return tabId;
    try {
      await this._host.core.invoke(COMMAND.closedTabs, { action: 'remove', id });
    } catch (error) {
      console.warn('閉じたタブを片付けられません', id, errorText(error));
    }
    return tabId;
  }

  async _bringBack(entry) {
    const note = noteFromDraft(entry, REOPENED_LINE);
    const read = entry.file === 'unchanged' ? await this._opening.readDraftFile(entry) : null;
    const open = read ? this._model.tabOfFile(read.file) : null;
    // The file is open already: that tab is it, unless this one held work
    // the other does not show.
    if (open && !entry.unsaved) {
      this._tabs.switchTab(open);
      this._view.focusActiveBody();
      return open;
    }
    const tabId = this._tabs.createTab();
    if (!tabId) return null;
    if (read && !open) {
      this._opening.fill(tabId, read);
      if (entry.unsaved) {
        this._opening.fill(tabId, { note, file: read.file }, { keepSnapshot: true });
        this._model.restoredOverFile(tabId);
      }
    } else {
      // Tied to nothing now, what it held is in no file: unsaved, unless it
      // was tied to nothing and counted as saved already.
      this._opening.fill(tabId, { note, file: null }, { keepSnapshot: entry.unsaved || Boolean(entry.path) });
      const why = open ? 'fileOpen' : { changed: 'fileChanged', gone: 'fileGone', unchanged: 'fileGone' }[entry.file];
      if (why) this._notices.show(BIN_WORDS[why]);
    }
    this._view.placeCaret(tabId, entry.caret);
    this._view.focusActiveBody();
    return tabId;
  }
}
