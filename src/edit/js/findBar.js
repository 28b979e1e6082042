// The find and replace bar over the active note (Ctrl+F, Ctrl+H). A search
// reads the note through an index of its body's text nodes, made once and
// kept while the body is unchanged, and paints its matches beside the body
// rather than in it (findHighlights.js): a note never holds a trace of a
// search. Matches in the title come first, then those in the body.
import { TextIndex, findAll, lastAtOrBefore, normaliseSpaces } from './textSearch.js';
import { replaceAllText } from './textReplace.js';
import { createHighlighter } from './findHighlights.js';
import { BLOCKS_MOVED, BLOCKS_MOVING } from './blockWindow.js';
import { selectOnly } from './selection.js';
import {
  activeElement, byId, createElement, createRange, onDocument, onWindow, pageBody, query, scrollingElement,
} from './pageDocument.js';

// Up to this many matches are all painted; beyond it only those on screen
// and a margin around them: the engine's work for painting highlights grows
// with their number wherever they are, so a one-letter search in a long
// note must paint a screenful, not the whole note.
const PAINT_ALL_UP_TO = 100;
const PAINT_MARGIN = 50;
// Edits made while the bar is open are searched again once typing pauses.
const EDIT_SETTLE_DELAY = 250;
// A selection longer than this, or over several lines, is not a query.
const QUERY_FROM_SELECTION_MAX = 200;
const NOT_FOUND = '見つかりません';

function element(tag, props = {}, children = []) {
  const el = createElement(tag);
  const { className, text, attrs = {}, ...rest } = props;
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  for (const [name, value] of Object.entries(attrs)) el.setAttribute(name, value);
  Object.assign(el, rest);
  el.append(...children);
  return el;
}

function iconButton(id, icon, label, title) {
  return element('button', { id, className: 'find-btn', type: 'button', title, attrs: { 'aria-label': label } }, [
    element('i', { className: `fas ${icon}`, attrs: { 'aria-hidden': 'true' } }),
  ]);
}

function field(id, placeholder, label) {
  return element('input', {
    id, className: 'find-input', type: 'text', placeholder, attrs: { 'aria-label': label, autocomplete: 'off', spellcheck: 'false' },
  });
}

// Enter also confirms an input-method conversion; that is the IME's.
function isComposingKey(event) {
  return event.isComposing || event.keyCode === 229;
}

function titleOf(tabId) {
  return tabId ? byId(`titleInput-${tabId}`) : null;
}

export class FindBar {
  constructor(editor) {
    this.editor = editor;
    this.matchCase = false;
    this.bar = null;
    this._index = null;
    this._indexed = null;
    this._bodyStale = true;
    this._titleStale = false;
    this._results = null;
    this._current = -1;
    this._anchor = { inTitle: true, offset: 0 };
    this._currentRange = null;
    // Live ranges made once and moved: the engine updates every live range
    // at every change of the document, so the bar keeps only these two.
    this._caretRange = null;
    this._probe = null;
    this._markedTitle = null;
    this._lastSearch = null;
    this._windowed = false;
    this._settleTimer = null;
    this._frame = 0;
    this._scroller = null;
    this._bodyWatch = new MutationObserver(() => this._bodyChanged());
    this._tabWatch = new MutationObserver(() => this._tabsChanged());
    this._onScroll = () => this._repaintSoon(false);
    this._onResize = () => this._repaintSoon(true);
  }

  get isOpen() {
    return Boolean(this.bar && !this.bar.hidden);
  }

  // ---- The bar ----

