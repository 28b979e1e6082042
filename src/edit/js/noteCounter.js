// The counter under a note: its characters, "M / N 文字" while part of it
// is selected (the same count over the selected text), and in its tooltip
// the words of the note and of the selection. Words are counted by the
// engine's segmentation, which is slow beside the character count: never on
// a keystroke, but a moment after the last change, a few blocks at a time
// while the page is idle, each block's count kept until its text changes.
import { countUnits, renderedLength, renderedLengthOfNodes, textOfLines, wordCount, wordsInText } from './textCount.js';
import { byId, createRange, onDocument } from './pageDocument.js';
import { whenIdle } from './engineQuirks.js';

// Words are counted this long after the last change or selection.
const WORD_PAUSE = 300;
// Units counted between looks at the idle deadline.
const UNITS_PER_LOOK = 50;

// A large note's character count, block by block, and what waits outside the
// body gap by gap, so that a count while typing costs the blocks in the body.
export function lengthOfLargeNote(win) {
  const keep = (node, counted) => win.memo('count', node, counted);
  let count = 0;
  for (const { gap, nodes } of win.segments()) {
    count += gap ? gapLength(win, gap, nodes, keep) : renderedLengthOfNodes(nodes);
  }
  return count;
}

function gapLength(win, gap, nodes, keep = (node, counted) => win.memo('count', node, counted)) {
  return win.gapMemo('count', gap, () => renderedLengthOfNodes(nodes, keep));
}

// The note's selection when it is one and lies in the body.
function selectionIn(body) {
  const selection = window.getSelection();
  if (!selection?.rangeCount) return null;
  const range = selection.getRangeAt(0);
  if (range.collapsed || !body.contains(range.startContainer) || !body.contains(range.endContainer)) return null;
  return range;
}

function spanOf(unit) {
  const span = createRange();
  span.setStartBefore(unit[0]);
  span.setEndAfter(unit.at(-1));
  return span;
}

// What of the unit the range holds: 'all', 'none', or 'some'.
function partOf(range, unit) {
  const span = spanOf(unit);
  const startsBefore = range.compareBoundaryPoints(Range.START_TO_START, span) <= 0;
  const endsAfter = range.compareBoundaryPoints(Range.END_TO_END, span) >= 0;
  if (startsBefore && endsAfter) return 'all';
  const outside = range.compareBoundaryPoints(Range.START_TO_END, span) <= 0
    || range.compareBoundaryPoints(Range.END_TO_START, span) >= 0;
  return outside ? 'none' : 'some';
}

// The unit's part of the range, as a copy.
function copyOfPart(range, unit) {
  const span = spanOf(unit);
  const part = range.cloneRange();
  if (range.compareBoundaryPoints(Range.START_TO_START, span) < 0) part.setStart(span.startContainer, span.startOffset);
  if (range.compareBoundaryPoints(Range.END_TO_END, span) > 0) part.setEnd(span.endContainer, span.endOffset);
  return part.cloneContents();
}

export class NoteCounter {
  // `noteOf(tabId)` gives the tab's body and, for a large note, its window;
  // `activeId()` the tab in view.
  constructor({ noteOf, activeId }) {
    this._noteOf = noteOf;
    this._activeId = activeId;
    this._totals = new Map();
    this._blockWords = new WeakMap();
    this._wordRun = 0;
    this._wordTimer = 0;
    this._frame = 0;
    this._selected = false;
    onDocument('selectionchange', () => this._selectionSoon());
  }

  // The tab's character count, just worked out.
  showTotal(tabId, count) {
    this._totals.set(tabId, count);
    this._show(tabId);
    this._countWordsSoon(tabId);
  }

  // The tab's count is being worked out again, or the tab is gone.
  forget(tabId) {
    this._totals.delete(tabId);
  }

