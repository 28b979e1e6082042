// F6 moves the keyboard between the note and the tab bar, as in other
// desktop programs, since Tab in a note types a tab. From anywhere but the
// tab bar it goes to the active tab; from the tab bar back into the note,
// where its caret was.
import { activeElement, byId } from './pageDocument.js';

export function switchPane(view) {
  const bar = byId('tabBar');
  const focused = activeElement();
  if (bar && focused && bar.contains(focused)) {
    view.focusActiveBody();
    return;
  }
  const tab = bar?.querySelector('.tab-item.active > [role="tab"]');
  if (!tab) return;
  view.rememberCaret();
  tab.focus();
}
