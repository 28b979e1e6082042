// Opening files into tabs: through the open dialog, by path (the start-up
// file and dropped files), and through the browser's own file chooser; and
// filling a tab from a note record or a plain-text import.
import { EMPTY_BODY, errorText, isNoteShaped, plainTextToNoteBody, removeLastExtension } from './utils.js';
import { isAcceptedUpload, isNoteRecord, isTextFileName, titleFromPath } from './fileKinds.js';
import { fileAccessFor } from './fileAccess.js';
import { agreesToOpen, tooLargeRefusal } from './largeFiles.js';

const LOADED_FOCUS_DELAY = 100;
// A file that takes longer than this to arrive says that it is loading.
const LOADING_NOTICE_DELAY = 200;
const OPENED_FOCUS_DELAY = 0;
// Filling a tab with this much text keeps the page busy for long enough that
// the notice is painted first; the fill itself gives no chance to paint.
const SLOW_FILL = 1024 * 1024;
// A hidden window paints no frames: the fill waits no longer than this.
const PAINT_WAIT_LIMIT = 100;
const SETTLE_WAIT_LIMIT = 1000;

// Resolves once a frame has been painted, or after the limit.
function afterNextPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, PAINT_WAIT_LIMIT);
  });
}

// Runs `fn` once the frame after this one has been painted too, so that
// the frames showing a note just filled are not held up; in a window that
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

function answerSize(answer) {
  return answer.data?.content?.length ?? answer.txtContent?.length ?? 0;
}

function now() {
  return new Date().toLocaleString();
}

// A member that is present must be a string; anything else is a broken file.
function optionalString(value, name) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw new TypeError(`${name} must be a string`);
  return value;
}

function noteFill(data) {
  const content = optionalString(data.content, 'content').trim();
  return {
    title: optionalString(data.title, 'title'),
    content: content || EMPTY_BODY,
    lastEdited: data.lastEdited || now(),
  };
}

function textFill(data) {
  return {
    title: optionalString(data.title, 'title'),
    content: plainTextToNoteBody(optionalString(data.content, 'content')),
    lastEdited: `txtから読み込み: ${now()}`,
    cacheLastEdited: now(),
  };
}

// Any JSON opens, but only a note is tied to its file: otherwise the first
// keystroke's auto-save would replace someone else's data with a note.
function pathToTie(value, filePath) {
  return isNoteRecord(value) ? filePath : null;
}

function textRecord(title, text) {
  return { __isTxtLarkspen: true, title, content: text };
}

export class NoteLoading {
  constructor(app) {
    this.app = app;
    this._confirming = new Map();
  }

  get editor() {
    return this.app.editorManager;
  }

  _openBlankTab() {
    const tabId = this.editor.createNewTab();
    if (tabId) this.editor.switchTab(tabId);
    return tabId;
  }

  // ---- Filling a tab ----

  loadLarkspenFileData(data, filePath = null, tabId = null) {
    if (!data) return false;
    try {
      const id = tabId ?? this._openBlankTab();
      if (!id) return false;
      const fill = data.__isTxtLarkspen ? textFill(data) : noteFill(data);
      this.editor.setTabData(id, fill);
      this.editor.updateTabTitle(id, fill.title);
      this.editor.placeCaretAfterLoad(id);
      const lastEdited = fill.cacheLastEdited ?? fill.lastEdited;
      if (fill.content.length > SLOW_FILL) {
        this._recordLoadedFirst(id, fill, filePath, lastEdited);
        return true;
      }
      // One reading of the filled body serves the cache entry and the snapshot.
      const shown = this.editor.getTabData(id);
      if (filePath) this._tieTabToFile(id, filePath, lastEdited, shown);
      this.app.updateLastSavedSnapshot(id, shown, { isShown: true });
      return true;
    } catch (error) {
      console.error('読み込みエラー:', error);
      alert('ファイルの読み込み中にエラーが発生しました');
      return false;
    }
  }

