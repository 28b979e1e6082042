// Paints the matches of a search without touching the note's markup, so
// that nothing of a search can ever be saved: the engine's custom
// highlights where it has them (Chromium, WebKitGTK 2.50), otherwise boxes
// in a layer of their own laid over the editor, outside every body.
import { createElement } from './pageDocument.js';

const ALL = 'larkspen-find';
const CURRENT = 'larkspen-find-current';

// Static ranges suffice: a search is painted again after every change.
// The same two highlights stay registered and only their ranges change:
// WebKitGTK 2.50 repaints a range when it is added to or taken from a
// highlight, but not the ranges of a highlight replaced in the registry.
// Drawing without compositing (the default without a GPU), what an
// earlier query marked stayed on screen. Keep: it is also less work.
class EngineHighlights {
  constructor() {
    this.all = new Highlight();
    this.now = new Highlight();
    // The current match is painted over the others.
    this.now.priority = 1;
  }

  get wantsLiveRanges() {
    return false;
  }

  show(ranges, current) {
    this.all.clear();
    for (const range of ranges) this.all.add(range);
    this.now.clear();
    if (current) this.now.add(current);
    if (CSS.highlights.get(ALL) !== this.all) CSS.highlights.set(ALL, this.all);
    if (CSS.highlights.get(CURRENT) !== this.now) CSS.highlights.set(CURRENT, this.now);
  }

  clear() {
    this.all.clear();
    this.now.clear();
    CSS.highlights.delete(ALL);
    CSS.highlights.delete(CURRENT);
  }
}

class OverlayHighlights {
  constructor(container) {
    this.container = container;
    this.layer = createElement('div');
    this.layer.className = 'find-overlay';
    this.layer.setAttribute('aria-hidden', 'true');
  }

  // Boxes are measured from the ranges, which only a live range can do.
  get wantsLiveRanges() {
    return true;
  }

  show(ranges, current) {
    if (this.layer.parentNode !== this.container) this.container.append(this.layer);
    const origin = this.container.getBoundingClientRect();
    const boxes = [];
    const mark = (range, className) => {
      for (const rect of range.getClientRects()) {
        const box = createElement('div');
        box.className = className;
        box.style.left = `${rect.left - origin.left}px`;
        box.style.top = `${rect.top - origin.top}px`;
        box.style.width = `${rect.width}px`;
        box.style.height = `${rect.height}px`;
        boxes.push(box);
      }
    };
    for (const range of ranges) mark(range, 'find-mark');
    if (current) mark(current, 'find-mark current');
    this.layer.replaceChildren(...boxes);
  }

  clear() {
    this.layer.replaceChildren();
    this.layer.remove();
  }
}

// `container` holds the fallback's layer: a positioned element that scrolls
// with the bodies.
export function createHighlighter(container) {
  if (globalThis.CSS?.highlights && typeof globalThis.Highlight === 'function') return new EngineHighlights();
  return new OverlayHighlights(container);
}
