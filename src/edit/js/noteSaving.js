// Saving tabs: the manual save (to the tied file, through the save dialog,
// or as a download), the per-tab auto-save, and the write that has to
// happen before a tied tab may close.
import {
  buildNoteRecord, detectLineEnding, errorText, noteBodyToPlainText, proposedFileName, toCompactJson, toIndentedJson,
} from './utils.js';
import { isTextFileName } from './fileKinds.js';
import { fileAccessFor } from './fileAccess.js';

const AUTO_SAVE_DELAY = 1000;
const DOWNLOAD_CLEANUP_DELAY = 100;
const DOWNLOAD_MARKER = 'browser_draft.lkp';
const NOT_WRITTEN = '書き込みが完了しませんでした';
// The host refuses an overwrite with this marker when the file changed on
// disk since this program last read or wrote it.
const CHANGED_ON_DISK = 'changed-on-disk:';
export const CHANGED_ELSEWHERE = 'このファイルは他で変更されています';
const OVERWRITE_QUESTION = `${CHANGED_ELSEWHERE}。上書きしますか？`;

function now() {
  return new Date().toLocaleString();
}

function isChangedOnDisk(error) {
  return errorText(error).startsWith(CHANGED_ON_DISK);
}

function setLastEditedLine(tabId, text) {
  const line = document.getElementById(`lastEdited-${tabId}`);
  if (line) line.textContent = `編集履歴: ${text}`;
}

export class NoteSaving {
  constructor(editor) {
    this.editor = editor;
    // One pending auto-save per tab, so typing in one tab never delays another's.
    this._autoSaveTimers = new Map();
    this._autoSaveDelay = AUTO_SAVE_DELAY;
    // Tabs opened from plain-text files, by tab id: see rememberTextFile.
    this._textFiles = new Map();
    // Bumped whenever a tab's content is replaced as a whole (cleared): a
    // save that started before then must not tie the new content to a file.
    this._generations = new Map();
  }

  get app() {
    return this.editor.app;
  }

  // Looked up at each use: the alternative host's bridge may arrive late.
  _access() {
    return fileAccessFor(this.app?.fileSystemManager?.environment());
  }

  filePathOf(tabId) {
    return this.app?.tabs.filePathOf(tabId) ?? null;
  }

  contentReplaced(tabId) {
    this._generations.set(tabId, this.generationOf(tabId) + 1);
    this.cancelAutoSave(tabId);
  }

  generationOf(tabId) {
    return this._generations.get(tabId) ?? 0;
  }

  // A save's answer belongs to the tab and the content it started from.
  _stillCurrent({ tabId, generation }) {
    return Boolean(document.getElementById(`tabContent-${tabId}`)) && this.generationOf(tabId) === generation;
  }

  tabClosed(tabId) {
    this.cancelAutoSave(tabId);
    this._textFiles.delete(tabId);
    this._generations.delete(tabId);
  }

  // ---- Manual save ----

  // `asNew`: save as, always through the dialog (a download in a browser);
  // the tab is then tied to the file chosen.
  async saveCurrentTab({ asNew = false } = {}) {
    const tabId = this.editor.activeTabId();
    if (!tabId) return;
    const data = this.editor.getTabData(tabId);
    if (!data) return;
    const save = {
      tabId,
      generation: this.generationOf(tabId),
      edits: this.editor.editsOf(tabId),
      name: proposedFileName(data.title),
      record: buildNoteRecord(data.title, data.content),
      written: { title: data.title, content: data.content },
      time: now(),
    };
    const filePath = asNew ? null : this.filePathOf(tabId);
    try {
      if (filePath) await this._saveToTiedFile(save, filePath);
      else await this._saveToNewFile(save);
    } catch (error) {
      console.error('保存エラー:', error);
      alert(`保存に失敗しました: ${errorText(error)}`);
    }
  }

  async _saveToTiedFile(save, filePath) {
    // A browser cannot write to a file it once offered; offering it again is
    // the only way a further save can reach the user.
    if (!this._access().canWriteBack) {
      this._download(save);
      return;
    }
    let answer;
    try {
      answer = await this._writeToFile(save.tabId, filePath, save.record, save.written);
    } catch (error) {
      if (!isChangedOnDisk(error)) throw error;
      // The user decides whether their version replaces the other one.
      if (!(await window.confirm(OVERWRITE_QUESTION))) return;
      answer = await this._writeToFile(save.tabId, filePath, save.record, save.written, { force: true });
    }
    if (!answer?.success) throw new Error(NOT_WRITTEN);
    this._afterSave(save, filePath);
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
    const request = { name: save.name, record: save.record, data: toCompactJson(save.record), text };
    const answer = await this.editor.withFileDialog(() => access.saveDialog(request));
    if (!answer?.success || !answer.path) return;
    if (access.keepsTextFiles && isTextFileName(answer.path) && this._stillCurrent(save)) {
      this._textFiles.set(save.tabId, { path: answer.path, lineEnding: '\n', content: save.written.content, text });
    }
    this._afterSave(save, answer.path);
  }

  // Writes a tab to the file it is tied to; the answer, or null where the
  // page has no way to write.
  async _writeToFile(tabId, filePath, record, written, options = {}) {
    const access = this._access();
    if (!access.overwrite) return null;
    const textFile = access.keepsTextFiles ? this._textFileOf(tabId, filePath) : null;
    const data = textFile ? this._plainTextFor(textFile, written.content) : toCompactJson(record);
    const answer = await access.overwrite(filePath, { record, data }, options);
    if (textFile && answer?.success) Object.assign(textFile, { content: written.content, text: data });
    return answer;
  }