  // Reading a body of megabytes back takes as long as a tenth of the open,
  // before the note is painted. The markup the tab was filled from stands in
  // for it until then: the body shows exactly that markup as the engine
  // writes it out, or the tab would count as unsaved (never as saved when it
  // is not: whatever equals the loaded markup is what the file holds). Once
  // the note is painted, or when asked first, the body is read, if nothing
  // has touched it since.
  _recordLoadedFirst(tabId, fill, filePath, lastEdited) {
    const loaded = { title: fill.title, content: fill.content };
    if (filePath) this._tieTabToFile(tabId, filePath, lastEdited, loaded);
    this.app.updateLastSavedSnapshot(tabId, loaded, { isShown: true });
    const untouched = this._untouchedCheck(tabId);
    const snapshot = this.app.tabs.snapshots.get(tabId);
    const confirm = () => {
      // Once only, and never for a fill that a later one replaced.
      if (this._confirming.get(tabId) !== confirm) return;
      this._confirming.delete(tabId);
      if (!untouched() || this.app.tabs.snapshots.get(tabId) !== snapshot) return;
      const shown = this.editor.getTabData(tabId);
      if (shown.title === loaded.title && shown.content === loaded.content) return;
      if (filePath && this.app.tabs.cache.get(tabId)?.content === loaded.content) {
        this._tieTabToFile(tabId, filePath, lastEdited, shown);
      }
      this.app.updateLastSavedSnapshot(tabId, shown, { isShown: true });
    };
    this._confirming.set(tabId, confirm);
    afterPaintSettles(confirm);
  }

  // Whoever compares the tab with what was loaded before it was painted
  // reads the body now.
  confirmLoaded(tabId) {
    this._confirming.get(tabId)?.();
  }

  // True while the tab's title and body are as they were filled: no edit
  // counted, and the body's blocks still the ones it was filled with (a
  // later fill or an emptied tab replaces them without an edit).
  _untouchedCheck(tabId) {
    const body = document.getElementById(`contentEditable-${tabId}`);
    const edits = this.editor.editsOf(tabId);
    const { firstChild, lastChild, childNodes } = body;
    const count = childNodes.length;
    return () => body.isConnected && this.editor.editsOf(tabId) === edits && body.firstChild === firstChild &&
      body.lastChild === lastChild && body.childNodes.length === count;
  }

  _tieTabToFile(tabId, filePath, lastEdited, shown) {
    this.app.tabs.update(tabId, { filePath, title: shown?.title ?? '', content: shown?.content ?? EMPTY_BODY, lastEdited });
  }

  // A text file's tab keeps the text it was read from, to write it back alike.
  _loadText(title, text, filePath, tabId) {
    if (this.loadLarkspenFileData(textRecord(title, text), filePath, tabId)) {
      this.editor.saving.rememberTextFile(tabId, filePath, text);
    }
  }

  // ---- The open dialog ----

  async openFile() {
    const access = fileAccessFor(this.app.fileSystemManager.environment());
    if (!access.openDialog) {
      document.getElementById('uploadFileInput')?.click();
      return;
    }
    let answer;
    try {
      answer = await this.editor.withFileDialog(access.openDialog);
    } catch (error) {
      const refusal = tooLargeRefusal(error);
      if (refusal) {
        if (await agreesToOpen(refusal)) await this.loadFileFromPath(refusal.path, { agreed: true });
        return;
      }
      console.error('ファイル読み込みエラー:', error);
      alert(`ファイルを開けませんでした\n${errorText(error)}`);
      return;
    }
    if (!answer?.success || !answer.path) return;
    const notice = this._loadingNotice(titleFromPath(answer.path));
    try {
      await this._announceSlowFill(notice, answerSize(answer));
      const tabId = this._openBlankTab();
      if (!tabId) return;
      this._loadOpenedFile(answer, tabId);
      this.editor.focusBodyLater(tabId, OPENED_FOCUS_DELAY);
    } finally {
      notice.hide();
    }
  }

  async _announceSlowFill(notice, size) {
    if (size <= SLOW_FILL) return;
    notice.showNow();
    await afterNextPaint();
  }

