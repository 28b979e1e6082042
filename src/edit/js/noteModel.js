// The one owner of every fact about every tab: the file it is tied to and
// what that file held, the snapshot of what it last saved or loaded, its
// edits, whether it is large, the caret and the undo histories the view
// made for it, and whether it shows a draft restored over its file. Only
// the model decides "unsaved", "large" and "tied".
//
// A tab's title and body are read only through read(): the view is the
// model's source for them, and no other module reads a body.
//
// Events, each with { tabId, ... }:
//   added      a tab was made (blank, tied to nothing)
//   changed    its title or body changed (cheap: a timer is all a
//              subscriber should start here)
//   settled    after a change, once the tab may be read: at once, or for a
//              large note after a pause in typing ({ data, unsaved })
//   recorded   a snapshot was recorded ({ isShown, unsaved, line })
//   tied       its file changed ({ file }; null when untied)
//   filled     its content was replaced as a whole (a file, a draft)
//   cleared    the last tab was emptied in place of being closed
//   closed     the tab is gone
//   saveFailed its own save failed: its work is only in the page
import { EMPTY_BODY } from './utils.js';

// A note with more markup than this waits for a pause in typing before it
// is read again, and keeps its large-note handling (one threshold for all).
export const LARGE_NOTE = 512 * 1024;
const SETTLE_PAUSE = 400;
// A hidden window paints no frames: a large fill is confirmed after this.
const SETTLE_WAIT_LIMIT = 1000;

function clean(data) {
  return { title: data?.title || '', content: data?.content || EMPTY_BODY };
}

function same(a, b) {
  return Boolean(a) && Boolean(b) && a.title === b.title && a.content === b.content;
}

// Runs `fn` once the frame after this one has been painted too, so that the
// frames showing a note just filled are not held up; in a window that
// paints nothing, after the limit.
function afterPaintSettles(fn) {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    fn();
  };
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(run, 0)));
  setTimeout(run, SETTLE_WAIT_LIMIT);
}

function fileRecord(file) {
  return {
    kind: 'note', lineEnding: null, text: null, textContent: null, identity: null, encoding: null, byteForms: null, ...file,
  };
}

// What a tab shows of its file: where it is, and how it is written.
function sameKindOfFile(a, b) {
  return a?.path === b?.path && a?.kind === b?.kind && a?.encoding === b?.encoding;
}

class TabRecord {
  constructor(id) {
    this.id = id;
    // { path, identity, kind: 'note' | 'text', lineEnding, text, textContent,
    //   encoding, byteForms } (a text file's encoding as the host names it,
    //   and the forms it writes some characters in, opaque here)
    this.file = null;
    this.snapshot = clean(null);
    this.edits = 0;
    // Bumped when the content is replaced as a whole: a save begun before
    // then must not tie the new content to a file.
    this.generation = 0;
    // The length of the markup last read from the tab.
    this.shownSize = 0;
    this.caret = null;
    this.history = null;
    // What a tab restored from a draft over its file showed, until changed.
    this.restored = null;
    this.confirmFill = null;
    this.settleTimer = null;
  }
}

export class NoteModel {
  // `source.read(tabId)` gives a tab's { title, content } or null;
  // `canWriteBack` says whether this environment can write a file again.
  constructor({ source, canWriteBack }) {
    this._source = source;
    this._canWriteBack = canWriteBack;
    this._tabs = new Map();
    this._listeners = new Map();
    this.activeId = null;
  }

  // ---- Events ----

  on(type, listener) {
    if (!this._listeners.has(type)) this._listeners.set(type, []);
    this._listeners.get(type).push(listener);
  }

  _emit(type, detail) {
    for (const listener of this._listeners.get(type) ?? []) listener(detail);
  }

  // ---- Tabs ----

  has(tabId) {
    return this._tabs.has(tabId);
  }

  // In the order the tabs were made, which is the tab bar's.
  ids() {
    return [...this._tabs.keys()];
  }

  _tab(tabId) {
    return this._tabs.get(tabId) ?? null;
  }

  add(tabId) {
    this._tabs.set(tabId, new TabRecord(tabId));
    this._emit('added', { tabId });
  }

  remove(tabId) {
    const tab = this._tab(tabId);
    if (!tab) return;
    clearTimeout(tab.settleTimer);
    this._tabs.delete(tabId);
    if (this.activeId === tabId) this.activeId = null;
    this._emit('closed', { tabId });
  }

