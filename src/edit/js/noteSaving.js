// Saving tabs: the manual save (to the tied file, through the save dialog,
// or as a download), the per-tab auto-save the model's changes start, and
// the write that has to happen before a tied tab may close.
import {
  buildNoteRecord, errorText, noteBodyToPlainText, proposedFileName, toCompactJson, toIndentedJson,
} from './utils.js';
import { isTextFileName } from './noteReader.js';
import { ENCODING, ERROR, errorCode } from './protocol.js';
import { createElement, pageBody } from './pageDocument.js';

const AUTO_SAVE_DELAY = 1000;
const DOWNLOAD_CLEANUP_DELAY = 100;
const DOWNLOAD_MARKER = 'browser_draft.lkp';
const NOT_WRITTEN = '書き込みが完了しませんでした';
export const CHANGED_ELSEWHERE = 'このファイルは他で変更されています';
const OVERWRITE_QUESTION = `${CHANGED_ELSEWHERE}。上書きしますか？`;
const OVERWRITE = '上書き保存(_O)';
const OPEN_IN_TAB_QUESTION = 'このファイルは別のタブで開いています。置き換えますか？（そのタブは閉じます）';

function now() {
  return new Date().toLocaleString();
}

const SAVE_AGAIN = '保存(_S)';
const SAVE_AS_UTF8 = 'UTF-8 で保存(_U)';

// A character the file's encoding cannot hold: `details` as the host gives them.
function unencodableWords({ character, encoding } = {}) {
  return `「${character ?? '?'}」は ${encoding ?? 'この文字コード'} では保存できません`;
}

function unencodableQuestion(details) {
  return `${unencodableWords(details)}。\nUTF-8 で保存しますか？（キャンセルするとファイルはそのままです）`;
}

function autoSaveHeldWords(details) {
  return `${unencodableWords(details)}。自動保存を止めています（Ctrl+S で保存方法を選べます）`;
}

export function notFoundText(path) {
  return `ファイルが見つかりません: ${path}`;
}

// A refusal that the user can overrule by writing anyway: its words, and
// the question a manual save asks once before it does.
function overrulable(error, path) {
  if (errorCode(error) === ERROR.changedOnDisk) return { reason: CHANGED_ELSEWHERE, question: OVERWRITE_QUESTION, action: OVERWRITE };
  if (errorCode(error) === ERROR.notFound) {
    const reason = notFoundText(path);
    return { reason, question: `${reason}\nこの場所にもう一度保存しますか？`, action: SAVE_AGAIN };
  }
  return null;
}

export class NoteSaving {
  // `access` is how this environment reaches files (fileAccess.js);
  // `notices` shows the save indicator; `dialogs` keeps one file dialog at
  // a time; `closeTab` closes another tab a Save As replaced.
  constructor({ model, access, notices, dialogs, questions }) {
    this._model = model;
    this._access = access;
    this._notices = notices;
    this._dialogs = dialogs;
    this._questions = questions;
    this.closeTab = null;
    // One pending auto-save per tab, so typing in one tab never delays another's.
    this._autoSaveTimers = new Map();
    this._autoSaveDelay = AUTO_SAVE_DELAY;
    // Tabs whose auto-save waits because their file's encoding cannot hold
    // a character they show: that character, until it is gone or the user
    // has saved by hand.
    this._heldBack = new Map();
  }

  follow(model) {
    model.on('changed', ({ tabId }) => this.scheduleAutoSave(tabId));
    for (const type of ['cleared', 'filled', 'closed']) {
      model.on(type, ({ tabId }) => {
        this.cancelAutoSave(tabId);
        this._heldBack.delete(tabId);
      });
    }
  }

  // ---- Manual save ----

  // `asNew`: save as, always through the dialog (a download in a browser);
  // the tab is then tied to the file chosen.
  async saveTab(tabId, { asNew = false } = {}) {
    const data = tabId && this._model.read(tabId);
    if (!data) return;
    const save = {
      ...this._model.startSave(tabId, data),
      name: proposedFileName(data.title),
      record: buildNoteRecord(data.title, data.content),
      time: now(),
    };
    try {
      if (!asNew && this._model.isTied(tabId)) await this._saveToTiedFile(save);
      else await this._saveToNewFile(save);
    } catch (error) {
      console.error('保存エラー:', errorText(error));
      alert(`保存に失敗しました: ${errorText(error)}`);
    }
  }

