// Driving the native GTK file choosers with the keyboard, as a user would.
import { findDialog, windowGone, xdotool } from './xdotool.js';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The name field has the focus in a save dialog; an open dialog shows its
// location field on Ctrl+L.
export async function typeIntoFileDialog(display, mainWindow, path, { open = false } = {}) {
  const dialog = await findDialog(display, mainWindow);
  await xdotool(display, 'windowactivate', '--sync', dialog.id);
  await sleep(1000); // the chooser reads its folder before it takes keys
  await xdotool(display, 'key', open ? 'ctrl+l' : 'ctrl+a');
  await xdotool(display, 'type', '--delay', '5', path);
  // The location field's completion can swallow the first Return.
  for (let attempt = 0; attempt < 3; attempt++) {
    await sleep(300);
    await xdotool(display, 'key', 'Return');
    const gone = await windowGone(display, dialog.id, 1500).then(() => true, () => false);
    if (gone) break;
  }
  return dialog;
}

export async function cancelFileDialog(display, mainWindow) {
  const dialog = await findDialog(display, mainWindow);
  await xdotool(display, 'windowactivate', '--sync', dialog.id);
  await xdotool(display, 'key', 'Escape');
}
