// Owns the tabs: their headers, panes, title fields and rich-text bodies.
import { EMPTY_BODY, UNSAVED_WARNING } from './utils.js';
import { NoteSaving } from './noteSaving.js';
import { renderedLength } from './textCount.js';
import { bodyHistory, titleHistory } from './editHistory.js';
import { noteBodyNodes, pastedNodes } from './markupCleaner.js';
import { DEFAULT_TAB_LABEL, LOCKED_BODY_ATTRIBUTES, buildHeader, buildPane, makeTabId } from './tabElements.js';
import { caretRangeAt, insertNodesAt, rangeAtEndOf, selectOnly } from './selection.js';
import {
  clearAlignment, enclosingQuote, hasVisibleText, paragraphOf, placeTailAfter, regroupIntoBlocks, resetBlock,
} from './blockFormatting.js';


// Markup this long makes every keystroke's bookkeeping wait for a pause.
const LARGE_MARKUP = 512 * 1024;
const BOOKKEEPING_PAUSE = 400;

function countCharacters(body) {
  return renderedLength(body);
}

function isBodyEmpty(body) {
  return body.textContent.trim() === '' && !body.querySelector('img,table,blockquote,ul,ol');
}

function fireSyntheticInput(body) {
  body.dispatchEvent(new Event('input', { bubbles: true }));
}



export class EditorManager {
  constructor(app) {
    this.app = app ?? null;
    this._ownActiveId = null;
    this.saving = new NoteSaving(this);
    // Per tab: { body, title } undo histories, and where the caret was.
    this._histories = new Map();
    this._carets = new Map();
    this._fileDialogShowing = false;
    this._pendingBookkeeping = new Map();
    this._edits = new Map();
  }

  // The active tab is the tab state's, when there is an application.
  get currentTabId() {
    return this.app ? this.app.tabs.activeId : this._ownActiveId;
  }

  set currentTabId(tabId) {
    if (this.app) this.app.tabs.activeId = tabId;
    else this._ownActiveId = tabId;
  }

  // ---- Lookups ----

  _header(tabId) {
    return [...document.querySelectorAll('.tab-item')].find((el) => el.dataset.tabId === tabId) ?? null;
  }

  activeTabId() {
    return this._activeTabId();
  }

  _activeTabId() {
    return this.currentTabId || document.querySelector('.tab-item.active')?.dataset.tabId || null;
  }

  getActiveEditor() {
    const header = document.querySelector('.tab-item.active');
    if (!header) return null;
    return document.getElementById(`contentEditable-${header.dataset.tabId}`);
  }

  // ---- Tabs ----

  createNewTab() {
    const tabId = makeTabId();
    const tabBar = document.getElementById('tabBar');
    if (!tabBar) {
      console.error('tabBar が見つかりません');
      return null;
    }
    this._rememberCaret();
    document.querySelectorAll('.tab-item').forEach((el) => el.classList.remove('active'));
    const header = buildHeader(tabId);
    const newTabButton = tabBar.querySelector('.tab-new-btn');
    if (newTabButton) newTabButton.before(header);
    else tabBar.append(header);
    document.querySelectorAll('.tab-content').forEach((el) => el.classList.remove('active'));
    const editorContent = document.querySelector('.editor-content');
    if (!editorContent) {
      console.error('editor-content が見つかりません');
      return null;
    }
    editorContent.append(buildPane(tabId));
    this.setupTabEditorEvents(tabId);
    header.addEventListener('click', (event) => {
      if (!event.target.classList.contains('tab-close')) this.switchTab(tabId);
    });
    // Neither the header nor its close button keeps the keyboard focus: the
    // active tab's body takes it.
    header.addEventListener('mousedown', (event) => event.preventDefault());
    header.querySelector('.tab-close').addEventListener('click', (event) => {
      event.stopPropagation();
      this.closeTab(tabId);
    });
    if (this.app) {
      this.app.tabs.add(tabId);
      this.app.updateLastSavedSnapshot(tabId);
    }
    this.currentTabId = tabId;
    this.updateCharCount();
    header.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    this.focusActiveBody();
    return tabId;
  }

