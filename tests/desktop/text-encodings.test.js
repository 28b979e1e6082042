// A Shift_JIS text file on the real program: opened from the command line,
// written back in Shift_JIS byte for byte, an edit adding only what was
// typed, and a character Shift_JIS cannot hold asked about before anything
// is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expectNothingFor, until } from '../../support/timing.js';
import { findDialog, windowGone, xdotool } from '../../support/xdotool.js';
import { pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';
import { READ_TABS } from '../support/tabs.js';

let x;
let dir;
useScreenAndFolder('larkspen-encodings-', (display, folder) => {
  x = display;
  dir = folder;
});

// How long a write that Cancel should have prevented is given to appear.
const NO_WRITE_WAIT_MS = 1500;

// As Windows writes it: Windows line ends, half-width kana, NEC symbols, and
// two kanji in the NEC-selected codes (EE E0, ED 95) that a converter left
// to itself would write in their IBM codes instead.
const LINES = ['メモ帳のテスト', '半角ｶﾅと全角カナ、記号①②③、漢字の髙﨑', 'plain ASCII line', ''];
const SHIFT_JIS = Buffer.from(
  '8381838292a082cc8365835883670d0a94bc8a70b6c582c691538a70834a836981418b4c8d8687408741874281418abf8e9a82cc'
  + 'eee0ed950d0a706c61696e204153434949206c696e650d0a', 'hex');
// あ in Shift_JIS.
const A_HIRAGANA = Buffer.from('82a0', 'hex');

function fileHolds(path, bytes) {
  return until(() => readFileSync(path).equals(bytes), { what: `${path} to hold ${bytes.toString('hex')}`, timeoutMs: 10000 });
}

const ENCODING_SHOWN = `return document.querySelector('#tabContent-' + window.app.currentTabId + ' .encoding-select')?.value;`;

test('a Shift_JIS file with Windows line ends opened at start-up shows its text, Ctrl+S writes it back byte for byte, and an edit adds only what was typed', async () => {
  const path = join(dir, 'memo.txt');
  writeFileSync(path, SHIFT_JIS);
  await withProgram(x.display, [path], async (app) => {
    const opened = (await app.session.execute(READ_TABS))[1];
    assert.equal(opened.body, LINES.map((line) => (line ? `<p>${line}</p>` : '<p><br></p>')).join(''));
    assert.equal(opened.title, 'memo');
    assert.equal(await app.session.execute(ENCODING_SHOWN), 'Shift_JIS');

    await pressKeys(app, 'ctrl+s');
    await app.session.until('document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent.startsWith("編集履歴: 保存済み (")');
    assert.ok(readFileSync(path).equals(SHIFT_JIS), 'the same bytes');

    await pressKeys(app, 'ctrl+Home');
    await typeText(app, 'あ');
    await fileHolds(path, Buffer.concat([A_HIRAGANA, SHIFT_JIS]));
  });
});

test('typing 😀 into a Shift_JIS file and saving asks first; Cancel leaves the file as it was and the tab unsaved', async () => {
  const path = join(dir, 'emoji.txt');
  writeFileSync(path, SHIFT_JIS);
  await withProgram(x.display, [path], async (app) => {
    await pressKeys(app, 'ctrl+End');
    // X has no key for a character beyond the first 65,536: it arrives as an
    // input method commits it, as text inserted at the caret.
    await app.session.execute('document.execCommand("insertText", false, "😀");');
    await app.session.until('window.app.editorManager.getActiveEditor().textContent.includes("😀")', 'the emoji typed');
    await pressKeys(app, 'ctrl+s');
    const question = await findDialog(x.display, app.mainWindow);
    await xdotool(x.display, 'windowactivate', '--sync', question.id);
    await xdotool(x.display, 'key', 'Return'); // Cancel is the default
    await windowGone(x.display, question.id);

    // Auto-save holds off too, and says why where the user looks.
    await app.session.until('document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent.includes("自動保存を止めています")',
      'the footer to say why auto-save waits');
    await expectNothingFor(NO_WRITE_WAIT_MS, 'a write after Cancel', () => !readFileSync(path).equals(SHIFT_JIS));
    assert.ok(readFileSync(path).equals(SHIFT_JIS), 'the file as it was');
    assert.equal(await app.session.execute('return window.app.hasUnsavedChanges(window.app.currentTabId);'), true);
    assert.equal(await app.session.execute(ENCODING_SHOWN), 'Shift_JIS');
  });
});