  async _saveToTiedFile(save) {
    // A browser cannot write to a file it once offered; offering it again is
    // the only way a further save can reach the user.
    if (!this._access().canWriteBack) {
      this._download(save);
      return;
    }
    const file = this._model.fileOf(save.tabId);
    // The user decides: whether their version replaces another one, or goes
    // back where the file was; whether a text that its file's encoding
    // cannot hold is saved as UTF-8. Saying no writes nothing.
    let target = file;
    let options = {};
    let answer;
    for (;;) {
      try {
        answer = await this._write(target, save, options);
        break;
      } catch (error) {
        if (errorCode(error) === ERROR.unencodable && target.encoding && target.encoding !== ENCODING.utf8) {
          if (!(await this._questions.confirm(unencodableQuestion(error.details ?? {}), SAVE_AS_UTF8))) return;
          target = { ...target, encoding: ENCODING.utf8, byteForms: null };
          continue;
        }
        const refusal = overrulable(error, file.path);
        if (!refusal || options.force) throw error;
        if (!(await this._questions.confirm(refusal.question, refusal.action))) return;
        options = { force: true };
      }
    }
    if (!answer?.success) throw new Error(NOT_WRITTEN);
    this._afterSave(save, { identity: answer.identity ?? file.identity, encoding: target.encoding, byteForms: target.byteForms });
  }

  async _saveToNewFile(save) {
    const access = this._access();
    if (!access.saveDialog) {
      this._download(save);
      return;
    }
    // A name ending in .txt chosen in the dialog asks for a text file: the
    // host writes the text form there in its first and only write.
    const text = access.keepsTextFiles ? noteBodyToPlainText(save.written.content, '\n') : null;
    const openIdentities = this._openIdentities(save.tabId);
    // Save As starts beside the file the tab is tied to.
    const near = this._model.filePath(save.tabId);
    const request = { name: save.name, record: save.record, data: toCompactJson(save.record), text, openIdentities, near };
    let answer = await this._dialogs.withFileDialog(() => access.saveDialog(request));
    if (answer?.openInTab) answer = await this._replaceOpenFile(save, answer, request);
    if (!answer?.success || !answer.path) return;
    const asText = access.keepsTextFiles && isTextFileName(answer.path);
    // A new file is written in UTF-8, whatever the one the tab came from.
    const written = { path: answer.path, identity: answer.identity ?? null, encoding: null, byteForms: null };
    const file = asText
      ? { ...written, kind: 'text', lineEnding: '\n', text, textContent: save.written.content }
      : { ...written, kind: 'note', lineEnding: null, text: null, textContent: null };
    this._afterSave(save, file);
  }

  // The identities of the files other tabs show: a Save As onto one of
  // them asks first.
  _openIdentities(tabId) {
    return this._model.ids().filter((id) => id !== tabId).map((id) => this._model.fileOf(id)?.identity).filter(Boolean);
  }

  // The file chosen is open in another tab: with the user's yes, this tab's
  // note replaces it and that tab goes, so that two tabs never write one file.
  async _replaceOpenFile(save, answer, request) {
    if (!(await window.confirm(OPEN_IN_TAB_QUESTION))) return null;
    const other = this._model.tabOfFile({ path: answer.path, identity: answer.identity });
    const asText = this._access().keepsTextFiles && isTextFileName(answer.path);
    const data = asText ? request.text : request.data;
    const written = await this._access().overwrite(answer.path, { record: save.record, data }, { force: true });
    if (!written?.success) throw new Error(NOT_WRITTEN);
    if (other && other !== save.tabId) {
      this._model.tie(other, null);
      await this.closeTab?.(other);
    }
    return { success: true, path: answer.path, identity: written.identity ?? answer.identity };
  }

  // Writes a tab to the file it is tied to, as a note or as its text.
  _write(file, save, options = {}) {
    const access = this._access();
    const asText = access.keepsTextFiles && file.kind === 'text';
    const data = asText ? this._plainTextFor(file, save.written.content) : toCompactJson(save.record);
    const form = asText ? { encoding: file.encoding, byteForms: file.byteForms } : {};
    return access.overwrite(file.path, { record: save.record, data, ...form }, options).then((answer) => {
      if (asText && answer?.success) save.textWritten = data;
      return answer;
    });
  }