  // Switching records nothing as saved: a tab's edits stay unsaved until it
  // is really saved, however often the user moves between tabs.
  switchTab(tabId) {
    this.flushBookkeeping();
    this._rememberCaret();
    document.querySelectorAll('.tab-item, .tab-content').forEach((el) => el.classList.remove('active'));
    this._header(tabId)?.classList.add('active');
    document.getElementById(`tabContent-${tabId}`)?.classList.add('active');
    this.currentTabId = tabId;
    this.updateCharCount();
    this._header(tabId)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    this.focusActiveBody();
  }

  // The caret goes back where it last was in the tab (a live range follows
  // the body's changes), or to the end of a tab never visited.
  focusActiveBody() {
    const body = this.getActiveEditor();
    if (!body) return;
    const range = this._carets.get(this._activeTabId());
    body.focus();
    const usable = range && body.contains(range.startContainer) && body.contains(range.endContainer);
    selectOnly(usable ? range : rangeAtEndOf(body));
  }

  _rememberCaret() {
    const tabId = this._activeTabId();
    const body = this.getActiveEditor();
    const selection = window.getSelection();
    if (!tabId || !body || !selection?.rangeCount) return;
    const range = selection.getRangeAt(0);
    if (body.contains(range.startContainer)) this._carets.set(tabId, range.cloneRange());
  }

  // Work is never thrown away with a tab: a tied tab's pending change is
  // written first (the tab stays if that fails), and an untied tab with
  // unsaved changes asks. A tab with nothing unsaved goes at once.
  closeTab(tabId) {
    if (this.app?.hasUnsavedChanges(tabId)) return this._closeWithCare(tabId);
    this._closeNow(tabId);
    return Promise.resolve(true);
  }

  async _closeWithCare(tabId) {
    if (this.saving.canWriteBack(tabId)) {
      if (!(await this.saving.flushBeforeClose(tabId))) {
        this.app?.showSaveIndicator('⚠️ 保存できなかったため、タブを閉じませんでした');
        return false;
      }
    } else if (!(await window.confirm(UNSAVED_WARNING))) {
      return false;
    }
    if (!document.getElementById(`tabContent-${tabId}`)) return false;
    this._closeNow(tabId);
    return true;
  }

  _closeNow(tabId) {
    this.app?.drafts?.tabClosed(tabId);
    if (document.querySelectorAll('.tab-item').length <= 1) {
      this._clearTab(tabId);
      return;
    }
    const header = this._header(tabId);
    const wasActive = Boolean(header?.classList.contains('active'));
    header?.remove();
    document.getElementById(`tabContent-${tabId}`)?.remove();
    this.saving.tabClosed(tabId);
    clearTimeout(this._pendingBookkeeping.get(tabId));
    this._pendingBookkeeping.delete(tabId);
    this._edits.delete(tabId);
    this._histories.delete(tabId);
    this._carets.delete(tabId);
    this.app?.tabs.remove(tabId);
    const first = document.querySelector('.tab-item');
    if (wasActive && first) this.switchTab(first.dataset.tabId);
    else this.focusActiveBody();
  }

  // The page never runs out of tabs: the last one is emptied and unlinked
  // from its file instead. Its snapshot stays, so the loss still counts as
  // an unsaved change.
  _clearTab(tabId) {
    const body = document.getElementById(`contentEditable-${tabId}`);
    const title = document.getElementById(`titleInput-${tabId}`);
    if (body) body.innerHTML = EMPTY_BODY;
    if (title) title.value = '';
    this.saving.contentReplaced(tabId);
    this._forgetEditing(tabId);
    this.updateTabTitle(tabId, '');
    this.app?.tabs.add(tabId);
    this.app?.refreshUnsavedMarker(tabId);
    this.updateCharCount();
  }

