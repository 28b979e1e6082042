// Opening files into tabs, on every road: the open dialog, a path (the
// start-up file and dropped files), the browser's own file chooser, and a
// draft's file. Each road asks the host or the browser for what the file
// holds, hands that to the one reader, and puts the note into a new tab;
// a file that a tab already shows is opened by switching to that tab.
import { errorText } from './utils.js';
import {
  ReadRefusal, fileNameOf, isAcceptedUpload, isNoteLike, noteFromValue, readOpenedFile, readUploadedFile,
} from './noteReader.js';
import { ERROR, errorCode } from './protocol.js';
import { afterNextPaint } from './engineQuirks.js';
import { tooLargeQuestion } from './largeFiles.js';
import { byId } from './pageDocument.js';

const LOADED_FOCUS_DELAY = 100;
const OPENED_FOCUS_DELAY = 0;
// A file that takes longer than this to arrive says that it is loading.
const LOADING_NOTICE_DELAY = 200;
// Filling a tab with this much text keeps the page busy for long enough that
// the notice is painted first; the fill itself gives no chance to paint.
const SLOW_FILL = 1024 * 1024;

// What each road says when a file cannot become a note.
const WORDS = {
  broken: 'ファイルの読み込み中にエラーが発生しました',
  notJson: 'ファイル形式が正しくありません',
  empty: 'ファイルの内容が空です',
  notNote: '無効な .lkp/.txt ファイル形式です。',
  notAccepted: '開けるファイルは .lkp, .json, .txt のみです。',
  notLarkspenNote: 'このファイルは Larkspen のメモではありません',
  noEncoding: 'このファイルの文字コードがわかりませんでした',
};

// What the user is told of a file that cannot be read as text in `encoding`.
function notInEncodingWords(name, encoding) {
  return `このファイルは ${encoding} では読めません\n${name}`;
}

const REOPEN = '開き直す(_R)';

function reopenQuestion(encoding) {
  return `未保存の変更は失われます。${encoding} で開き直しますか？`;
}

function answerSize(answer) {
  return answer.data?.content?.length ?? answer.txtContent?.length ?? 0;
}

// A file's text refused by the host for not being JSON: with the host's
// reason, or, for an empty file, as empty.
function notJsonWords(error) {
  return error.details?.empty ? WORDS.empty : WORDS.notJson;
}

export class NoteOpening {
  // `tabs` makes and switches tabs (tabs.js); `access` is how this
  // environment reaches files; `notices` shows the loading notice.
  constructor({ model, view, tabs, access, notices, dialogs, questions, inDesktopHost }) {
    this._model = model;
    this._questions = questions;
    this._view = view;
    this._tabs = tabs;
    this._access = access;
    this._notices = notices;
    this._dialogs = dialogs;
    this._inDesktopHost = inDesktopHost;
  }

  // ---- Into a tab ----

  // Puts a note into the tab (a new one unless given) and ties it to `file`.
  fill(tabId, { note, file }, { keepSnapshot = false } = {}) {
    this._view.fill(tabId, note);
    this._model.filled(tabId, note, { file, keepSnapshot });
    this._view.placeCaretAfterFill(tabId);
  }

  // The tab already showing this file, made active; null when none does.
  _switchToOpen(file) {
    const tabId = file ? this._model.tabOfFile(file) : null;
    if (tabId) this._tabs.switchTab(tabId);
    return tabId;
  }

  // `value` as a note record (the loader behind loadLarkspenFileData): into
  // the tab given or a new one, tied to `filePath` when it is a note.
  loadValue(value, filePath = null, tabId = null) {
    if (!value) return false;
    try {
      const id = tabId ?? this._tabs.createTab();
      if (!id) return false;
      const read = value.__isTxtLarkspen && filePath
        ? readOpenedFile({ path: filePath, fileName: fileNameOf(filePath), txtContent: String(value.content ?? '') })
        : readOpenedFile({ path: filePath, data: value });
      if (value.__isTxtLarkspen) read.note = noteFromValue(value);
      this.fill(id, { note: read.note, file: filePath ? read.file : null });
      return true;
    } catch (error) {
      console.error('読み込みエラー:', error);
      alert(WORDS.broken);
      return false;
    }
  }

