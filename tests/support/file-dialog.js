// Driving the native GTK file choosers with the keyboard, as a user would.
import { until } from '../../support/timing.js';
import { findDialog, windowGone, xdotool } from '../../support/xdotool.js';

// How long a chooser given the focus has to take it, and how long one told
// Return has to close before Return is pressed again.
const FOCUS_TIMEOUT_MS = 10000;
const CLOSE_AFTER_RETURN_MS = 1500;

// Raises the dialog and waits until the X server sends it the keyboard: a
// key pressed before then goes to the main window or nowhere.
async function focusDialog(display, mainWindow) {
  const dialog = await findDialog(display, mainWindow);
  await until(async () => {
    await xdotool(display, 'windowactivate', '--sync', dialog.id).catch(() => {});
    return (await xdotool(display, 'getwindowfocus').catch(() => '')) === dialog.id;
  }, { what: `the keyboard focus on file chooser ${dialog.id}`, timeoutMs: FOCUS_TIMEOUT_MS, intervalMs: 100 });
  return dialog;
}

// The name field has the focus in a save dialog; an open dialog shows its
// location field on Ctrl+L.
export async function typeIntoFileDialog(display, mainWindow, path, { open = false } = {}) {
  const dialog = await focusDialog(display, mainWindow);
  await xdotool(display, 'key', open ? 'ctrl+l' : 'ctrl+a');
  await xdotool(display, 'type', '--delay', '5', path);
  // The location field's completion can swallow a Return: press it again
  // while the dialog stays.
  for (let attempt = 1; ; attempt++) {
    await xdotool(display, 'key', 'Return');
    const gone = await windowGone(display, dialog.id, CLOSE_AFTER_RETURN_MS).then(() => true, () => false);
    if (gone) return dialog;
    if (attempt >= 3) throw new Error(`file chooser ${dialog.id} still open after ${attempt} presses of Return`);
  }
}

export async function cancelFileDialog(display, mainWindow) {
  await focusDialog(display, mainWindow);
  await xdotool(display, 'key', 'Escape');
}
