// The one owner of what the page knows about its tabs besides their
// elements: the tab cache kept in page storage, the snapshots of what each
// tab last saved or loaded, the active tab, and the file each tab is tied to.
import { EMPTY_BODY } from './utils.js';

export const TAB_CACHE_STORAGE_KEY = 'Larkspen-tabCache-v2';

function now() {
  return new Date().toLocaleString();
}

export class TabState {
  constructor() {
    this.cache = new Map();
    this.snapshots = new Map();
    this.activeId = null;
    this._load();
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

  // Every change of the cache is written through to page storage.
  save() {
    try {
      localStorage.setItem(TAB_CACHE_STORAGE_KEY, JSON.stringify(Object.fromEntries(this.cache)));
    } catch (error) {
      console.warn('tabCache保存失敗', error);
    }
  }

  // A fresh tab: empty, tied to nothing.
  add(tabId) {
    this.cache.set(tabId, { title: '', content: EMPTY_BODY, filePath: null, lastEdited: now() });
    this.save();
  }

  // Merges fields into the tab's entry (creating it) and writes through.
  update(tabId, fields) {
    this.cache.set(tabId, Object.assign(this.cache.get(tabId) ?? {}, fields));
    this.save();
  }

  // What the tab shows, as its cache entry records it.
  recordShown(tabId, data) {
    this.update(tabId, { title: data.title || '', content: data.content || EMPTY_BODY, lastEdited: now() });
  }

  remove(tabId) {
    this.cache.delete(tabId);
    this.snapshots.delete(tabId);
    this.save();
  }

  filePathOf(tabId) {
    return this.cache.get(tabId)?.filePath ?? null;
  }

  // ---- Snapshots: what was last saved or loaded ----

  recordSnapshot(tabId, data) {
    this.snapshots.set(tabId, { title: data.title || '', content: data.content || EMPTY_BODY });
  }

  differsFromSnapshot(tabId, data) {
    const snapshot = this.snapshots.get(tabId);
    if (!snapshot) return true;
    return data.title !== snapshot.title || data.content !== snapshot.content;
  }
}