  // A file the host opened into a new tab, or the tab that already shows it.
  // JSON that is no note opens nothing: an empty tab would say nothing of why.
  _openAnswer(answer, focusDelay) {
    if (this._switchToOpen({ path: answer.path, identity: answer.identity })) return;
    if (typeof answer.txtContent !== 'string' && !isNoteLike(answer.data)) {
      alert(`${WORDS.notLarkspenNote}\n${fileNameOf(answer.path)}`);
      return;
    }
    const tabId = this._tabs.createTab();
    if (!tabId) return;
    try {
      this.fill(tabId, readOpenedFile(answer));
    } catch (error) {
      console.error('読み込みエラー:', error);
      alert(error instanceof ReadRefusal ? WORDS.broken : errorText(error));
      return;
    }
    this._view.focusBodyLater(tabId, focusDelay);
  }

  // ---- The open dialog ----

  async openFile() {
    const access = this._access();
    if (!access.openDialog) {
      byId('uploadFileInput')?.click();
      return;
    }
    let answer;
    try {
      const near = this._model.filePath(this._model.activeId);
      answer = await this._dialogs.withFileDialog(() => access.openDialog(near));
    } catch (error) {
      if (errorCode(error) === ERROR.tooLarge) {
        if (await this._agreesToOpen(error.details)) await this.openPath(error.details.path, { agreed: true });
        return;
      }
      console.error('ファイル読み込みエラー:', errorText(error));
      alert(errorCode(error) === ERROR.notDecodable ? WORDS.noEncoding : `ファイルを開けませんでした\n${errorText(error)}`);
      return;
    }
    if (!answer?.success || !answer.path) return;
    const notice = this._loadingNotice(fileNameOf(answer.path));
    try {
      await this._announceSlowFill(notice, answerSize(answer));
      this._openAnswer(answer, OPENED_FOCUS_DELAY);
    } finally {
      notice.hide();
    }
  }

  async _agreesToOpen(details) {
    return Boolean(await window.confirm(tooLargeQuestion(details)));
  }

  async _announceSlowFill(notice, size) {
    if (size <= SLOW_FILL) return;
    notice.showNow();
    await afterNextPaint();
  }

  // ---- By path: the start-up file, dropped files, a draft's file ----

  // `agreed`: the user has already said yes to opening a file this large.
  async openPath(filePath, { agreed = false } = {}) {
    if (!filePath || !this._inDesktopHost) return;
    if (this._switchToOpen({ path: filePath })) return;
    const notice = this._loadingNotice(fileNameOf(filePath));
    try {
      const answer = await this._readPath(filePath, agreed, notice);
      if (!answer) return;
      await this._announceSlowFill(notice, answerSize(answer));
      this._openAnswer(answer, LOADED_FOCUS_DELAY);
    } catch (error) {
      this._refusedPath(filePath, error);
    } finally {
      notice.hide();
    }
  }

  _refusedPath(filePath, error) {
    if (errorCode(error) === ERROR.notDecodable) {
      alert(`${WORDS.noEncoding}\n${filePath}`);
      return;
    }
    if (errorCode(error) === ERROR.notJson) {
      const words = notJsonWords(error);
      // A file that is there but not a note still gets its (empty) tab.
      if (words !== WORDS.empty) this._tabs.createTab();
      alert(words);
      return;
    }
    console.error('ファイル読み込みエラー:', errorText(error));
    alert(`ファイルの読み込みに失敗しました\n${filePath}\n${errorText(error)}`);
  }

