// What the bench's sections share: the compositing settings they compare,
// waiting for a note to show in the page, and page bodies several run.
import { until } from '../../support/timing.js';

export const NO_COMPOSITING = { WEBKIT_DISABLE_COMPOSITING_MODE: '1' };
// Larkspen turns compositing off by itself where there is no GPU (as here);
// this keeps it on, to show what that choice saves.
export const FORCED_COMPOSITING = { LARKSPEN_COMPOSITING: 'always' };

// Memory is read this long after the program is ready or its note is shown,
// once start-up's own work has died down.
export const MEMORY_AFTER_MS = 3000;

export const NOTE_SHOWN = (title) =>
  `document.querySelector('.tab-item.active .tab-title')?.textContent === ${JSON.stringify(title)} &&
   document.querySelector('.tab-content.active .content-editable img') !== null`;

// A page that is busy laying out a large note may not answer a poll in time;
// such a poll counts as not yet.
export function waitInPage(session, expression, timeoutMs = 120000) {
  return until(() => session.execute(`return !!(${expression});`).catch(() => false), { what: expression, timeoutMs });
}

// Waits until frames come steadily again: a large note leaves the engine
// garbage to collect, a pause that belongs to nothing measured after it.
export const SETTLE = `
  const end = performance.now() + 30000;
  let steady = 0;
  let last = performance.now();
  while (steady < 30 && performance.now() < end) {
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    steady = now - last < 100 ? steady + 1 : 0;
    last = now;
  }
  return steady;`;

// 90 frames of scrolling `scroller` (a page expression) by 120 pixels each:
// the time of each frame.
export const SCROLL_FRAMES = (scroller) => `
  const scroller = ${scroller};
  const frames = [];
  let last = performance.now();
  for (let i = 0; i < 90; i++) {
    scroller.scrollTop += 120;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    frames.push(now - last);
    last = now;
  }
  return frames;`;