  markUnsaved(tabId, unsaved) {
    this._header(tabId)?.classList.toggle('unsaved', unsaved);
  }

  updateTabTitle(tabId, title) {
    const label = this._header(tabId)?.querySelector('.tab-title');
    if (label) label.textContent = hasVisibleText(title) ? title : DEFAULT_TAB_LABEL;
  }

  updateCharCount() {
    const body = this.getActiveEditor();
    if (!body) return undefined;
    const tabId = document.querySelector('.tab-item.active')?.dataset.tabId || this.currentTabId;
    const count = countCharacters(body);
    const counter = document.getElementById(`charCounter-${tabId}`);
    if (counter) counter.textContent = `${count} 文字`;
    body.classList.toggle('empty', isBodyEmpty(body));
    return count;
  }

  // ---- Tab data ----

  getTabData(tabId) {
    const title = document.getElementById(`titleInput-${tabId}`);
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (!title || !body) return null;
    return { title: title.value, content: body.innerHTML || EMPTY_BODY };
  }

  setTabData(tabId, data) {
    const title = document.getElementById(`titleInput-${tabId}`);
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (!title || !body) return;
    title.value = data.title ?? '';
    // A loaded note starts a history of its own.
    this._forgetEditing(tabId);
    const nodes = noteBodyNodes(data.content || '');
    const large = (data.content?.length ?? 0) > LARGE_MARKUP;
    // Set before the nodes arrive, so that the first layout already skips
    // what lies far from the screen.
    this._markLarge(body, large);
    // A note whose markup was all hostile opens with an empty paragraph.
    if (nodes.hasChildNodes()) body.replaceChildren(nodes);
    else body.innerHTML = EMPTY_BODY;
    this.updateTabTitle(tabId, data.title ?? '');
    // A large note's first step of undo would otherwise clone all of it.
    if (large) this._historyOf(tabId)?.body.prepare();
    body.classList.toggle('empty', isBodyEmpty(body));
    const counter = document.getElementById(`charCounter-${tabId}`);
    if (counter) counter.textContent = `${countCharacters(body)} 文字`;
    const lastEdited = document.getElementById(`lastEdited-${tabId}`);
    if (lastEdited && typeof data.lastEdited === 'string' && data.lastEdited !== '') {
      lastEdited.textContent = `編集履歴: ${data.lastEdited}`;
    }
  }

  // ---- Caret ----

  // The caret already stands after what arrived (see placeCaretAfterLoad);
  // this only brings the focus back if nothing holds it, never taking it
  // from where the user has put it since (a field, the find bar).
  focusBodyLater(tabId, delay) {
    setTimeout(() => {
      const body = document.getElementById(`contentEditable-${tabId}`);
      const focusLost = !document.activeElement || document.activeElement === document.body;
      if (body && tabId === this._activeTabId() && focusLost) this.moveCaretToEnd(body);
    }, delay);
  }

  // After a file arrived in the active tab, the caret goes after it.
  placeCaretAfterLoad(tabId) {
    const body = document.getElementById(`contentEditable-${tabId}`);
    if (body && tabId === this._activeTabId()) this.moveCaretToEnd(body);
  }

  moveCaretToEnd(el) {
    el.focus();
    selectOnly(rangeAtEndOf(el));
  }

  // Where content the user asked for goes: the caret in the active body, or
  // the body's end when the caret is elsewhere. Taken before slow work (a
  // picture being compressed), so the content lands where it was asked for
  // even if the user has moved on by then.
  caretTarget() {
    const body = this.getActiveEditor();
    if (!body) return null;
    const selection = window.getSelection();
    const range = selection?.rangeCount ? selection.getRangeAt(0) : null;
    const inBody = range && body.contains(range.commonAncestorContainer);
    return { body, range: inBody ? range.cloneRange() : rangeAtEndOf(body) };
  }

