// What the bench's sections share: the compositing settings they compare,
// and waiting for a note to show in the page.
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