  // The file was written either way; only the tab it was written from,
  // still holding the same content, is tied to it and counts as saved.
  _afterSave(save, file) {
    this._heldBack.delete(save.tabId);
    const fields = { ...file };
    if (save.textWritten !== undefined) Object.assign(fields, { text: save.textWritten, textContent: save.written.content });
    this._model.saved(save, { file: fields, line: `保存済み (${save.time})`, time: save.time });
    this._notices.show('💾 保存完了');
  }

  _download(save) {
    const blob = new Blob([toIndentedJson(save.record)], { type: 'application/json' });
    const url = URL.createObjectURL(blob);
    const link = createElement('a');
    link.href = url;
    link.download = save.name;
    pageBody().append(link);
    link.click();
    setTimeout(() => {
      link.remove();
      URL.revokeObjectURL(url);
    }, DOWNLOAD_CLEANUP_DELAY);
    this._model.saved(save, { file: { path: DOWNLOAD_MARKER }, time: save.time });
  }

  // A text file is written back as it was read until its body changes.
  _plainTextFor(file, content) {
    return content === file.textContent && typeof file.text === 'string'
      ? file.text
      : noteBodyToPlainText(content, file.lineEnding ?? '\n');
  }

  // ---- Auto-save ----

  cancelAutoSave(tabId) {
    clearTimeout(this._autoSaveTimers.get(tabId));
    this._autoSaveTimers.delete(tabId);
  }

  scheduleAutoSave(tabId) {
    if (!tabId) return;
    this.cancelAutoSave(tabId);
    // A downloaded note has no file the page could write to.
    if (!this._model.savesItself(tabId)) return;
    this._autoSaveTimers.set(tabId, setTimeout(() => {
      this._autoSaveTimers.delete(tabId);
      this.performAutoSave(tabId);
    }, this._autoSaveDelay));
  }

  // True when the tab's file holds what the tab shows afterwards (written
  // now, or nothing to write); false when a write failed.
  async performAutoSave(tabId) {
    const file = this._model.fileOf(tabId);
    const data = file && this._model.read(tabId);
    if (!data || !file.path || !this._model.isUnsaved(tabId, data)) return true;
    const access = this._access();
    if (!access.overwrite) return true;
    // Said once when it began; the tab stays unsaved meanwhile.
    const held = this._heldBack.get(tabId);
    if (held && data.content.includes(held.character)) return false;
    this._heldBack.delete(tabId);
    const save = { ...this._model.startSave(tabId, data), record: buildNoteRecord(data.title, data.content) };
    try {
      const answer = await this._write(file, save);
      if (!answer?.success) throw new Error(NOT_WRITTEN);
      const fields = { identity: answer.identity ?? file.identity };
      if (save.textWritten !== undefined) Object.assign(fields, { text: save.textWritten, textContent: save.written.content });
      if (this._model.saved(save, { file: fields, line: `自動保存 ${new Date().toLocaleTimeString()}`, time: now() })) {
        this._notices.show('✅ 自動保存しました');
      }
      return true;
    } catch (error) {
      if (errorCode(error) === ERROR.unencodable && error.details?.character) {
        this._holdBack(tabId, error.details);
        return false;
      }
      console.error('自動保存エラー:', errorText(error));
      this._autoSaveFailed(tabId, error);
      return false;
    }
  }

  // A text its file's encoding cannot hold is not written behind the
  // user's back, as UTF-8 or otherwise: auto-save waits, and says so once.
  _holdBack(tabId, details) {
    this._heldBack.set(tabId, details);
    const reason = autoSaveHeldWords(details);
    this._notices.show(`⚠️ ${reason}`);
    this._model.saveFailed(tabId, reason);
  }

  // Said where the user looks; the tab stays unsaved, so the next change
  // tries again, and its draft is written at once.
  _autoSaveFailed(tabId, error) {
    const path = this._model.filePath(tabId);
    const reason = overrulable(error, path)?.reason ?? `自動保存できませんでした: ${errorText(error)}`;
    this._notices.show(`⚠️ ${reason}`);
    this._model.saveFailed(tabId, reason);
  }

  // Writes a tied tab's pending change before the tab goes; false when the
  // write failed and the tab must stay.
  flushBeforeClose(tabId) {
    this.cancelAutoSave(tabId);
    return this.performAutoSave(tabId);
  }
}