  // The markup is parsed once and cleaned like a note's; its nodes go in.
  insertHtmlAtCaret(html) {
    this.insertHtmlAt(this.caretTarget(), html);
  }

  insertHtmlAt(target, html) {
    const body = target?.body;
    if (!body?.isConnected) return;
    const { range } = target;
    const usable = body.contains(range.startContainer) && body.contains(range.endContainer);
    this.beforeChange(body);
    const after = insertNodesAt(usable ? range : rangeAtEndOf(body), noteBodyNodes(html));
    // The caret follows only in the body the user is in.
    if (body === this.getActiveEditor()) {
      body.focus();
      selectOnly(after);
    }
    this.reportChange(body);
  }

  // ---- Listeners ----

  setupTabEditorEvents(tabId) {
    if (!document.getElementById(`titleInput-${tabId}`) || !document.getElementById(`contentEditable-${tabId}`)) return;
    try {
      document.execCommand('defaultParagraphSeparator', false, 'p');
    } catch {
      // Older engines lack the command; Enter then makes their default blocks.
    }
    // Fresh copies shed any listener attached before.
    for (const id of [`titleInput-${tabId}`, `contentEditable-${tabId}`]) {
      const el = document.getElementById(id);
      el.replaceWith(el.cloneNode(true));
    }
    const title = document.getElementById(`titleInput-${tabId}`);
    const body = document.getElementById(`contentEditable-${tabId}`);
    this._histories.set(tabId, {
      title: titleHistory(title, () => title.dispatchEvent(new Event('input', { bubbles: true }))),
      body: bodyHistory(body, () => this.reportChange(body)),
    });
    this._listenToTitle(tabId, title);
    this._listenToBody(tabId, body);
  }

  _historyOf(tabId) {
    return this._histories.get(tabId) ?? null;
  }

  // The tab's content was replaced as a whole: its undo steps and caret
  // belong to what is gone.
  _forgetEditing(tabId) {
    this._historyOf(tabId)?.body.reset();
    this._historyOf(tabId)?.title.reset();
    this._carets.delete(tabId);
  }

  _listenToTitle(tabId, field) {
    field.addEventListener('input', () => {
      this._countEdit(tabId);
      this.updateTabTitle(tabId, field.value);
      if (this.app) this._afterInput(tabId);
      this._scheduleAutoSave(tabId);
    });
    field.addEventListener('keydown', (event) => {
      // Enter also confirms an input-method conversion; leave that to the IME.
      if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      const body = document.getElementById(`contentEditable-${tabId}`);
      if (body) this.moveCaretToEnd(body);
    });
    this._recordHistoryOf(field, () => this._historyOf(tabId)?.title);
  }

  // A body's changes belong to its own tab, even when it is not the active
  // one (a picture that arrives after the user moved on).
  _listenToBody(tabId, body) {
    body.addEventListener('input', () => {
      this._countEdit(tabId);
      if (!this.app) return;
      this._afterInput(tabId);
      this._scheduleAutoSave(tabId);
    });
    body.addEventListener('keydown', (event) => this._onBodyKey(body, event));
    body.addEventListener('click', () => {
      if (body.classList.contains('empty')) body.focus();
    });
    this._lockBodyAttributes(body);
    body.addEventListener('paste', (event) => this._onPaste(body, event));
    body.addEventListener('drop', (event) => this._onDrop(event));
    body.addEventListener('dragover', (event) => event.preventDefault());
    this._recordHistoryOf(body, () => this._historyOf(tabId)?.body);
  }

  // Every change of a tab's title or body, counted: a tab whose count has
  // not moved still holds what was last read of it.
  _countEdit(tabId) {
    this._edits.set(tabId, this.editsOf(tabId) + 1);
  }

  editsOf(tabId) {
    return this._edits.get(tabId) ?? 0;
  }

