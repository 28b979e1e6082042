// The view: the only module that touches a tab's elements and its body.
// It builds and removes tabs, fills and reads them for the note model,
// keeps the caret, and shows what the model's events say (the unsaved
// marker, the counter, the footer). Every change to a body, typed or
// scripted, reaches the model the same way: the body's input event.
import { EMPTY_BODY, emptyParagraph } from './utils.js';
import { renderedLength } from './textCount.js';
import { NoteCounter, lengthOfLargeNote } from './noteCounter.js';
import { bodyHistory, titleHistory } from './editHistory.js';
import { noteBodyNodes } from './markupCleaner.js';
import { DEFAULT_TAB_LABEL, buildHeader, buildPane, lockedBodyAttributes } from './tabElements.js';
import { insertNodesAt, rangeAtEndOf, selectOnly } from './selection.js';
import { hasVisibleText } from './blockFormatting.js';
import { listenToBody, listenToTitle } from './bodyEvents.js';
import { afterNextPaint, makeParagraphsOnEnter, skipsFarBlocks } from './engineQuirks.js';
import { activeElement, byId, pageBody, query, queryAll } from './pageDocument.js';
import { BlockWindow } from './blockWindow.js';
import { LARGE_NOTE } from './noteModel.js';
import { paragraphsOfLines } from './textParagraphs.js';
import { listenToWindowedBody } from './blockWindowEditing.js';
import { caretPlace, rangeAtPlace } from './caretPlace.js';
import { showEncodingPicker, showFormattingAllowed, showTitleOf } from './textTabs.js';

// A note's markup size, for a text's note without writing its markup out.
function markupSize(note) {
  if (!note.lines) return note.content?.length ?? 0;
  return note.lines.reduce((size, line) => size + line.length + '<p></p>'.length, 0);
}

function isBodyEmpty(body) {
  return body.textContent.trim() === '' && !body.querySelector('img,table,blockquote,ul,ol,hr');
}

// The "+" stays at the visible end of a full bar, over whatever header
// scrolls beneath it: the shown header is brought into view clear of it,
// its close button too.
function revealHeader(header) {
  header.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  const bar = header.parentElement;
  const plus = bar?.querySelector('.tab-new-btn');
  if (!plus) return;
  const gap = parseFloat(getComputedStyle(bar).columnGap) || 0;
  const overlap = header.getBoundingClientRect().right + gap - plus.getBoundingClientRect().left;
  if (overlap > 0) bar.scrollLeft += overlap;
}

export class TabView {
  // `inDesktopHost` decides the engine's large-note handling; `keys` acts
  // on a body's own keys (formatting.js).
  constructor({ inDesktopHost, keys }) {
    this._skipFarBlocks = skipsFarBlocks(inDesktopHost);
    this._keys = keys;
    this._model = null;
    this._changing = null;
    // The bodies of large notes, which hold only the blocks near the screen.
    this._windows = new Map();
    this._spelling = false;
    // Asked to read a text tab's file again in another encoding
    // (tabId, encoding); the controller wires it.
    this.onEncodingChosen = null;
    this._counter = new NoteCounter({
      noteOf: (tabId) => {
        const body = this.bodyOf(tabId);
        return body ? { body, win: this._windowOf(tabId) } : null;
      },
      activeId: () => this._model?.activeId ?? null,
    });
  }

  // ---- Following the model ----

  follow(model) {
    this._model = model;
    model.on('changed', ({ tabId, large }) => {
      if (!large) return;
      // A large note's bookkeeping waits for a pause; the marker shows at once.
      this.markUnsaved(tabId, true);
      this._markLarge(tabId, true);
    });
    model.on('settled', ({ tabId, data, unsaved }) => {
      // A note that grew large by pasting keeps only what is near the screen from now on.
      if (model.isLarge(tabId) && !this._windows.has(tabId)) {
        this._window(tabId).update();
        this._markLarge(tabId, true);
      }
      this.markUnsaved(tabId, unsaved);
      this.setLabel(tabId, data.title);
      if (tabId === model.activeId) this.updateCount(tabId);
    });
    model.on('recorded', ({ tabId, unsaved, line }) => {
      this.markUnsaved(tabId, unsaved);
      if (line) this.setFooter(tabId, line);
    });
    model.on('filled', ({ tabId, note, line }) => {
      this.setFooter(tabId, line ?? note.lastEdited);
      this._markLarge(tabId, model.isLarge(tabId));
      // A large note's first step of undo would otherwise clone all of it.
      if (model.isLarge(tabId)) model.historyOf(tabId)?.body.prepare();
    });
    model.on('saveFailed', ({ tabId, reason }) => this.setFooter(tabId, reason));
    model.on('tied', ({ tabId }) => this._showFileOf(tabId));
    model.on('filled', ({ tabId }) => this._showFileOf(tabId));
    model.on('cleared', ({ tabId }) => this._showFileOf(tabId));
  }