  _loadOpenedFile(answer, tabId) {
    const { data, path } = answer;
    if (data) {
      this.loadLarkspenFileData(data, pathToTie(data, path), tabId);
    } else if ('txtContent' in answer && answer.fileName) {
      this._loadText(removeLastExtension(answer.fileName), answer.txtContent ?? '', path, tabId);
    }
  }

  // ---- By path: the start-up file and dropped files ----

  // `agreed`: the user has already said yes to opening a file this large.
  async loadFileFromPath(filePath, { agreed = false } = {}) {
    if (!filePath) return;
    const notice = this._loadingNotice(titleFromPath(filePath));
    try {
      const text = await this._readPath(filePath, agreed, notice);
      if (text === null) return;
      // An emptied text file is still a text file; an empty note is broken.
      if (!text && !(text === '' && isTextFileName(filePath))) {
        alert('ファイルの内容が空です');
        return;
      }
      await this._announceSlowFill(notice, text.length);
      const tabId = this._openBlankTab();
      if (!tabId) return;
      if (!this._loadPathText(filePath, text, tabId)) return;
      this.editor.focusBodyLater(tabId, LOADED_FOCUS_DELAY);
    } catch (error) {
      console.error('ファイル読み込みエラー:', error);
      alert(`ファイルの読み込みに失敗しました\n${filePath}\n${errorText(error)}`);
    } finally {
      notice.hide();
    }
  }

  // A file that is slow to arrive says so until its tab is filled.
  _loadingNotice(name) {
    let hide = null;
    const show = () => {
      hide ??= this.app.showLastingIndicator(`⏳ 読み込み中… ${name}`);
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

  // The file's text; null when it is too large and the user says no.
  // Nothing loads while the question waits, so the notice waits too.
  async _readPath(path, agreed, notice) {
    const read = (force) => window.__HOST__.core.invoke('read_file_content', force ? { path, force } : { path });
    if (agreed) return read(true);
    try {
      return await read(false);
    } catch (error) {
      const refusal = tooLargeRefusal(error);
      if (!refusal) throw error;
      notice.hide();
      if (!(await agreesToOpen(refusal))) return null;
      notice.showNow();
      return read(true);
    }
  }

  // False when the text is not a note at all; the new tab then stays empty.
  _loadPathText(filePath, text, tabId) {
    if (isTextFileName(filePath)) {
      this._loadText(titleFromPath(filePath), text, filePath, tabId);
      return true;
    }
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      alert('ファイル形式が正しくありません');
      return false;
    }
    this.loadLarkspenFileData(value, pathToTie(value, filePath), tabId);
    return true;
  }

  // ---- The browser's file chooser ----

  // The desktop host opens files through its own dialog; everywhere else the
  // browser's chooser lands here. A file opened this way is tied to no path.
  async onUploadFileChange(event) {
    const input = event.target;
    if (this.app.fileSystemManager.isDesktopHost) {
      input.value = '';
      return;
    }
    const file = input.files?.[0];
    if (!file) return;
    if (!isAcceptedUpload(file)) {
      alert('開けるファイルは .lkp, .json, .txt のみです。');
      input.value = '';
      return;
    }
    try {
      this._loadUploadedValue(await this.app.fileSystemManager.readFileFromBrowser(file));
    } catch {
      alert('無効な .lkp/.txt ファイル形式です。');
    }
    input.value = '';
  }

  _loadUploadedValue(value) {
    const tabId = this._openBlankTab();
    if (!tabId) return;
    if (value?.__isTxtLarkspen) {
      this.editor.setTabData(tabId, textFill(value));
      this.editor.placeCaretAfterLoad(tabId);
    } else if (isNoteShaped(value)) {
      this.loadLarkspenFileData(value, null, tabId);
    } else {
      alert('無効な .lkp/.txt ファイル形式です。');
      return;
    }
    this.editor.focusBodyLater(tabId, OPENED_FOCUS_DELAY);
    this.app.updateLastSavedSnapshot(tabId);
  }
}