  // In a large note the per-keystroke work waits for a pause in typing: the
  // counter, the cache entry and the comparison with the snapshot each read
  // the whole note, even for a key typed in its title. The unsaved marker
  // shows at once.
  _afterInput(tabId) {
    if (!this._isLarge(tabId)) {
      this.updateCharCount();
      this.app.saveCurrentTabToCache(tabId);
      return;
    }
    this.markUnsaved(tabId, true);
    this._markLarge(document.getElementById(`contentEditable-${tabId}`), true);
    clearTimeout(this._pendingBookkeeping.get(tabId));
    this._pendingBookkeeping.set(tabId, setTimeout(() => this.flushBookkeeping(tabId), BOOKKEEPING_PAUSE));
  }

  // A large note's blocks are laid out and painted only near the screen
  // (see edit.css): laying out all of a note of megabytes takes seconds, on
  // opening and again after edits far from the caret. A class on the body
  // element itself, so nothing of it reaches the note's markup.
  // Not in the desktop host: its engine checks every such block again at
  // each frame, so a keystroke in a note of 2 MB took 170 ms there instead
  // of 35 ms, more than the opening saves.
  _markLarge(body, large) {
    body?.classList.toggle('large-note', large && !this.app?.fileSystemManager?.isDesktopHost);
  }

  // What the tab last recorded: its cache entry, or the snapshot of what
  // it loaded (a tab tied to no file keeps its cache entry from before).
  _isLarge(tabId) {
    const tabs = this.app?.tabs;
    const recorded = (map) => map?.get(tabId)?.content?.length ?? 0;
    return Math.max(recorded(tabs?.cache), recorded(tabs?.snapshots)) > LARGE_MARKUP;
  }

  // Brings the counter, the cache entry and the marker up to date now.
  flushBookkeeping(tabId = null) {
    const ids = tabId ? [tabId] : [...this._pendingBookkeeping.keys()];
    for (const id of ids) {
      if (!this._pendingBookkeeping.has(id)) continue;
      clearTimeout(this._pendingBookkeeping.get(id));
      this._pendingBookkeeping.delete(id);
      if (id === this._activeTabId()) this.updateCharCount();
      this.app?.saveCurrentTabToCache(id);
    }
  }

  // What the engine is about to change is recorded first: typing grouped
  // into steps, everything else a step of its own. The engine's own undo
  // (from a menu) is replaced by the tab's.
  _recordHistoryOf(field, historyOf) {
    field.addEventListener('beforeinput', (event) => {
      const history = historyOf();
      if (!history) return;
      const type = event.inputType;
      if (type === 'historyUndo' || type === 'historyRedo') {
        event.preventDefault();
        if (type === 'historyUndo') history.undo();
        else history.redo();
      } else if (/^insert(Text|CompositionText|ReplacementText)$/.test(type)) {
        history.typing('insert', event.data ?? '');
      } else if (/^delete(Content|Word|SoftLine|HardLine)/.test(type)) {
        history.typing('delete');
      } else {
        history.checkpoint();
      }
    });
    const endTyping = () => historyOf()?.endTyping();
    field.addEventListener('mousedown', endTyping);
    field.addEventListener('blur', endTyping);
    field.addEventListener('keydown', (event) => {
      if (/^(Arrow|Home|End|Page)/.test(event.key)) endTyping();
    });
  }

  // Undo or redo in the field the user is in: a title, or else the active
  // tab's body. True when something changed.
  undo(redo = false) {
    const tabId = this._activeTabId();
    const histories = tabId && this._historyOf(tabId);
    if (!histories) return false;
    const inTitle = document.activeElement?.id === `titleInput-${tabId}`;
    const history = inTitle ? histories.title : histories.body;
    return redo ? history.redo() : history.undo();
  }

  // Records the state of a body before a change the page makes itself.
  beforeChange(body) {
    this._historyOf(body.id.replace(/^contentEditable-/, ''))?.body.checkpoint();
  }

  // The same for a tab's title field.
  beforeTitleChange(tabId) {
    this._historyOf(tabId)?.title.checkpoint();
  }

