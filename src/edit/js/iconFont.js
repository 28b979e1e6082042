// The toolbar's and the tab bar's icons are glyphs of one font. While that
// font loads the engine draws them as nothing (for up to three seconds on a
// busy machine), so the editor stays hidden, over the window's own
// background, until the font is ready: the first frame that shows a button
// shows its icon. The font is preloaded from the page's head, so the wait is
// normally a few milliseconds.
import { fontFaces, rootElement } from './pageDocument.js';

const ICON_FONT = '900 16px "Font Awesome 6 Free"';
// The bold icon's code point: a load asked for no particular text may
// settle without fetching anything in some engines.
const SAMPLE = '\uf032';
const PENDING_CLASS = 'icons-pending';
// A font that never arrives must not keep the editor from the user; past
// this the editor shows with its buttons' names alone.
export const LONGEST_ICON_WAIT_MS = 10000;

export function showWhenIconsReady() {
  const loaded = fontFaces().load(ICON_FONT, SAMPLE).catch(() => []);
  const givenUp = new Promise((resolve) => setTimeout(resolve, LONGEST_ICON_WAIT_MS));
  return Promise.race([loaded, givenUp]).then(() => rootElement().classList.remove(PENDING_CLASS));
}