  // What the tab's file allows and is: a text file's title, encoding and
  // lack of formatting.
  _showFileOf(tabId) {
    const file = this._model.fileOf(tabId);
    const title = this.titleOf(tabId);
    if (title) showTitleOf(title, file);
    const footer = byId(`tabContent-${tabId}`)?.querySelector('.editor-footer');
    if (footer) showEncodingPicker(footer, file, (encoding) => this.onEncodingChosen?.(tabId, encoding));
    if (tabId === this._model.activeId) showFormattingAllowed(this._model.keepsFormatting(tabId));
  }

  // ---- Elements ----

  _header(tabId) {
    return [...queryAll('.tab-item')].find((el) => el.dataset.tabId === tabId) ?? null;
  }

  bodyOf(tabId) {
    return tabId ? byId(`contentEditable-${tabId}`) : null;
  }

  titleOf(tabId) {
    return tabId ? byId(`titleInput-${tabId}`) : null;
  }

  activeBody() {
    return this.bodyOf(this._model.activeId);
  }

  keepsFormatting(tabId) {
    return this._model.keepsFormatting(tabId);
  }

  // The tab the keyboard is in: its title field or its body.
  tabOfElement(el) {
    const id = el?.id ?? '';
    const match = /^(?:titleInput|contentEditable)-(.+)$/.exec(id);
    return match ? match[1] : null;
  }

  // ---- Tabs ----

  // Builds the tab's header and pane; `onSelect` and `onClose` are what a
  // click on the header and on its close button ask for.
  create(tabId, { onSelect, onClose }) {
    const tabBar = byId('tabBar');
    const editorContent = query('.editor-content');
    if (!tabBar || !editorContent) {
      console.error('tabBar または editor-content が見つかりません');
      return false;
    }
    const header = buildHeader(tabId);
    const newTabButton = tabBar.querySelector('.tab-new-btn');
    if (newTabButton) newTabButton.before(header);
    else tabBar.append(header);
    const pane = buildPane(tabId, { spelling: this._spelling });
    editorContent.append(pane);
    makeParagraphsOnEnter();
    const title = this.titleOf(tabId);
    const body = this.bodyOf(tabId);
    this._model.setHistory(tabId, {
      title: titleHistory(title, () => title.dispatchEvent(new Event('input', { bubbles: true }))),
      body: bodyHistory(body, () => body.dispatchEvent(new Event('input', { bubbles: true }))),
    });
    listenToTitle(title, { tabId, model: this._model, view: this });
    listenToBody(body, { tabId, model: this._model, view: this, keys: this._keys });
    header.addEventListener('click', (event) => {
      if (!event.target.classList.contains('tab-close')) onSelect(tabId);
    });
    // Neither the header nor its close button keeps the keyboard focus: the
    // active tab's body takes it.
    header.addEventListener('mousedown', (event) => event.preventDefault());
    header.querySelector('.tab-close').addEventListener('click', (event) => {
      event.stopPropagation();
      onClose(tabId);
    });
    return true;
  }

  remove(tabId) {
    this._counter.forget(tabId);
    this._unwindow(tabId);
    this._header(tabId)?.remove();
    byId(`tabContent-${tabId}`)?.remove();
  }

  // Shows the tab as the active one, with its count and the caret where it
  // last was.
  show(tabId) {
    queryAll('.tab-item, .tab-content').forEach((el) => el.classList.remove('active'));
    const header = this._header(tabId);
    header?.classList.add('active');
    byId(`tabContent-${tabId}`)?.classList.add('active');
    showFormattingAllowed(this._model.keepsFormatting(tabId));
    this.updateCount(tabId);
    if (header) revealHeader(header);
    this.focusActiveBody();
    this._windows.get(tabId)?.win.update();
  }

  // ---- Content, for the model ----

  read(tabId) {
    const title = this.titleOf(tabId);
    const body = this.bodyOf(tabId);
    if (!title || !body) return null;
    const win = this._windowOf(tabId);
    return { title: title.value, content: (win ? win.read() : body.innerHTML) || EMPTY_BODY };
  }

  // The note's top-level nodes, wherever they wait.
  nodesOf(tabId) {
    const win = this._windowOf(tabId);
    return win ? win.nodes() : [...(this.bodyOf(tabId)?.childNodes ?? [])];
  }

  // What a search of a large note needs: all its top-level nodes, what
  // stands on screen for one that waits outside the body, and a way to
  // bring one into the body. Null for a note the body holds whole.
  largeNote(tabId) {
    const win = this._windowOf(tabId);
    if (!win) return null;
    return { tops: win.nodes(), standIn: (node) => win.gapOf(node), reveal: (node) => win.reveal(node) };
  }