  _onBodyKey(body, event) {
    if (event.isComposing || event.keyCode === 229) return;
    const ctrl = event.ctrlKey || event.metaKey;
    if (ctrl && !event.shiftKey && !event.altKey && event.key.toLowerCase() === 'u') {
      event.preventDefault();
      this.beforeChange(body);
      document.execCommand('underline', false);
      this.reportChange(body);
    } else if (event.key === 'Tab' && !ctrl && !event.altKey && this._caretInListItem(body)) {
      event.preventDefault();
      this.beforeChange(body);
      document.execCommand(event.shiftKey ? 'outdent' : 'indent', false);
      this.reportChange(body);
    } else {
      this._onQuoteEnter(body, event);
    }
  }

  _caretInListItem(body) {
    const selection = window.getSelection();
    if (!selection?.rangeCount) return false;
    const node = selection.getRangeAt(0).startContainer;
    const el = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
    const item = el?.closest('li');
    return Boolean(item && body.contains(item));
  }

  // Spelling marks and autocorrection would rewrite notes behind the user's
  // back, whoever switches them on.
  _lockBodyAttributes(body) {
    const observer = new MutationObserver((mutations) => {
      if (!mutations.some((m) => m.attributeName in LOCKED_BODY_ATTRIBUTES)) return;
      for (const [name, value] of Object.entries(LOCKED_BODY_ATTRIBUTES)) {
        if (body.getAttribute(name) !== value) body.setAttribute(name, value);
      }
    });
    observer.observe(body, { attributes: true });
  }

  _onPaste(body, event) {
    event.preventDefault();
    const clipboard = event.clipboardData;
    if (!clipboard) return;
    this.beforeChange(body);
    const html = clipboard.getData('text/html');
    if (hasVisibleText(html)) {
      const selection = window.getSelection();
      if (selection.rangeCount === 0) selectOnly(rangeAtEndOf(body));
      selectOnly(insertNodesAt(selection.getRangeAt(0), pastedNodes(html)));
    } else {
      const text = clipboard.getData('text/plain');
      if (hasVisibleText(text)) document.execCommand('insertText', false, text);
    }
    fireSyntheticInput(body);
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // Dropped markup goes where it was dropped; dropped text goes to the caret.
  _onDrop(event) {
    event.preventDefault();
    const data = event.dataTransfer;
    if (!data) return;
    this.beforeChange(event.currentTarget);
    const html = data.getData('text/html');
    if (hasVisibleText(html)) {
      const range = caretRangeAt(event.clientX, event.clientY);
      if (!range) return;
      selectOnly(insertNodesAt(range, pastedNodes(html)));
    } else {
      const text = data.getData('text/plain');
      if (text === '') return;
      document.execCommand('insertText', false, text);
    }
    this.updateCharCount();
    this._scheduleAutoSave();
  }

  // ---- Formatting ----

  toggleBlockquote() {
    const body = this.getActiveEditor();
    if (!body) return;
    body.focus();
    this.beforeChange(body);
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const range = selection.getRangeAt(0);
    const touched = [...body.querySelectorAll('blockquote')].filter((bq) =>
      range.intersectsNode(bq) || bq.contains(range.startContainer) || bq.contains(range.endContainer));
    if (touched.length === 0) {
      try {
        document.execCommand('formatBlock', false, '<blockquote>');
      } catch (error) {
        console.error('blockquote error:', error);
      }
      return;
    }
    let lastBlock = null;
    for (const bq of touched) {
      if (!bq.isConnected) continue;
      lastBlock = this._unquoteNode(bq) ?? lastBlock;
    }
    selectOnly(rangeAtEndOf(lastBlock ?? body));
  }

  // Blocks leave the quotation as they are; each run of loose inline
  // content becomes a paragraph of its own.
  _unquoteNode(bq) {
    const parent = bq.parentNode;
    if (!parent) return null;
    const { fragment, lastBlock } = regroupIntoBlocks([...bq.childNodes]);
    parent.replaceChild(fragment, bq);
    return lastBlock;
  }

  // Enter never adds a line inside a quotation: what follows the caret moves
  // to a new block below it.
  _onQuoteEnter(body, event) {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing || event.keyCode === 229) return;
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return;
    const quote = enclosingQuote(selection.getRangeAt(0).startContainer, body);
    if (!quote) return;
    event.preventDefault();
    this.beforeChange(body);
    let range = selection.getRangeAt(0);
    if (!range.collapsed) {
      range.deleteContents();
      range = selection.getRangeAt(0);
    }
    const tail = document.createRange();
    tail.setStart(range.endContainer, range.endOffset);
    tail.setEnd(quote, quote.childNodes.length);
    const block = placeTailAfter(quote, tail.extractContents());
    if (quote.isConnected && !hasVisibleText(quote.textContent) && !quote.querySelector('img,table')) quote.remove();
    const caret = document.createRange();
    caret.setStart(block, 0);
    caret.collapse(true);
    selectOnly(caret);
    this.reportChange(body);
  }

