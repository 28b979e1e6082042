// The tab cache: per tab, its title, body, file and last change, written
// through to page storage. It follows the note model's events; nothing in
// the page reads an entry back but its file path, which the model owns.
import { EMPTY_BODY } from './utils.js';

export const TAB_CACHE_STORAGE_KEY = 'Larkspen-tabCache-v2';
// A cache holding more markup than this is written after a pause in typing
// instead of at every keystroke: each write serialises every tab.
const LARGE_CACHE = 1024 * 1024;
const WRITE_PAUSE = 500;

function now() {
  return new Date().toLocaleString();
}

export class TabCache {
  constructor() {
    this.cache = new Map();
    this._pendingWrite = null;
    this._refusedLength = Infinity;
    this._load();
  }

  // The model's events that change an entry.
  follow(model) {
    model.on('added', ({ tabId }) => this.add(tabId));
    model.on('cleared', ({ tabId }) => this.add(tabId));
    model.on('settled', ({ tabId, data }) => this.recordShown(tabId, data));
    model.on('tied', ({ tabId, file }) => this.update(tabId, { filePath: file?.path ?? null }));
    // A tab filled from a file records the file; a note's own time stands
    // for when it was last changed.
    model.on('filled', ({ tabId, note, file }) => {
      if (!file) return;
      const lastEdited = file.kind === 'text' ? now() : note.lastEdited;
      this.update(tabId, { filePath: file.path, title: note.title, content: note.content, lastEdited });
    });
    model.on('recorded', ({ tabId, time }) => {
      if (time) this.update(tabId, { lastEdited: time });
    });
    model.on('closed', ({ tabId }) => this.remove(tabId));
  }

  _load() {
    try {
      const stored = localStorage.getItem(TAB_CACHE_STORAGE_KEY);
      if (!stored) return;
      const parsed = JSON.parse(stored);
      for (const [tabId, entry] of Object.entries(parsed ?? {})) this.cache.set(tabId, entry);
    } catch (error) {
      console.warn('tabCache読み込み失敗', error);
    }
  }

  // Tab ids are never reused, so entries of tabs this page does not show
  // can never be shown again; dropping them keeps page storage bounded.
  prune(isShown) {
    for (const tabId of [...this.cache.keys()]) {
      if (!isShown(tabId)) this.cache.delete(tabId);
    }
  }

  save() {
    clearTimeout(this._pendingWrite);
    this._pendingWrite = null;
    // Page storage that refused a cache refuses a larger one too: writing
    // out megabytes only to be refused stalled typing for half a second.
    const length = this._markupLength();
    if (length >= this._refusedLength) {
      console.warn('tabCache保存失敗', `larger than the ${this._refusedLength} characters page storage refused`);
      return;
    }
    try {
      localStorage.setItem(TAB_CACHE_STORAGE_KEY, JSON.stringify(Object.fromEntries(this.cache)));
    } catch (error) {
      if (error?.name === 'QuotaExceededError') this._refusedLength = length;
      console.warn('tabCache保存失敗', error);
    }
  }

  // A fresh tab: empty, tied to nothing.
  add(tabId) {
    this.cache.set(tabId, { title: '', content: EMPTY_BODY, filePath: null, lastEdited: now() });
    this._writeThrough();
  }

  // Merges fields into the tab's entry (creating it) and writes through.
  update(tabId, fields) {
    this.cache.set(tabId, Object.assign(this.cache.get(tabId) ?? {}, fields));
    this._writeThrough();
  }

  recordShown(tabId, data) {
    this.update(tabId, { title: data.title || '', content: data.content || EMPTY_BODY, lastEdited: now() });
  }

  remove(tabId) {
    this.cache.delete(tabId);
    this._writeThrough();
  }

  // A large cache is written after a pause, and at once by flush(): each
  // write serialises every tab, which the opening or saving of a large note
  // and each key typed in it would otherwise wait for.
  _writeThrough() {
    if (this._markupLength() <= LARGE_CACHE) {
      this.save();
      return;
    }
    clearTimeout(this._pendingWrite);
    this._pendingWrite = setTimeout(() => this.save(), WRITE_PAUSE);
  }

  flush() {
    if (this._pendingWrite !== null) this.save();
  }

  _markupLength() {
    let length = 0;
    for (const entry of this.cache.values()) length += entry.content?.length ?? 0;
    return length;
  }
}