  // The file was written either way; only the tab it was written from, still
  // holding the same content, is tied to it and counts as saved.
  _afterSave(save, filePath) {
    if (this._stillCurrent(save)) {
      this._storeFileLink(save.tabId, { filePath, lastEdited: save.time });
      setLastEditedLine(save.tabId, `保存済み (${save.time})`);
      // Unless the tab changed while the file was written, it still shows
      // what was written: reading a large note again took a tenth of a second.
      const isShown = this.editor.editsOf(save.tabId) === save.edits;
      this.app?.updateLastSavedSnapshot(save.tabId, save.written, { isShown });
    }
    this.app?.showSaveIndicator('💾 保存完了');
  }

  // A tab closed while its save was under way gets no cache entry back.
  _storeFileLink(tabId, fields) {
    if (!document.getElementById(`tabContent-${tabId}`)) return;
    this.app?.tabs.update(tabId, fields);
  }

  _download(save) {
    const blob = new Blob([toIndentedJson(save.record)], { type: 'application/json' });
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = save.name;
    document.body.append(link);
    link.click();
    setTimeout(() => {
      link.remove();
      URL.revokeObjectURL(url);
    }, DOWNLOAD_CLEANUP_DELAY);
    this._storeFileLink(save.tabId, { filePath: DOWNLOAD_MARKER, lastEdited: save.time });
    this.app?.updateLastSavedSnapshot(save.tabId, save.written);
  }

  // ---- Plain-text files ----

  // A tab opened from a text file is saved back as text in the file's own
  // line-ending style. Until its body changes, the text read is written back
  // as it was, so a save without edits gives the same bytes.
  rememberTextFile(tabId, filePath, text, lineEnding = detectLineEnding(text)) {
    const content = this.editor.getTabData(tabId)?.content;
    if (content === undefined) return;
    this._textFiles.set(tabId, { path: filePath, lineEnding, content, text });
  }

  // The line-ending style of the text file the tab is tied to; null for a note.
  lineEndingOf(tabId) {
    return this._textFileOf(tabId, this.filePathOf(tabId))?.lineEnding ?? null;
  }

  // Only while the tab is still tied to that same file.
  _textFileOf(tabId, filePath) {
    const textFile = this._textFiles.get(tabId);
    return textFile && textFile.path === filePath ? textFile : null;
  }

  _plainTextFor(textFile, content) {
    return content === textFile.content ? textFile.text : noteBodyToPlainText(content, textFile.lineEnding);
  }

  // ---- Auto-save ----

  // Whether the page can write this tab to a file of its own.
  canWriteBack(tabId) {
    return Boolean(this.filePathOf(tabId)) && this._access().canWriteBack && !this.app?.drafts?.holdsBack(tabId);
  }

  cancelAutoSave(tabId) {
    clearTimeout(this._autoSaveTimers.get(tabId));
    this._autoSaveTimers.delete(tabId);
  }

  scheduleAutoSave(tabId) {
    if (!tabId) return;
    this.cancelAutoSave(tabId);
    // A downloaded note has no file the page could write to.
    if (!this.canWriteBack(tabId)) return;
    this._autoSaveTimers.set(tabId, setTimeout(() => {
      this._autoSaveTimers.delete(tabId);
      this.performAutoSave(tabId);
    }, this._autoSaveDelay));
  }

  // True when the tab's file holds what the tab shows afterwards (written
  // now, or nothing to write); false when a write failed.
  async performAutoSave(tabId) {
    const data = this.editor.getTabData(tabId);
    const filePath = this.filePathOf(tabId);
    if (!data || !filePath) return true;
    if (this.app && !this.app.tabs.differsFromSnapshot(tabId, data)) return true;
    const written = { title: data.title, content: data.content };
    const generation = this.generationOf(tabId);
    const edits = this.editor.editsOf(tabId);
    try {
      const answer = await this._writeToFile(tabId, filePath, buildNoteRecord(data.title, data.content), written);
      if (answer === null) return true;
      if (!answer?.success) throw new Error(NOT_WRITTEN);
      this._afterAutoSave({ tabId, generation, edits }, written);
      return true;
    } catch (error) {
      console.error('自動保存エラー:', error);
      this._autoSaveFailed(tabId, error);
      return false;
    }
  }

  _afterAutoSave(save, written) {
    if (!this._stillCurrent(save)) return;
    this._storeFileLink(save.tabId, { lastEdited: now() });
    this.app?.updateLastSavedSnapshot(save.tabId, written, { isShown: this.editor.editsOf(save.tabId) === save.edits });
    setLastEditedLine(save.tabId, `自動保存 ${new Date().toLocaleTimeString()}`);
    this.app?.showSaveIndicator('✅ 自動保存しました');
  }

  // Said where the user looks; the tab stays unsaved, so the next change
  // tries again.
  _autoSaveFailed(tabId, error) {
    const reason = isChangedOnDisk(error) ? CHANGED_ELSEWHERE : `自動保存できませんでした: ${errorText(error)}`;
    setLastEditedLine(tabId, reason);
    this.app?.showSaveIndicator(`⚠️ ${reason}`);
    this.app?.drafts?.ownSaveFailed(tabId);
  }

  // Writes a tied tab's pending change before the tab goes; false when the
  // write failed and the tab must stay.
  async flushBeforeClose(tabId) {
    this.cancelAutoSave(tabId);
    return this.performAutoSave(tabId);
  }
}