  // True while the body still holds the blocks it holds now: a later fill
  // or an emptied tab replaces them without an edit.
  untouchedCheck(tabId) {
    const win = this._windowOf(tabId);
    if (win) {
      const fills = win.fills;
      return () => win.body.isConnected && win.fills === fills && this._windowOf(tabId) === win;
    }
    const body = this.bodyOf(tabId);
    const { firstChild, lastChild, childNodes } = body;
    const count = childNodes.length;
    return () => body.isConnected && body.firstChild === firstChild && body.lastChild === lastChild
      && body.childNodes.length === count;
  }

  // Puts a note into the tab. Its markup goes through the cleaner; a note
  // whose markup was all hostile opens with an empty paragraph.
  fill(tabId, note, { large = markupSize(note) > LARGE_NOTE } = {}) {
    const title = this.titleOf(tabId);
    const body = this.bodyOf(tabId);
    if (!title || !body) return;
    title.value = note.title ?? '';
    const nodes = note.lines ? paragraphsOfLines(note.lines) : noteBodyNodes(note.content || '');
    // Set before the nodes arrive, so that the first layout already skips
    // what lies far from the screen.
    this._markLarge(tabId, large);
    if (!nodes.hasChildNodes()) nodes.append(emptyParagraph());
    if (large) {
      this._window(tabId).fill(nodes);
    } else {
      this._unwindow(tabId);
      body.replaceChildren(nodes);
    }
    this.setLabel(tabId, title.value);
    if (large) this._countAfterPaint(tabId);
    else this.updateCount(tabId);
  }

  // Counting a large note takes a good part of its opening: the note is
  // shown first and counted a moment later.
  _countAfterPaint(tabId) {
    const counter = byId(`charCounter-${tabId}`);
    if (counter) counter.textContent = '';
    this._counter.forget(tabId);
    const filled = this._windowOf(tabId)?.fills;
    afterNextPaint().then(() => {
      if (this._windowOf(tabId)?.fills === filled) this.updateCount(tabId);
    });
  }

  // ---- Large notes ----

  _windowOf(tabId) {
    return this._windows.get(tabId)?.win ?? null;
  }

  _window(tabId) {
    let entry = this._windows.get(tabId);
    if (!entry) {
      const body = this.bodyOf(tabId);
      const win = new BlockWindow(body, body.closest('.editor') ?? body.parentElement);
      this._model.historyOf(tabId)?.body.useWindow?.(win);
      entry = { win, stop: listenToWindowedBody(win, { change: (apply) => this.change(tabId, apply) }) };
      this._windows.set(tabId, entry);
    }
    return entry.win;
  }

  _unwindow(tabId) {
    const entry = this._windows.get(tabId);
    if (!entry) return;
    entry.win.dispose();
    entry.stop();
    this._windows.delete(tabId);
  }

  // A large note's body goes to its start or end before the caret can.
  _edgeRange(body, atEnd) {
    const win = this._windowOf(this.tabOfElement(body));
    if (!win) return null;
    win.revealEdge(atEnd);
    return win.edgeRange(atEnd);
  }

  // ---- Spelling ----

  lockedAttributes() {
    return lockedBodyAttributes(this._spelling);
  }

  // Spelling marks in every body, or in none.
  setSpelling(on) {
    this._spelling = on;
    const value = this.lockedAttributes().spellcheck;
    for (const body of queryAll('.content-editable')) body.setAttribute('spellcheck', value);
  }

  // After the note area's size changed under them (zoom): large notes
  // measure their blocks again.
  relayout() {
    for (const { win } of this._windows.values()) win.update();
  }

  // ---- What the model's events show ----

  markUnsaved(tabId, unsaved) {
    this._header(tabId)?.classList.toggle('unsaved', unsaved);
  }

  setLabel(tabId, title) {
    const label = this._header(tabId)?.querySelector('.tab-title');
    const text = hasVisibleText(title) ? title : DEFAULT_TAB_LABEL;
    if (label && label.textContent !== text) label.textContent = text;
  }

  updateCount(tabId) {
    const body = this.bodyOf(tabId);
    if (!body) return undefined;
    const win = this._windowOf(tabId);
    const count = win ? lengthOfLargeNote(win) : renderedLength(body);
    this._counter.showTotal(tabId, count);
    body.classList.toggle('empty', !win && isBodyEmpty(body));
    return count;
  }

  setFooter(tabId, text) {
    const line = byId(`lastEdited-${tabId}`);
    if (line && typeof text === 'string' && text !== '') line.textContent = `編集履歴: ${text}`;
  }

  // A class on the body element itself, so nothing of it reaches the markup.
  _markLarge(tabId, large) {
    this.bodyOf(tabId)?.classList.toggle('large-note', large && this._skipFarBlocks && !this._windows.has(tabId));
  }

  // ---- Changes ----