  _selectionSoon() {
    if (this._frame) return;
    this._frame = requestAnimationFrame(() => {
      this._frame = 0;
      const tabId = this._activeId();
      if (!this._totals.has(tabId)) return;
      const wasSelected = this._selected;
      this._show(tabId);
      // A caret moving about changes no word count.
      if (this._selected || wasSelected) this._countWordsSoon(tabId);
    });
  }

  _show(tabId) {
    const counter = byId(`charCounter-${tabId}`);
    const note = this._noteOf(tabId);
    if (!counter || !note) return;
    const total = this._totals.get(tabId);
    const range = tabId === this._activeId() ? selectionIn(note.body) : null;
    this._selected = range !== null;
    counter.textContent = range ? `${this._selectedLength(note, range)} / ${total} 文字` : `${total} 文字`;
  }

  // The selected characters, counted as the whole note is: unit by unit,
  // what waits in the gaps the selection runs over as a whole.
  _selectedLength({ body, win }, range) {
    const segments = win ? win.segments() : [{ gap: null, nodes: [...body.childNodes] }];
    let count = 0;
    for (const { gap, nodes } of segments) {
      if (gap) {
        if (range.isPointInRange(gap, 0)) count += gapLength(win, gap, nodes);
        continue;
      }
      for (const unit of countUnits(nodes)) {
        const part = partOf(range, unit);
        if (part !== 'none') count += renderedLength(unit, part === 'all' ? null : range);
      }
    }
    return count;
  }

  _countWordsSoon(tabId) {
    clearTimeout(this._wordTimer);
    const run = ++this._wordRun;
    this._wordTimer = setTimeout(() => this._countWords(tabId, run), WORD_PAUSE);
  }

  _countWords(tabId, run) {
    const note = this._noteOf(tabId);
    if (!note) return;
    const range = tabId === this._activeId() ? selectionIn(note.body) : null;
    const steps = this._wordSteps(note, range?.cloneRange() ?? null);
    const step = (deadline) => {
      // A later change or selection started its own count.
      if (run !== this._wordRun) return;
      for (;;) {
        const { done, value } = steps.next();
        if (done) {
          this._showWords(tabId, value);
          return;
        }
        if (deadline.timeRemaining() <= 1) break;
      }
      whenIdle(step);
    };
    whenIdle(step);
  }

  // Counts unit by unit, pausing now and then; the result is the words of
  // the note and of the range (null without one).
  *_wordSteps(note, range) {
    let total = 0;
    let selected = range ? 0 : null;
    let sinceLook = 0;
    const { body, win } = note;
    const segments = win ? win.segments() : [{ gap: null, nodes: [...body.childNodes] }];
    for (const { gap, nodes } of segments) {
      const inRange = range !== null && gap !== null && range.isPointInRange(gap, 0);
      for (const unit of countUnits(nodes)) {
        const words = this._unitWords(win, unit);
        total += words;
        if (inRange) {
          selected += words;
        } else if (range && !gap) {
          const part = partOf(range, unit);
          if (part === 'all') selected += words;
          else if (part === 'some') selected += wordCount(copyOfPart(range, unit));
        }
        if (++sinceLook >= UNITS_PER_LOOK) {
          sinceLook = 0;
          yield;
        }
      }
    }
    return { total, selected };
  }

  // A block's words are kept until its text changes; for a block waiting
  // outside a large note's body, while it waits unchanged.
  _unitWords(win, unit) {
    if (unit.length > 1 || unit[0].nodeType !== Node.ELEMENT_NODE) return wordCount(unit);
    const count = (block) => {
      const text = textOfLines([block]);
      const kept = this._blockWords.get(block);
      if (kept?.text === text) return kept.words;
      const words = wordsInText(text);
      this._blockWords.set(block, { text, words });
      return words;
    };
    return win ? win.memo('words', unit[0], count) : count(unit[0]);
  }

  _showWords(tabId, { total, selected }) {
    const counter = byId(`charCounter-${tabId}`);
    if (!counter) return;
    counter.title = selected === null ? `単語数: ${total}` : `単語数: ${selected} / ${total}`;
  }
}
