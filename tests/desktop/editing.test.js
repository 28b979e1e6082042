// Editing in the real program with real key presses: undo and redo (which
// WebKitGTK binds to no key of its own), Ctrl+U, the caret after tab
// actions, and one save dialog at a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { expectNothingFor } from '../../support/timing.js';
import { cancelFileDialog } from '../support/file-dialog.js';
import { findDialog, visibleWindows, windowGone } from '../../support/xdotool.js';
import { INVOKE, pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

let x;
useScreenAndFolder('larkspen-editing-', (display) => {
  x = display;
});

// A second dialog would appear within the time the first one took.
const SECOND_DIALOG_WAIT_MS = 4000;

const body = (app) => app.session.execute('return window.app.editorManager.getActiveEditor().innerHTML;');

// Waits until the active body reads `html`, then returns it.
async function bodyBecomes(app, html, what) {
  await app.session.until(`window.app.editorManager.getActiveEditor().innerHTML === ${JSON.stringify(html)}`, what);
  return body(app);
}

test('typed words are undone with Ctrl+Z and come back with Ctrl+Y and Ctrl+Shift+Z', async () => {
  await withProgram(x.display, [], async (app) => {
    await typeText(app, 'hello');
    await bodyBecomes(app, '<p>hello</p>', 'the typing');
    await pressKeys(app, 'ctrl+z');
    await bodyBecomes(app, '<p><br></p>', 'the undo');
    assert.equal(await app.session.execute('return window.app.hasUnsavedChanges(window.app.currentTabId);'), false,
      'back to the saved state: unchanged');
    await pressKeys(app, 'ctrl+y');
    await bodyBecomes(app, '<p>hello</p>', 'the redo with Ctrl+Y');
    await pressKeys(app, 'ctrl+z');
    await bodyBecomes(app, '<p><br></p>', 'the second undo');
    await pressKeys(app, 'ctrl+shift+z');
    await bodyBecomes(app, '<p>hello</p>', 'the redo with Ctrl+Shift+Z');
  });
});

test('a paste and a reset of the whole note are each one step', async () => {
  await withProgram(x.display, [], async (app) => {
    await app.session.execute(`
      const body = window.app.editorManager.getActiveEditor();
      const data = new DataTransfer();
      data.setData('text/html', '<h2 style="text-align: center">Title</h2><p><b>bold</b></p>');
      body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`);
    const pasted = await body(app);
    assert.match(pasted, /<h2[^>]*>Title<\/h2><p><b>bold<\/b><\/p>/);
    await pressKeys(app, 'ctrl+z');
    await bodyBecomes(app, '<p><br></p>', 'the paste undone');
    await pressKeys(app, 'ctrl+y');
    await bodyBecomes(app, pasted, 'the paste redone');
    await app.session.execute("document.querySelector('.remove-style-btn').click();");
    await app.session.until("!window.app.editorManager.getActiveEditor().querySelector('h2, b')", 'the reset');
    await pressKeys(app, 'ctrl+z');
    await bodyBecomes(app, pasted, 'the formatting back');
  });
});

test('Ctrl+U underlines the selection', async () => {
  await withProgram(x.display, [], async (app) => {
    await typeText(app, 'under');
    await bodyBecomes(app, '<p>under</p>', 'the typing');
    await pressKeys(app, 'ctrl+a', 'ctrl+u');
    await bodyBecomes(app, '<p><u>under</u></p>', 'the underline');
  });
});

test('after + and after a tab switch the caret is in the active body, where it was', async () => {
  await withProgram(x.display, [], async (app) => {
    const first = await app.session.execute('return window.app.currentTabId;');
    await typeText(app, 'abc');
    await bodyBecomes(app, '<p>abc</p>', 'the typing');
    await pressKeys(app, 'Left');
    await app.session.until('getSelection().getRangeAt(0).startOffset === 2', 'the caret moved left');
    await app.session.execute("document.getElementById('newTabBtn').click();");
    const second = await app.session.until("document.querySelectorAll('.tab-item').length === 2 && window.app.currentTabId");
    await typeText(app, 'new');
    await app.session.until(`document.getElementById('contentEditable-${second}').textContent === 'new'`, 'typing in the new tab');
    await app.session.execute(`document.querySelector('.tab-item[data-tab-id="${first}"]').click();`);
    await typeText(app, 'X');
    await app.session.until(`document.getElementById('contentEditable-${first}').textContent === 'abXc'`, 'typing where the caret was');
  });
});

test('a second Ctrl+S while the save dialog shows opens no second dialog', async () => {
  await withProgram(x.display, [], async (app) => {
    await typeText(app, 'x');
    await pressKeys(app, 'ctrl+s');
    const dialog = await findDialog(x.display, app.mainWindow);
    assert.equal(dialog.name, '名前を付けて保存', 'titled in the page\'s words');
    await pressKeys(app, 'ctrl+s');
    const dialogs = async () => (await visibleWindows(x.display)).filter((w) => w.id !== app.mainWindow && w.width > 50 && w.height > 50);
    await expectNothingFor(SECOND_DIALOG_WAIT_MS, 'a second save dialog opened', async () => (await dialogs()).length >= 2);
    await cancelFileDialog(x.display, app.mainWindow);
    await windowGone(x.display, dialog.id);
  });
});

test('the host shows one file chooser at a time, modal to the main window', async () => {
  await withProgram(x.display, [], async (app) => {
    // Straight to the host, past the page's own guard.
    await app.session.execute(`${INVOKE} window.__first = __invoke('show_save_dialog', { defaultName: 'a.lkp', data: '{}' });`);
    const dialog = await findDialog(x.display, app.mainWindow);
    const second = await app.run(`${INVOKE} return __invoke('show_open_dialog');`);
    assert.deepEqual(second, ['ok', { success: false }], 'a request while a chooser shows is answered as cancelled');
    const { stdout } = await run('xprop', ['-id', dialog.id, 'WM_TRANSIENT_FOR'], { env: { ...process.env, DISPLAY: x.display } });
    assert.match(stdout, new RegExp(`window id # 0x0*${Number(app.mainWindow).toString(16)}\\b`), stdout);
    await cancelFileDialog(x.display, app.mainWindow);
    await windowGone(x.display, dialog.id);
    assert.deepEqual(await app.run('return await window.__first;'), ['ok', { success: false }]);
  });
});