  // The one road of a change the page makes to a body: the state before it
  // is kept for undo, then the change, then the body's input event, which
  // tells the model exactly as typing does.
  change(tabId, apply) {
    const body = this.bodyOf(tabId);
    if (!body) return;
    this._model.historyOf(tabId)?.body.checkpoint();
    // The engine's own input events from execCommand are not the end yet.
    this._changing = tabId;
    try {
      apply(body);
    } finally {
      this._changing = null;
    }
    body.dispatchEvent(new Event('input', { bubbles: true }));
  }

  isChanging(tabId) {
    return this._changing === tabId;
  }

  // The same for a tab's title field.
  changeTitle(tabId, apply) {
    const field = this.titleOf(tabId);
    if (!field) return;
    this._model.historyOf(tabId)?.title.checkpoint();
    apply(field);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  }

  // Undo or redo in the field the user is in: a title, or else the active
  // tab's body. True when something changed.
  undo(redo = false) {
    const tabId = this._model.activeId;
    const histories = this._model.historyOf(tabId);
    if (!histories) return false;
    const history = activeElement() === this.titleOf(tabId) ? histories.title : histories.body;
    return redo ? history.redo() : history.undo();
  }

  // ---- The caret ----

  // The caret goes back where it last was in the tab (a live range follows
  // the body's changes), or to the end of a tab never visited.
  focusActiveBody() {
    const body = this.activeBody();
    if (!body) return;
    const range = this._model.caretOf(this._model.activeId);
    const usable = range && body.contains(range.startContainer) && body.contains(range.endContainer);
    if (!usable && this._windowOf(this._model.activeId)) {
      this.moveCaretToEnd(body);
      return;
    }
    body.focus();
    selectOnly(usable ? range : rangeAtEndOf(body));
  }

  rememberCaret() {
    const tabId = this._model.activeId;
    const body = this.bodyOf(tabId);
    const selection = window.getSelection();
    if (!body || !selection?.rangeCount) return;
    const range = selection.getRangeAt(0);
    if (body.contains(range.startContainer)) this._model.setCaret(tabId, range.cloneRange());
  }

  // The tab's caret as data that outlives its body; null where the body
  // holds only part of a large note.
  caretPlaceOf(tabId) {
    const body = this.bodyOf(tabId);
    if (!body || this._windowOf(tabId)) return null;
    if (tabId === this._model.activeId) this.rememberCaret();
    return caretPlace(body, this._model.caretOf(tabId));
  }

  // Puts the tab's caret at the place, where the body still has it.
  placeCaret(tabId, place) {
    const body = this.bodyOf(tabId);
    const range = body && !this._windowOf(tabId) ? rangeAtPlace(body, place) : null;
    if (range) this._model.setCaret(tabId, range);
    return Boolean(range);
  }

  moveCaretToEnd(el) {
    const edge = this._edgeRange(el, true);
    el.focus({ preventScroll: Boolean(edge) });
    selectOnly(edge ?? rangeAtEndOf(el));
  }

  // After a file arrived in the active tab, the caret goes after it.
  placeCaretAfterFill(tabId) {
    const body = this.bodyOf(tabId);
    if (body && tabId === this._model.activeId) this.moveCaretToEnd(body);
  }

  // Brings the focus back to the tab's body if nothing holds it, never
  // taking it from where the user has put it since (a field, the find bar).
  focusBodyLater(tabId, delay) {
    setTimeout(() => {
      const body = this.bodyOf(tabId);
      const focusLost = !activeElement() || activeElement() === pageBody();
      if (body && tabId === this._model.activeId && focusLost) this.moveCaretToEnd(body);
    }, delay);
  }

  // Where content the user asked for goes: the caret in the active body, or
  // the body's end when the caret is elsewhere. Taken before slow work (a
  // picture being compressed), so the content lands where it was asked for
  // even if the user has moved on by then.
  caretTarget() {
    const body = this.activeBody();
    if (!body) return null;
    const selection = window.getSelection();
    const range = selection?.rangeCount ? selection.getRangeAt(0) : null;
    const inBody = range && body.contains(range.commonAncestorContainer);
    return { tabId: this._model.activeId, body, range: inBody ? range.cloneRange() : rangeAtEndOf(body) };
  }

  // The markup is parsed once and cleaned like a note's; its nodes go in.
  insertHtmlAt(target, html) {
    const body = target?.body;
    if (!body?.isConnected) return;
    const tabId = this.tabOfElement(body);
    this.change(tabId, () => {
      const { range } = target;
      const usable = body.contains(range.startContainer) && body.contains(range.endContainer);
      const after = insertNodesAt(usable ? range : rangeAtEndOf(body), noteBodyNodes(html));
      // The caret follows only in the body the user is in.
      if (body === this.activeBody()) {
        body.focus();
        selectOnly(after);
      }
    });
  }
}
