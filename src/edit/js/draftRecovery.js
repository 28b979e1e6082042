// At start-up, the drafts that an instance no longer running left behind
// are offered back with one question. A restored tab shows its draft and
// counts as unsaved; tied to its file (when that is still there and still
// what the tab showed), it counts against what the file holds.
import { errorText } from './utils.js';
import { COMMAND } from './protocol.js';
import { noteFromDraft } from './noteReader.js';

export function recoveryQuestion(count) {
  return `前回保存されなかったメモが ${count} 件あります。復元しますか？`;
}

function when(time) {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? String(time) : date.toLocaleString();
}

export class DraftRecovery {
  constructor({ host, model, tabs, opening, drafts }) {
    this._host = host;
    this._model = model;
    this._tabs = tabs;
    this._opening = opening;
    this._drafts = drafts;
    // True once the start-up offer is settled (asked, or nothing to ask).
    this.checked = false;
  }

  async recover() {
    try {
      if (this._host) await this._recover();
    } finally {
      this.checked = true;
    }
  }

  async _recover() {
    let found;
    try {
      found = await this._host.core.invoke(COMMAND.recoverDrafts, { action: 'take' });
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
      const outcomes = await Promise.all(tabs.filter(Boolean).map((tabId) => this._drafts.update(tabId)));
      stored = outcomes.every(Boolean);
    }
    if (!stored) return;
    try {
      await this._host.core.invoke(COMMAND.recoverDrafts, { action: 'remove' });
    } catch (error) {
      console.warn('古い下書きを削除できません', errorText(error));
    }
  }

  // A draft whose file is open in a tab already goes into that tab.
  async _restore(draft) {
    const read = typeof draft.path === 'string' ? await this._opening.readDraftFile(draft) : null;
    const open = read && this._model.tabOfFile(read.file);
    const tabId = open || this._tabs.createTab();
    if (!tabId) return null;
    if (open) this._tabs.switchTab(open);
    const note = noteFromDraft(draft, `下書きから復元 (${when(draft.time)})`);
    if (read && !open) this._opening.fill(tabId, read);
    this._opening.fill(tabId, { note, file: read?.file ?? null }, { keepSnapshot: true });
    if (read) this._model.restoredOverFile(tabId);
    return tabId;
  }
}
