// Every place where the page works around an engine, with the engine, what
// it does, and when the workaround can go. Nothing else in the page tests
// for an engine's behaviour.
import { execCommand, implementation } from './pageDocument.js';

// All engines, input methods: a key pressed while an IME composes belongs
// to the IME (Enter confirms a conversion). Some engines report the key
// that ends a composition with keyCode 229 but isComposing false, after
// compositionend. Keep while any engine the page runs in does so.
export function isImeKey(event) {
  return event.isComposing || event.keyCode === 229;
}

// All engines: Enter in a contenteditable makes a <div> unless told to make
// paragraphs. The command is missing in engines older than WebKit 2.x of
// 2015; nothing to remove while the note format is paragraphs.
export function makeParagraphsOnEnter() {
  try {
    execCommand('defaultParagraphSeparator', false, 'p');
  } catch {
    // Older engines lack the command; Enter then makes their default blocks.
  }
}

// WebKitGTK 2.50: Ctrl+Shift+Tab arrives with key "Unidentified"; keys are
// therefore read by their place for Tab and digits. Letters are read by the
// key they type so that other Latin layouts get their own letters, and by
// place where the layout types no Latin letter. Keep: layouts make this
// necessary in every engine.
export function keyOf(event) {
  const key = String(event.key ?? '');
  if (/^[a-z]$/i.test(key)) return key.toLowerCase();
  const code = String(event.code ?? '');
  if (/^Key[A-Z]$/.test(code) && key.length === 1) return code.slice(3).toLowerCase();
  if (code === 'Tab') return 'tab';
  if (/^Digit[1-9]$/.test(code)) return code.slice(5);
  return key.toLowerCase();
}

// A large note's blocks are laid out and painted only near the screen
// (`content-visibility`, see edit.css): laying out all of a note of
// megabytes takes seconds in Chromium. Not in WebKitGTK 2.50: it checks
// every such block again at each frame, so a keystroke in a note of 2 MB
// took 170 ms there instead of 35 ms. Revisit when WebKitGTK's
// content-visibility stops rechecking every block per frame.
export function skipsFarBlocks(inDesktopHost) {
  return !inDesktopHost;
}

// Every engine keeps one editing history for the whole page (an undo there
// could change a tab the user is not looking at), and WebKitGTK 2.50 binds
// no key to it at all: each tab keeps its own (editHistory.js), and the
// engine's history steps from a menu are turned into the tab's. Keep.
export function isEngineHistoryStep(inputType) {
  return inputType === 'historyUndo' || inputType === 'historyRedo';
}

// WebKitGTK 2.50: a picture cloned inside the page's document starts
// loading its copy, and each load of a data: address is reported with the
// whole address to the window's process (a note of 50 MB stalled the window
// for half a second). Undo's clones are made in a document that loads
// nothing. Keep: any engine may load clones it is given.
export const inertShelf = implementation().createHTMLDocument('');

// A hidden window paints no frames, in every engine: waits for a paint give
// up after this long.
export const PAINT_WAIT_LIMIT = 100;

// Resolves once a frame has been painted, or after the limit.
export function afterNextPaint() {
  return new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(resolve, 0));
    setTimeout(resolve, PAINT_WAIT_LIMIT);
  });
}

// WebKitGTK 2.50 breaks a printed page after a heading marked
// `break-after: avoid` all the same; it does keep a block marked
// `break-inside: avoid` whole. So on the print sheet each run of headings
// goes into one such block with the block after it. Remove once WebKit
// honours `break-after: avoid` (print.css asks for it as well).
export const KEEP_WITH_NEXT_CLASS = 'print-keep';
const isHeading = (node) => /^H[1-6]$/.test(node?.tagName ?? '');
const isBlank = (node) => node?.nodeType === Node.TEXT_NODE && node.data.trim() === '';

export function keepHeadingsWithNext(container) {
  for (const heading of [...container.children].filter(isHeading)) {
    if (heading.parentNode !== container) continue;
    const keep = heading.ownerDocument.createElement('div');
    keep.className = KEEP_WITH_NEXT_CLASS;
    heading.replaceWith(keep);
    keep.append(heading);
    // Blank text between blocks comes along; anything else ends the run
    // where it stands, so that nothing changes places.
    for (let next = keep.nextSibling; next && (isBlank(next) || next.nodeType === Node.ELEMENT_NODE); next = keep.nextSibling) {
      keep.append(next);
      if (next.nodeType === Node.ELEMENT_NODE && !isHeading(next)) break;
    }
  }
}

// WebKitGTK 2.50 has no requestIdleCallback: work meant for idle time gets a
// few milliseconds now and then, measured, so that a long count yields to
// the keys between its slices. Remove when WebKitGTK has idle callbacks.
const IDLE_SLICE_MS = 8;
const IDLE_GAP_MS = 20;

export function whenIdle(step) {
  if (window.requestIdleCallback) {
    window.requestIdleCallback(step, { timeout: 1000 });
    return;
  }
  setTimeout(() => {
    const end = performance.now() + IDLE_SLICE_MS;
    step({ timeRemaining: () => Math.max(0, end - performance.now()) });
  }, IDLE_GAP_MS);
}