  // What the host opened at the path; null when it is too large and the
  // user says no. Nothing loads while the question waits, so the notice
  // waits too.
  async _readPath(path, agreed, notice) {
    const open = this._access().openPath;
    if (agreed) return open(path, { force: true });
    try {
      return await open(path);
    } catch (error) {
      if (errorCode(error) !== ERROR.tooLarge) throw error;
      notice.hide();
      if (!(await this._agreesToOpen(error.details))) return null;
      notice.showNow();
      return open(path, { force: true });
    }
  }

  // The file a draft's tab was tied to, read as an open would, without
  // asking about its size (the user had it open); null when it is gone or
  // no longer what the draft's tab showed.
  async readDraftFile(draft) {
    try {
      // A closed tab's text file is read in the encoding it was shown in.
      const read = readOpenedFile(await this._access().openPath(draft.path, { force: true, encoding: draft.encoding ?? null }));
      if (!read.file || (draft.kind === 'text') !== (read.file.kind === 'text')) return null;
      if (draft.kind === 'text' && draft.lineEnding) read.file.lineEnding = draft.lineEnding;
      return read;
    } catch (error) {
      console.warn('下書きのファイルを開けません', draft.path, errorText(error));
      return null;
    }
  }

  // ---- Another encoding ----

  // Reads a text tab's file again in `encoding`, into the same tab, when the
  // one it was found to be in was wrong. Work not yet saved would go: the
  // user is asked first. True when the tab now shows the file so read.
  async reopenAs(tabId, encoding) {
    const file = this._model.fileOf(tabId);
    const open = this._access().openPath;
    if (file?.kind !== 'text' || !open) return false;
    if (this._model.isUnsaved(tabId) && !(await this._questions?.confirm(reopenQuestion(encoding), REOPEN))) return false;
    let answer;
    try {
      answer = await open(file.path, { force: true, encoding });
    } catch (error) {
      if (errorCode(error) !== ERROR.notDecodable) {
        console.error('ファイル読み込みエラー:', errorText(error));
        alert(`ファイルの読み込みに失敗しました\n${file.path}\n${errorText(error)}`);
      } else {
        alert(notInEncodingWords(fileNameOf(file.path), encoding));
      }
      return false;
    }
    if (!this._model.has(tabId) || typeof answer?.txtContent !== 'string') return false;
    this.fill(tabId, readOpenedFile(answer));
    return true;
  }

  // A file that is slow to arrive says so until its tab is filled.
  _loadingNotice(name) {
    let hide = null;
    const show = () => {
      hide ??= this._notices.showLasting(`⏳ 読み込み中… ${name}`);
    };
    const timer = setTimeout(show, LOADING_NOTICE_DELAY);
    return {
      showNow: () => {
        clearTimeout(timer);
        show();
      },
      hide: () => {
        clearTimeout(timer);
        hide?.();
        hide = null;
      },
    };
  }

  // ---- The browser's file chooser ----

  // The desktop host opens files through its own dialog; everywhere else the
  // browser's chooser lands here. A file opened this way is tied to no path.
  async onUploadFileChange(event) {
    const input = event.target;
    const file = input.files?.[0];
    if (this._inDesktopHost || !file) {
      input.value = '';
      return;
    }
    if (!isAcceptedUpload(file)) {
      alert(WORDS.notAccepted);
      input.value = '';
      return;
    }
    let read = null;
    let refusal = null;
    try {
      read = readUploadedFile(file, await file.text());
    } catch (error) {
      refusal = error;
    }
    input.value = '';
    // Text that is no JSON at all opens nothing; a value that is not a note
    // gets its tab, as any file that was read does.
    if (refusal && refusal.reason !== 'notNote' && refusal.reason !== 'broken') {
      alert(WORDS.notNote);
      return;
    }
    const tabId = this._tabs.createTab();
    if (!tabId) return;
    if (refusal) {
      alert(refusal.reason === 'broken' ? WORDS.broken : WORDS.notNote);
      return;
    }
    this.fill(tabId, read);
    this._view.focusBodyLater(tabId, OPENED_FOCUS_DELAY);
  }
}
