// Scrolling a 10 MB note, with compositing off (as Larkspen runs here) and
// forced on.
import { readFileSync } from 'node:fs';
import { inPage } from '../../support/webdriver.js';
import { candidates } from './candidates.mjs';
import { FORCED_COMPOSITING, NOTE_SHOWN, SCROLL_FRAMES, waitInPage } from './common.mjs';
import { percentile, round } from './stats.mjs';

const SCROLL = SCROLL_FRAMES("document.querySelector('.editor')");

// Compositing on or off where GL is software only: scrolling a long note.
export async function scrolling(ctx) {
  const { display, notes } = ctx;
  const note = notes[10];
  const title = JSON.parse(readFileSync(note.file, 'utf8')).title;
  const rows = [];
  for (const [label, env] of [['Larkspen (compositing off: no GPU here)', {}], ['Larkspen, compositing forced on', FORCED_COMPOSITING]]) {
    const app = await candidates.larkspen(display, { args: [note.file], env });
    try {
      await waitInPage(app.session, NOTE_SHOWN(title));
      const frames = await inPage(app.session, SCROLL);
      rows.push({ label, frameP50Ms: round(percentile(frames, 50), 1), frameP95Ms: round(percentile(frames, 95), 1) });
    } finally {
      await app.stop();
    }
  }
  return rows;
}