  // The last tab is emptied instead of closed: it is tied to nothing and
  // keeps its snapshot, so the loss still counts as unsaved.
  clear(tabId) {
    const tab = this._tab(tabId);
    if (!tab) return;
    this._replaced(tab);
    tab.file = null;
    tab.shownSize = 0;
    this._emit('cleared', { tabId });
    this.settle(tabId);
  }

  // ---- Reading ----

  // The tab's title and body as shown, or null for a tab that is gone.
  read(tabId) {
    this._tab(tabId)?.confirmFill?.();
    return this._source.read(tabId);
  }

  snapshotOf(tabId) {
    return this._tab(tabId)?.snapshot ?? null;
  }

  isUnsaved(tabId, data = this.read(tabId)) {
    const tab = this._tab(tabId);
    if (!tab || !data) return false;
    return !same(clean(data), tab.snapshot);
  }

  isLarge(tabId) {
    const tab = this._tab(tabId);
    return Boolean(tab) && Math.max(tab.shownSize, tab.snapshot.content.length) > LARGE_NOTE;
  }

  edits(tabId) {
    return this._tab(tabId)?.edits ?? 0;
  }

  generation(tabId) {
    return this._tab(tabId)?.generation ?? 0;
  }

  // ---- Files ----

  fileOf(tabId) {
    return this._tab(tabId)?.file ?? null;
  }

  filePath(tabId) {
    return this.fileOf(tabId)?.path ?? null;
  }

  isTied(tabId) {
    return Boolean(this.filePath(tabId));
  }

  // A tab tied to a text file keeps what a text file keeps: no formatting.
  keepsFormatting(tabId) {
    return this.fileOf(tabId)?.kind !== 'text';
  }

  // The tab that shows this file: the same identity (a link or a second
  // name of it) or, where no identity is known, the same path.
  tabOfFile({ path, identity }) {
    for (const tab of this._tabs.values()) {
      const file = tab.file;
      if (!file) continue;
      if (identity && file.identity ? file.identity === identity : file.path === path) return tab.id;
    }
    return null;
  }

  tie(tabId, file) {
    const tab = this._tab(tabId);
    if (!tab) return;
    tab.file = file ? fileRecord(file) : null;
    this._emit('tied', { tabId, file: tab.file });
  }

  // Whether the page writes this tab to its file by itself. A tab restored
  // from a draft over its file waits until the user changes it: what it
  // shows came from the draft, not from them.
  savesItself(tabId) {
    return this.isTied(tabId) && this._canWriteBack && !this.holdsBack(tabId);
  }

  holdsBack(tabId) {
    const tab = this._tab(tabId);
    if (!tab?.restored) return false;
    if (same(this.read(tabId), tab.restored)) return true;
    tab.restored = null;
    return false;
  }

  // ---- Changes ----

  changed(tabId) {
    const tab = this._tab(tabId);
    if (!tab) return;
    tab.edits += 1;
    this._emit('changed', { tabId, large: this.isLarge(tabId) });
    clearTimeout(tab.settleTimer);
    if (this.isLarge(tabId)) {
      tab.settleTimer = setTimeout(() => this.settle(tabId), SETTLE_PAUSE);
    } else {
      tab.settleTimer = null;
      this.settle(tabId);
    }
  }

  // Brings the readers of a tab up to date now: all tabs whose settling
  // waits, or the one given.
  settlePending(tabId = null) {
    for (const tab of tabId ? [this._tab(tabId)] : this._tabs.values()) {
      if (tab?.settleTimer) this.settle(tab.id);
    }
  }

  settle(tabId) {
    const tab = this._tab(tabId);
    if (!tab) return;
    clearTimeout(tab.settleTimer);
    tab.settleTimer = null;
    const data = this.read(tabId);
    if (!data) return;
    tab.shownSize = data.content.length;
    this._emit('settled', { tabId, data: clean(data), unsaved: this.isUnsaved(tabId, data) });
  }

  // ---- Snapshots ----

  // Records what the tab shows now, or, when given, what was just written
  // to its file (the tab may have moved on while the write was under way;
  // `isShown` says it has not, so the body need not be read again).
  // `line` is the footer's account of it.
  // `time` is when a save wrote it.
  record(tabId, written = null, { isShown = !written, line = null, time = null } = {}) {
    const tab = this._tab(tabId);
    if (!tab) return;
    const data = written ?? this.read(tabId);
    if (!data) return;
    tab.snapshot = clean(data);
    tab.restored = null;
    const unsaved = isShown ? false : this.isUnsaved(tabId);
    this._emit('recorded', { tabId, isShown, unsaved, line, time, data: tab.snapshot });
  }