  _build() {
    if (this.bar) return;
    this.input = field('findInput', '検索', '検索する文字列');
    this.count = element('span', { id: 'findCount', className: 'find-count', attrs: { role: 'status', 'aria-live': 'polite' } });
    const previous = iconButton('findPreviousBtn', 'fa-chevron-up', '前を検索', '前を検索 (Shift+F3)');
    const next = iconButton('findNextBtn', 'fa-chevron-down', '次を検索', '次を検索 (Enter, F3)');
    this.caseButton = element('button', {
      id: 'findCaseBtn', className: 'find-btn find-case', type: 'button', title: '大文字と小文字を区別', text: 'Aa',
      attrs: { 'aria-pressed': 'false' },
    });
    this.replaceToggle = iconButton('findReplaceToggle', 'fa-right-left', '置換', '置換 (Ctrl+H)');
    this.replaceToggle.setAttribute('aria-expanded', 'false');
    const close = iconButton('findCloseBtn', 'fa-xmark', '閉じる', '閉じる (Esc)');
    this.replaceInput = field('replaceInput', '置換後の文字列', '置換後の文字列');
    const replaceOne = element('button', { id: 'replaceOneBtn', className: 'find-text-btn', type: 'button', text: '置換' });
    const replaceAll = element('button', { id: 'replaceAllBtn', className: 'find-text-btn', type: 'button', text: 'すべて置換' });
    const controls = element('div', { className: 'find-controls' }, [this.count, previous, next, this.caseButton, this.replaceToggle, close]);
    this.replaceRow = element('div', { className: 'find-row replace-row', hidden: true }, [
      this.replaceInput, element('div', { className: 'find-controls' }, [replaceOne, replaceAll]),
    ]);
    this.bar = element('div', { id: 'findBar', className: 'find-bar', hidden: true, attrs: { role: 'search' } }, [
      element('div', { className: 'find-row' }, [this.input, controls]),
      this.replaceRow,
    ]);
    // Above the editor card, not inside it: what the bar changes as the user
    // types is then laid out and painted on its own, away from the note.
    const scroller = query('.editor');
    this._scroller = scroller ?? scrollingElement();
    if (scroller) scroller.before(this.bar);
    else pageBody().prepend(this.bar);
    this._highlighter = createHighlighter(query('.editor-content') ?? pageBody());

    this.input.addEventListener('input', (event) => {
      if (!event.isComposing) this._queryChanged();
    });
    this.input.addEventListener('compositionend', () => this._queryChanged());
    this.input.addEventListener('keydown', (event) => this._onFieldKey(event, () => (event.shiftKey ? this.previous() : this.next())));
    this.replaceInput.addEventListener('keydown', (event) => this._onFieldKey(event, () => this.replaceCurrent()));
    // A button press leaves the keyboard in the field the user types in.
    for (const button of this.bar.querySelectorAll('button')) button.addEventListener('mousedown', (e) => e.preventDefault());
    previous.addEventListener('click', () => this.previous());
    next.addEventListener('click', () => this.next());
    this.caseButton.addEventListener('click', () => this._toggleCase());
    this.replaceToggle.addEventListener('click', () => this._showReplace(this.replaceRow.hidden));
    close.addEventListener('click', () => this.close());
    replaceOne.addEventListener('click', () => this.replaceCurrent());
    replaceAll.addEventListener('click', () => this.replaceAll());
    onDocument('input', (event) => {
      if (!this.isOpen || !event.target.classList?.contains('title-input')) return;
      this._titleStale = true;
      this._settleSoon();
    });
  }

