// Making, switching and closing tabs: the model learns of each, the view
// shows it. Work is never thrown away with a tab.
import { UNSAVED_WARNING } from './utils.js';
import { makeTabId } from './tabElements.js';
import { BIN_WORDS } from './closedTabs.js';

const CLOSE_WITHOUT_SAVING = '保存せずに閉じる(_W)';

export class Tabs {
  constructor({ model, view, saving, notices, questions }) {
    this._model = model;
    this._view = view;
    this._saving = saving;
    this._notices = notices;
    this._questions = questions;
    // The bin of closed tabs (closedTabs.js), where there is one.
    this.bin = null;
  }

  get activeId() {
    return this._model.activeId;
  }

  // A new blank tab, made active; its id, or null when the page has no
  // place for tabs.
  createTab() {
    const tabId = makeTabId();
    this._view.rememberCaret();
    this._model.add(tabId);
    const made = this._view.create(tabId, {
      onSelect: (id) => this.switchTab(id),
      onClose: (id) => this.closeTab(id),
    });
    if (!made) {
      this._model.remove(tabId);
      return null;
    }
    this._model.record(tabId);
    this._model.activeId = tabId;
    this._view.show(tabId);
    return tabId;
  }

  // Switching records nothing as saved: a tab's edits stay unsaved until it
  // is really saved, however often the user moves between tabs.
  switchTab(tabId) {
    if (!this._model.has(tabId)) return;
    this._model.settlePending();
    this._view.rememberCaret();
    this._model.activeId = tabId;
    this._view.show(tabId);
  }

  // Moves `step` tabs along, wrapping; or to the place `index` (-1: last).
  switchBy(step) {
    const ids = this._model.ids();
    if (ids.length < 2) return;
    const at = ids.indexOf(this.activeId);
    this.switchTab(ids[(at + step + ids.length) % ids.length]);
  }

  switchToPlace(index) {
    const ids = this._model.ids();
    const id = index < 0 ? ids[ids.length - 1] : ids[index];
    if (id) this.switchTab(id);
  }

  // A tied tab's pending change is written first (the tab stays if that
  // fails), and an untied tab with unsaved changes asks, then goes only once
  // the bin holds it. A tab with nothing unsaved goes at once (its file
  // holds it, if the bin cannot). Resolves true when the tab went.
  closeTab(tabId) {
    if (!this._model.has(tabId)) return Promise.resolve(false);
    if (this._model.isUnsaved(tabId)) return this._closeWithCare(tabId);
    this.bin?.keep(tabId);
    this._closeNow(tabId);
    return Promise.resolve(true);
  }

  async _closeWithCare(tabId) {
    if (this._model.savesItself(tabId)) {
      if (!(await this._saving.flushBeforeClose(tabId))) {
        this._notices.show('⚠️ 保存できなかったため、タブを閉じませんでした');
        return false;
      }
      // Its file holds it now: the bin is a convenience, not its only copy.
      if (this._model.has(tabId)) this.bin?.keep(tabId);
    } else if (!(await this._questions.confirm(UNSAVED_WARNING, CLOSE_WITHOUT_SAVING))) {
      return false;
    } else if (!(await this._keptInBin(tabId))) {
      return false;
    }
    if (!this._model.has(tabId)) return false;
    this._closeNow(tabId);
    return true;
  }

  // The bin holds the tab as it is now; edits made while it was being
  // written keep the tab open.
  async _keptInBin(tabId) {
    if (!this.bin) return true;
    const edits = this._model.edits(tabId);
    if (!(await this.bin.keep(tabId))) {
      this._notices.show(BIN_WORDS.cannotKeep);
      return false;
    }
    return this._model.edits(tabId) === edits;
  }

  // The page never runs out of tabs: the last one is emptied and untied
  // from its file instead.
  _closeNow(tabId) {
    if (this._model.ids().length <= 1) {
      this._view.fill(tabId, { title: '', content: '' });
      this._model.clear(tabId);
      this._view.focusActiveBody();
      return;
    }
    const wasActive = this._model.activeId === tabId;
    this._view.remove(tabId);
    this._model.remove(tabId);
    const [first] = this._model.ids();
    if (wasActive && first) this.switchTab(first);
    else this._view.focusActiveBody();
  }
}