  resetTextFormatting() {
    const body = this.getActiveEditor();
    if (!body) return;
    body.focus();
    this.beforeChange(body);
    const selection = window.getSelection();
    if (!selection.rangeCount || selection.getRangeAt(0).collapsed) {
      const whole = document.createRange();
      whole.selectNodeContents(body);
      selectOnly(whole);
    }
    document.execCommand('removeFormat', false);
    this.getSelectedNodes(body).forEach(resetBlock);
    body.querySelectorAll('p, h1, h2, h3, h4, h5, h6, div').forEach(clearAlignment);
    body.querySelectorAll('div').forEach((div) => div.replaceWith(paragraphOf(div)));
    [...body.querySelectorAll('*')].reverse().forEach((el) => {
      if (el.tagName !== 'BR' && el.tagName !== 'IMG' && el.innerHTML.trim() === '') el.remove();
    });
    if (!body.firstChild) body.innerHTML = EMPTY_BODY;
    this.moveCaretToEnd(body);
    this.reportChange(body);
  }

  getSelectedNodes(container) {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0) return [];
    const range = selection.getRangeAt(0);
    return [container, ...container.querySelectorAll('*')].filter((el) => range.intersectsNode(el));
  }

  // The closing steps of every scripted change to a body.
  reportChange(body) {
    fireSyntheticInput(body);
    // The body's input listener has brought the counter up to date, or, in
    // a large note, put it off until a pause: counting 10 MB again here made
    // a replace-all in one take a tenth of a second longer.
    if (!this.app) this.updateCharCount();
    this._scheduleAutoSave(body.id.replace(/^contentEditable-/, ''));
  }

  // ---- Saving (see noteSaving.js) ----

  saveCurrentTab() {
    return this.saving.saveCurrentTab();
  }

  saveCurrentTabAs() {
    return this.saving.saveCurrentTab({ asNew: true });
  }

  _scheduleAutoSave(tabId = this._activeTabId()) {
    this.saving.scheduleAutoSave(tabId);
    this.app?.drafts?.tabChanged(tabId);
  }

  _performAutoSave(tabId) {
    return this.saving.performAutoSave(tabId);
  }

  _rememberTextFile(tabId, filePath, text) {
    this.saving.rememberTextFile(tabId, filePath, text);
  }

  // ---- File dialogs ----

  // One file dialog at a time: a request while one shows does nothing, so a
  // second Ctrl+S cannot open a second dialog and write a second file.
  async withFileDialog(show) {
    if (this._fileDialogShowing) return null;
    this._fileDialogShowing = true;
    try {
      return await show();
    } finally {
      this._fileDialogShowing = false;
    }
  }

  // ---- Opening ----

  openFile() {
    return this.app?.loading.openFile();
  }
}