  _onFieldKey(event, onEnter) {
    if (isComposingKey(event)) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      onEnter();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      this.close();
    }
  }

  _showReplace(show) {
    this.replaceRow.hidden = !show;
    this.replaceToggle.setAttribute('aria-expanded', String(show));
  }

  _toggleCase() {
    this.matchCase = !this.matchCase;
    this.caseButton.setAttribute('aria-pressed', String(this.matchCase));
    this._search();
  }

  // Opens the bar (or brings the keyboard back to it), searching for the
  // selected text if there is some, from where the caret is.
  open({ replace = false } = {}) {
    this._build();
    const wasOpen = this.isOpen;
    if (!wasOpen) {
      const selected = this._selectedText();
      if (selected) this.input.value = selected;
      this._anchor = this._caretAnchor();
      this.bar.hidden = false;
      this._listen(true);
      this._showReplace(replace);
    } else if (replace) {
      this._showReplace(true);
    }
    const target = replace && this.input.value ? this.replaceInput : this.input;
    target.focus();
    target.select();
    this._search();
  }

  // Closes the bar; by default the caret goes to the current match.
  close({ toMatch = true } = {}) {
    if (!this.isOpen) return;
    const place = toMatch ? this._currentPlace() : null;
    const hadKeyboard = this.bar.contains(activeElement());
    this.bar.hidden = true;
    this._listen(false);
    this._unpaint();
    // A new search reads the note afresh; the text is not kept meanwhile.
    this._index = null;
    this._indexed = null;
    this._results = null;
    this._lastSearch = null;
    this._current = -1;
    this._showCount('');
    if (!toMatch) {
      // The keyboard never stays in a hidden field.
      if (hadKeyboard) this.editor.focusActiveBody();
      return;
    }
    if (place?.field) {
      place.field.focus();
      place.field.setSelectionRange(place.start, place.end);
    } else if (place?.range) {
      place.body.focus({ preventScroll: true });
      selectOnly(place.range);
    } else {
      this.editor.focusActiveBody();
    }
  }

  _listen(on) {
    const scroller = this._scroller;
    if (on) {
      const tabBar = byId('tabBar');
      if (tabBar) this._tabWatch.observe(tabBar, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'] });
      scroller.addEventListener('scroll', this._onScroll, { passive: true });
      onWindow('resize', this._onResize);
      return;
    }
    this._tabWatch.disconnect();
    this._bodyWatch.disconnect();
    scroller.removeEventListener('scroll', this._onScroll);
    window.removeEventListener('resize', this._onResize);
    clearTimeout(this._settleTimer);
    cancelAnimationFrame(this._frame);
    this._frame = 0;
  }

  // ---- Where the user is ----

  _selectedText() {
    const title = titleOf(this.editor.activeTabId());
    let text = '';
    if (title && activeElement() === title) {
      text = title.value.slice(title.selectionStart ?? 0, title.selectionEnd ?? 0);
    } else {
      const body = this.editor.getActiveEditor();
      const selection = window.getSelection();
      const range = selection?.rangeCount ? selection.getRangeAt(0) : null;
      if (body && range && !range.collapsed && body.contains(range.commonAncestorContainer)) text = range.toString();
    }
    return text.length <= QUERY_FROM_SELECTION_MAX && !/[\n\r]/.test(text) ? text : '';
  }

  _caretAnchor() {
    const title = titleOf(this.editor.activeTabId());
    if (title && activeElement() === title) return { inTitle: true, offset: title.selectionStart ?? 0 };
    const body = this.editor.getActiveEditor();
    const selection = window.getSelection();
    const range = selection?.rangeCount ? selection.getRangeAt(0) : null;
    if (body && range && body.contains(range.startContainer)) {
      return { inTitle: false, offset: this._bodyIndex().offsetOf(range.startContainer, range.startOffset) };
    }
    return { inTitle: true, offset: 0 };
  }

  _currentPlace() {
    const results = this._results;
    if (!results || this._current < 0) return null;
    const titleCount = results.title.starts.length;
    if (this._current < titleCount) {
      const length = results.titleField.value.length;
      const start = Math.min(results.title.starts[this._current], length);
      return { field: results.titleField, start, end: Math.min(results.title.ends[this._current], length) };
    }
    // A live range: it has followed any edit made since the search.
    const range = this._currentRange;
    if (!range || range.collapsed || !results.index.root.contains(range.startContainer)) return null;
    return { body: results.index.root, range };
  }

  // ---- Searching ----

  _bodyIndex() {
    const body = this.editor.getActiveEditor();
    if (!this._index || this._indexed !== body || this._bodyStale) {
      this._bodyWatch.disconnect();
      this._large = this.editor.activeLargeNote();
      this._index = new TextIndex(body, this._large ?? {});
      this._indexed = body;
      this._bodyStale = false;
      this._bodyWatch.observe(body, { childList: true, characterData: true, subtree: true });
      this._followMoves(body);
    }
    return this._index;
  }

  // A large note's blocks move in and out of its body as it scrolls: that
  // changes nothing of its text, but what is on screen.
  _followMoves(body) {
    this._followed ??= new WeakSet();
    if (this._followed.has(body)) return;
    this._followed.add(body);
    body.addEventListener(BLOCKS_MOVING, () => {
      if (body === this._indexed && this._bodyWatch.takeRecords().length > 0) this._bodyChanged();
    });
    body.addEventListener(BLOCKS_MOVED, () => {
      if (body !== this._indexed) return;
      this._bodyWatch.takeRecords();
      this._repaintSoon(true);
    });
  }

  _isStale() {
    return this._bodyStale || this._titleStale || this._indexed !== this.editor.getActiveEditor();
  }

  _queryChanged() {
    const last = this._lastSearch;
    if (last && last.query === this.input.value && last.matchCase === this.matchCase && !this._isStale()) return;
    this._search();
  }

  // `paintNow` false leaves the highlights to the next frame: after a
  // change to the body, finding which matches are on screen would lay the
  // note out now, and the frame that shows the change lays it out anyway.
  _search({ reveal = true, paintNow = true } = {}) {
    clearTimeout(this._settleTimer);
    const query = this.input.value;
    const body = this.editor.getActiveEditor();
    this._lastSearch = { query, matchCase: this.matchCase };
    this._titleStale = false;
    if (!query || !body) {
      this._results = null;
      this._current = -1;
      this._unpaint();
      this._showCount();
      return;
    }
    const index = this._bodyIndex();
    const titleField = titleOf(this.editor.activeTabId());
    const title = findAll(normaliseSpaces(titleField?.value ?? ''), query, { matchCase: this.matchCase });
    const found = index.find(query, { matchCase: this.matchCase });
    this._results = { title, body: found, titleField, index, total: title.starts.length + found.starts.length };
    this._current = this._firstFrom(this._anchor);
    if (this._current >= 0) this._anchor = this._placeOf(this._current);
    if (reveal) this._reveal();
    if (paintNow) {
      this._paint();
    } else {
      this._unpaint();
      this._followCurrent();
      this._repaintSoon(true);
    }
    this._showCount();
  }

  _firstFrom(anchor) {
    const { title, body, total } = this._results;
    if (total === 0) return -1;
    const titleCount = title.starts.length;
    if (anchor.inTitle) {
      const i = title.starts.findIndex((start) => start >= anchor.offset);
      if (i >= 0) return i;
      return titleCount < total ? titleCount : 0;
    }
    const j = lastAtOrBefore(body.starts, anchor.offset, true) + 1;
    return j < body.starts.length ? titleCount + j : 0;
  }

  _placeOf(i) {
    const { title, body } = this._results;
    const titleCount = title.starts.length;
    return i < titleCount ? { inTitle: true, offset: title.starts[i] } : { inTitle: false, offset: body.starts[i - titleCount] };
  }

  // The painted matches no longer lie where they were: they go until the
  // edit has settled and the note is searched again.
  _bodyChanged() {
    this._bodyStale = true;
    this._highlighter?.clear();
    this._settleSoon();
  }

  _settleSoon() {
    clearTimeout(this._settleTimer);
    this._settleTimer = setTimeout(() => {
      if (this.isOpen) this._search({ reveal: false });
    }, EDIT_SETTLE_DELAY);
  }

  // Another tab became active, or the searched one went: search the one now shown.
  _tabsChanged() {
    if (!this.isOpen || this.editor.getActiveEditor() === this._indexed) return;
    this._anchor = this._caretAnchor();
    this._search({ reveal: false });
  }

  _refreshIfStale() {
    if (this._isStale()) this._search({ reveal: false });
  }

  next() {
    this._step(1);
  }

  previous() {
    this._step(-1);
  }

  _step(direction) {
    if (!this.isOpen) {
      // F3 with the bar closed searches again from the caret.
      this.open();
      if (direction > 0) return;
    }
    this._refreshIfStale();
    const total = this._results?.total ?? 0;
    if (total === 0) return;
    this._current = (this._current + direction + total) % total;
    this._anchor = this._placeOf(this._current);
    this._reveal();
    this._paint();
    this._showCount();
  }

  _showCount(text) {
    const results = this._results;
    let shown = text;
    if (shown === undefined) {
      if (!results) shown = '';
      else if (results.total === 0) shown = NOT_FOUND;
      else shown = `${this._current + 1} / ${results.total} 件`;
    }
    this.count.textContent = shown;
    this.input.classList.toggle('not-found', results?.total === 0);
  }

  // ---- Painting ----

  _viewport() {
    const box = this._scroller.getBoundingClientRect();
    return { top: box.top, bottom: box.bottom };
  }

  // Scrolls the current match into view.
  _reveal() {
    const results = this._results;
    if (!results || this._current < 0) return;
    const titleCount = results.title.starts.length;
    let rect;
    if (this._current < titleCount) {
      rect = results.titleField?.getBoundingClientRect();
    } else {
      const i = this._current - titleCount;
      const { node } = results.index.locate(results.body.starts[i]);
      if (!node.isConnected) this._large?.reveal(node);
      rect = results.index.rectOf(results.body.starts[i], results.body.ends[i], this._probeRange());
    }
    const view = this._viewport();
    if (!rect || (rect.top >= view.top && rect.bottom <= view.bottom)) return;
    // In a zoomed note area Chromium gives rectangles in the view's pixels
    // and the scroll offset in the area's own.
    const scale = (view.bottom - view.top) / (this._scroller.offsetHeight || (view.bottom - view.top) || 1);
    this._scroller.scrollTop += (rect.top - (view.top + (view.bottom - view.top) / 3)) / (scale || 1);
  }

  // Matches [from, to) that are on screen, with a margin either side.
  _onScreen({ body, index }) {
    const count = body.starts.length;
    const view = this._viewport();
    const probe = this._probeRange();
    const rectOf = (i) => index.rectOf(body.starts[i], body.ends[i], probe);
    let lo = 0;
    let hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (rectOf(mid).bottom < view.top) lo = mid + 1;
      else hi = mid;
    }
    const first = lo;
    hi = count;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (rectOf(mid).top <= view.bottom) lo = mid + 1;
      else hi = mid;
    }
    return [Math.max(0, first - PAINT_MARGIN), Math.min(count, lo + PAINT_MARGIN)];
  }

  _paint() {
    const results = this._results;
    if (!results?.total) {
      this._unpaint();
      return;
    }
    const { body, index, titleField } = results;
    const titleCount = results.title.starts.length;
    this._windowed = body.starts.length > PAINT_ALL_UP_TO;
    const [from, to] = this._windowed ? this._onScreen(results) : [0, body.starts.length];
    const live = this._highlighter.wantsLiveRanges;
    const rangeAt = (i) => (live ? index.rangeFor(body.starts[i], body.ends[i]) : index.staticRangeFor(body.starts[i], body.ends[i]));
    const ranges = [];
    for (let i = from; i < to; i++) ranges.push(rangeAt(i));
    const current = this._followCurrent();
    this._highlighter.show(ranges, current >= 0 ? rangeAt(current) : null);
    this._markTitle(titleField, titleCount > 0, this._current >= 0 && this._current < titleCount);
  }

  // Where the caret goes when the bar closes. Live, so that it follows
  // edits made before then. Gives the current match's place in the body.
  _followCurrent() {
    const { body, index } = this._results;
    const current = this._current - this._results.title.starts.length;
    this._caretRange ??= createRange();
    this._currentRange = current >= 0 ? index.rangeFor(body.starts[current], body.ends[current], this._caretRange) : null;
    return current;
  }

  _probeRange() {
    this._probe ??= createRange();
    return this._probe;
  }

  _markTitle(titleField, hasMatch, isCurrent) {
    if (this._markedTitle && this._markedTitle !== titleField) this._markTitle(this._markedTitle, false, false);
    titleField?.classList.toggle('find-title-match', hasMatch);
    titleField?.classList.toggle('find-title-current', isCurrent);
    this._markedTitle = hasMatch ? titleField : null;
  }

  _unpaint() {
    this._highlighter?.clear();
    this._currentRange = null;
    this._windowed = false;
    if (this._markedTitle) this._markTitle(this._markedTitle, false, false);
  }

  // Scrolling changes which matches are on screen; a new window size moves
  // the fallback's boxes.
  _repaintSoon(always) {
    if (this._frame || !(always || this._windowed)) return;
    this._frame = requestAnimationFrame(() => {
      this._frame = 0;
      if (this.isOpen && this._results) this._paint();
    });
  }

  // ---- Replacing ----

  // Replaces the current match and moves on to the next one.
  replaceCurrent() {
    if (!this.isOpen) return;
    this._refreshIfStale();
    const results = this._results;
    if (!results?.total || this._current < 0) return;
    const replacement = this.replaceInput.value;
    const i = this._current;
    const titleCount = results.title.starts.length;
    if (i < titleCount) {
      this._replaceInTitle(results, [i], replacement);
    } else {
      const j = i - titleCount;
      const match = { starts: [results.body.starts[j]], ends: [results.body.ends[j]] };
      this._replaceInBody(results, () => replaceAllText(results.index, match, replacement));
    }
    const place = this._placeOf(i);
    this._anchor = { inTitle: place.inTitle, offset: place.offset + replacement.length };
    this._search();
  }

  // Every match of the note: one step for undo in the body.
  replaceAll() {
    if (!this.isOpen) return;
    this._refreshIfStale();
    const results = this._results;
    if (!results?.total) return;
    const replacement = this.replaceInput.value;
    if (results.body.starts.length > 0) this._replaceInBody(results, () => replaceAllText(results.index, results.body, replacement));
    if (results.title.starts.length > 0) this._replaceInTitle(results, results.title.starts.map((_, i) => i), replacement);
    this._search({ reveal: false, paintNow: false });
    this._showCount(`${results.total} 件を置換しました`);
  }

  _replaceInBody(results, change) {
    this.editor.changeBody(results.index.root, () => {
      change();
      // The index has followed the change itself: the body need not be read again.
      this._bodyWatch.takeRecords();
    });
  }

  _replaceInTitle(results, which, replacement) {
    const { title } = results;
    this.editor.changeTitle(this.editor.activeTabId(), (field) => {
      let value = field.value;
      for (const i of [...which].reverse()) value = value.slice(0, title.starts[i]) + replacement + value.slice(title.ends[i]);
      field.value = value;
    });
  }
}
