// At start-up, the drafts that an instance no longer running left behind
// are offered back with one question. A restored tab shows its draft and
// counts as unsaved; tied to its file (when that is still there and still
// what the tab showed), it counts against what the file holds.
import { errorText } from './utils.js';
import { COMMAND } from './protocol.js';
import { draftFromWrite, noteFromDraft } from './noteReader.js';

export function recoveryQuestion(count) {
  return `前回保存されなかったメモが ${count} 件あります。復元しますか？`;
}

export function discardQuestion(count) {
  return `保存されなかったメモ ${count} 件を破棄します。元に戻せません。破棄しますか？`;
}

// Later is the default: only restore and a discard asked twice change the
// drafts; the next start asks again.
export const RECOVERY_ANSWERS = Object.freeze(['復元(_R)', '後で(_L)', '破棄(_D)']);
const [RESTORE, LATER, DISCARD] = [0, 1, 2];

function when(time) {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? String(time) : date.toLocaleString();
}

export class DraftRecovery {
  constructor({ host, model, tabs, opening, drafts, questions }) {
    this._host = host;
    this._questions = questions;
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
    const offered = Array.isArray(found?.drafts) ? found.drafts.map((d) => (d?.kind === 'write' ? draftFromWrite(d) : d)) : [];
    const drafts = await this._withoutFinishedWrites(offered);
    if (drafts.length === 0) {
      if (offered.length > 0) await this._removeOld();
      return;
    }
    const choice = await this._questions.ask({ text: recoveryQuestion(drafts.length), answers: RECOVERY_ANSWERS, keep: LATER });
    if (choice === RESTORE && (await this._restoreAll(drafts))) await this._removeOld();
    if (choice === DISCARD && (await this._questions.confirm(discardQuestion(drafts.length), RECOVERY_ANSWERS[DISCARD]))) {
      await this._removeOld();
    }
  }

  // True once every restored tab has a draft of its own: only then may the
  // old drafts go.
  async _restoreAll(drafts) {
    const tabs = [];
    for (const draft of drafts) tabs.push(await this._restore(draft));
    const outcomes = await Promise.all(tabs.filter(Boolean).map((tabId) => this._drafts.update(tabId)));
    return outcomes.every(Boolean);
  }

  // A crash just after an in-place write finished can leave its copy behind
  // too: a copy its file already holds offers nothing.
  async _withoutFinishedWrites(drafts) {
    const kept = [];
    for (const draft of drafts) {
      const read = draft.fromWrite ? await this._opening.readDraftFile(draft) : null;
      if (!read || read.note.title !== draft.title || read.note.content !== draft.body) kept.push(draft);
    }
    return kept;
  }

  async _removeOld() {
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