  // A save of `save` (from startSave) ended well: the file holds what it
  // wrote. Only the tab it was read from, still holding the same content,
  // is tied to the file and counts as saved.
  saved(save, { file = null, line = null, time = null }) {
    if (!this.stillCurrent(save)) return false;
    const tab = this._tab(save.tabId);
    if (file) {
      const before = tab.file;
      tab.file = fileRecord({ ...tab.file, ...file });
      if (!sameKindOfFile(tab.file, before)) this._emit('tied', { tabId: tab.id, file: tab.file });
    }
    const isShown = tab.edits === save.edits;
    this.record(save.tabId, save.written, { isShown, line, time });
    return true;
  }

  // What a save needs to know later whether its answer still applies.
  startSave(tabId, data) {
    return {
      tabId, generation: this.generation(tabId), edits: this.edits(tabId), written: clean(data),
    };
  }

  stillCurrent({ tabId, generation }) {
    return this.has(tabId) && this.generation(tabId) === generation;
  }

  saveFailed(tabId, reason) {
    if (this.has(tabId)) this._emit('saveFailed', { tabId, reason });
  }

  // ---- Filling ----

  // The view has just put `note` into the tab (a file, a draft, an upload):
  // it starts a history of its own, is tied to `file` (or to nothing), and
  // counts as saved as it shows now, unless `keepSnapshot` (a draft shown
  // over the file it was tied to counts against what that file holds).
  filled(tabId, note, { file = null, keepSnapshot = false, line = null } = {}) {
    const tab = this._tab(tabId);
    if (!tab) return;
    this._replaced(tab);
    tab.shownSize = note.content.length;
    if (file) tab.file = fileRecord(file);
    else if (!keepSnapshot) tab.file = null;
    this._emit('filled', { tabId, note, file: tab.file, line });
    if (keepSnapshot) this.settle(tabId);
    else if (tab.shownSize > LARGE_NOTE) this._recordBeforePaint(tab, note);
    else this.record(tabId);
    // A text file is written back as it was read until its body changes.
    // A note made from the lines knows that markup without reading it back.
    if (tab.file?.kind === 'text' && !keepSnapshot) {
      tab.file.textContent = note.lines ? note.content : this._source.read(tabId)?.content ?? null;
    }
  }

  // A draft shown over the file it was tied to: unsaved until saved, and
  // left alone by auto-save until the user changes it.
  restoredOverFile(tabId) {
    const tab = this._tab(tabId);
    if (tab && tab.file) tab.restored = clean(this.read(tabId));
  }

  _replaced(tab) {
    tab.generation += 1;
    tab.edits += 1;
    this.forgetEditing(tab.id);
  }

  // The tab's content was replaced as a whole: its undo steps and caret
  // belong to what is gone.
  forgetEditing(tabId) {
    const tab = this._tab(tabId);
    if (!tab) return;
    tab.caret = null;
    tab.history?.body.reset();
    tab.history?.title.reset();
  }

  // Reading a body of megabytes back takes as long as a tenth of the open,
  // before the note is painted. The markup the tab was filled from stands in
  // for it until then: the body shows exactly that markup as the engine
  // writes it out, or the tab would count as unsaved (never as saved when it
  // is not: whatever equals the loaded markup is what the file holds). Once
  // the note is painted, or when read first, the body is read, if nothing
  // has touched it since.
  _recordBeforePaint(tab, note) {
    this.record(tab.id, clean(note), { isShown: true });
    const untouched = this._source.untouchedCheck(tab.id);
    const edits = tab.edits;
    const snapshot = tab.snapshot;
    const confirm = () => {
      if (tab.confirmFill !== confirm) return;
      tab.confirmFill = null;
      if (!this.has(tab.id) || tab.edits !== edits || !untouched() || tab.snapshot !== snapshot) return;
      const shown = this._source.read(tab.id);
      if (!shown || same(clean(shown), snapshot)) return;
      if (tab.file?.kind === 'text' && tab.file.textContent === note.content) tab.file.textContent = shown.content;
      this.record(tab.id, shown, { isShown: true });
      this._emit('settled', { tabId: tab.id, data: clean(shown), unsaved: false });
    };
    tab.confirmFill = confirm;
    afterPaintSettles(confirm);
  }

  // ---- What the view keeps here ----

  historyOf(tabId) {
    return this._tab(tabId)?.history ?? null;
  }

  setHistory(tabId, history) {
    const tab = this._tab(tabId);
    if (tab) tab.history = history;
  }

  caretOf(tabId) {
    return this._tab(tabId)?.caret ?? null;
  }

  setCaret(tabId, range) {
    const tab = this._tab(tabId);
    if (tab) tab.caret = range;
  }
}
