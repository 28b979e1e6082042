// Notes end to end on the real program: a start-up file and its auto-save,
// saving through the native dialog and again with Ctrl+S, a text file kept as
// text, a formatted note with a picture reopened unchanged, the close question.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, statSync, symlinkSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { expectNothingFor, until } from '../../support/timing.js';
import { freshProfile, startProgram } from '../../support/program.js';
import { closeLikeAUser, closeUntilDialog, findWindow, visibleWindows, windowGone, xdotool } from '../../support/xdotool.js';
import { typeIntoFileDialog } from '../support/file-dialog.js';
import { openProgram, pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';
import { READ_TABS } from '../support/tabs.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-notes-', (display, folder) => {
  x = display;
  dir = folder;
});

// Bounded waits for what must not happen: a second auto-save, a dialog
// after a tied save, a close after Cancel.
const SECOND_WRITE_WAIT_MS = 1500;
const DIALOG_WAIT_MS = 300;
const CLOSE_WAIT_MS = 500;

// Waits until the file exists and holds something other than `from`.
function fileChanged(path, from) {
  return until(() => {
    let text;
    try {
      text = readFileSync(path, 'utf8');
    } catch {
      return false;
    }
    return text !== from && { text };
  }, { what: `${path} to change`, timeoutMs: 10000 }).then(({ text }) => text);
}

const activeLine = (app) => app.session.execute(
  'return document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent;');

test('a note opened again, by its path or a link to it, is its one tab, and that tab writes the file', async () => {
  const path = join(dir, 'twice.lkp');
  const link = join(dir, 'twice-link.lkp');
  const original = JSON.stringify({ title: '二度', content: '<p>one</p>' });
  writeFileSync(path, original);
  symlinkSync(path, link);
  await withProgram(x.display, [path], async (app) => {
    const tabs = async () => (await app.session.execute(READ_TABS)).map((tab) => [tab.active, tab.label]);
    for (const again of [path, link]) {
      await app.session.execute("window.app.editorManager.switchTab(document.querySelector('.tab-item').dataset.tabId);");
      await app.run('await window.app.loadFileFromPath(args[0]);', again);
      assert.deepEqual(await tabs(), [[false, '新しいタブ'], [true, '二度']], again);
    }
    await pressKeys(app, 'ctrl+End');
    await typeText(app, ' two');
    const text = await fileChanged(path, original);
    assert.equal(JSON.parse(text).content, '<p>one two</p>');
  });
});

test('a start-up note opens in a second tab, and typing rewrites it about a second later', async () => {
  const path = join(dir, 'start.lkp');
  const original = noteFileText('起動', '<p>from disk</p>');
  writeFileSync(path, original);
  await withProgram(x.display, [path], async (app) => {
    const tabs = await app.session.execute(`return [...document.querySelectorAll('.tab-item')].map((el) =>
      [el.classList.contains('active'), el.querySelector('.tab-title').textContent]);`);
    assert.deepEqual(tabs, [[false, '新しいタブ'], [true, '起動']]);
    assert.equal(await activeLine(app), '編集履歴: then');

    await pressKeys(app, 'ctrl+End');
    await typeText(app, ' typed');
    // When it is written (a second after the last key) is the page's auto-save
    // timer, tested there on a paused clock; here, that it is written at all.
    const text = await fileChanged(path, original);
    const record = JSON.parse(text);
    assert.deepEqual(Object.keys(record), ['title', 'content', 'imageData', 'date', 'lastEdited']);
    assert.deepEqual([record.title, record.content, record.imageData], ['起動', '<p>from disk typed</p>', {}]);
    assert.match(await app.session.until('document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent.includes("自動保存") && document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent'),
      /^編集履歴: 自動保存 /);
    // A second auto-save would come a second after the first; wait that and half again.
    await expectNothingFor(SECOND_WRITE_WAIT_MS, 'a second auto-save', () => readFileSync(path, 'utf8') !== text);
    assert.equal(readFileSync(path, 'utf8'), text, 'written once');
  });
});

test('a new note saved through the native dialog, then overwritten with Ctrl+S', async () => {
  const path = join(dir, 'dialog-note.lkp');
  await withProgram(x.display, [], async (app) => {
    await typeText(app, 'first');
    await pressKeys(app, 'ctrl+s');
    await typeIntoFileDialog(x.display, app.mainWindow, path);
    const first = JSON.parse(await fileChanged(path, undefined));
    assert.equal(first.content, '<p>first</p>');
    await app.session.until('document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent.startsWith("編集履歴: 保存済み (")');
    const firstText = readFileSync(path, 'utf8');

    await typeText(app, ' second');
    await pressKeys(app, 'ctrl+s');
    const second = JSON.parse(await fileChanged(path, firstText));
    assert.equal(second.content, '<p>first second</p>');
    const dialogs = async () => (await visibleWindows(x.display)).filter((w) => w.id !== app.mainWindow && w.width > 50).length;
    await expectNothingFor(DIALOG_WAIT_MS, 'a dialog after a tied save', async () => (await dialogs()) > 0);
    assert.equal(await dialogs(), 0, 'no second dialog');
  });
});

test('a text file stays a text file: same bytes when unedited, its own line ends when edited', async () => {
  const path = join(dir, 'plain.txt');
  writeFileSync(path, 'one\r\ntwo\r\n');
  await withProgram(x.display, [path], async (app) => {
    const before = statSync(path).mtimeMs;
    await pressKeys(app, 'ctrl+s');
    await app.session.until('document.getElementById(`lastEdited-${window.app.currentTabId}`).textContent.startsWith("編集履歴: 保存済み (")');
    assert.ok(statSync(path).mtimeMs >= before);
    assert.equal(readFileSync(path, 'utf8'), 'one\r\ntwo\r\n');

    await pressKeys(app, 'ctrl+Home');
    await typeText(app, 'zero ');
    assert.equal(await fileChanged(path, 'one\r\ntwo\r\n'), 'zero one\r\ntwo\r\n');
  });
});

test('a formatted note with a picture, saved and opened again, is the same note', async () => {
  const path = join(dir, 'rich.lkp');
  let saved;
  await withProgram(x.display, [], async (app) => {
    await app.run(`
      const id = window.app.currentTabId;
      const title = document.getElementById('titleInput-' + id);
      title.value = '絵入り';
      title.dispatchEvent(new Event('input', { bubbles: true }));
      const body = document.getElementById('contentEditable-' + id);
      body.innerHTML = '<h2>見出し</h2><p>plain <b>bold</b></p><blockquote>quoted</blockquote><ul><li>item</li></ul><p>end</p>';
      window.app.editorManager.moveCaretToEnd(body);
      const canvas = document.createElement('canvas');
      canvas.width = 1600; canvas.height = 400;
      const context = canvas.getContext('2d');
      context.fillStyle = '#08f'; context.fillRect(0, 0, 1600, 400);
      const blob = await new Promise((r) => canvas.toBlob(r, 'image/png'));
      const transfer = new DataTransfer();
      transfer.items.add(new File([blob], 'wide.png', { type: 'image/png' }));
      const input = document.getElementById('imageInput');
      input.files = transfer.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));`);
    const size = await app.session.until(`(() => { const img = document.querySelector('.tab-content.active img');
      return img && img.complete && img.naturalWidth && [img.naturalWidth, img.naturalHeight]; })()`, 'the picture');
    assert.deepEqual(size, [1200, 300]);
    saved = await app.session.execute(`const id = window.app.currentTabId;
      return [document.getElementById('titleInput-' + id).value, document.getElementById('contentEditable-' + id).innerHTML];`);
    await pressKeys(app, 'ctrl+s');
    await typeIntoFileDialog(x.display, app.mainWindow, path);
    await until(() => { try { return JSON.parse(readFileSync(path, 'utf8')).content === saved[1]; } catch { return false; } }, { what: 'the note file' });
  });
  await withProgram(x.display, [path], async (app) => {
    const reopened = await app.session.execute(`const id = window.app.currentTabId;
      return [document.getElementById('titleInput-' + id).value, document.getElementById('contentEditable-' + id).innerHTML];`);
    assert.deepEqual(reopened, saved);
    assert.match(saved[1], /<img src="data:image\/jpeg;base64,[^"]+" class="rounded-image" alt="wide.png" title="サイズ: [^"]+">/);
  });
});

// Started without the driver, so that the exit status can be seen; under
// automation the program says on standard error when its page has started.
async function startAndSettle(profile) {
  const program = startProgram(x.display, profile, [], { LARKSPEN_AUTOMATION: '1' });
  const id = await findWindow(x.display, 'Larkspen');
  await program.printed('larkspen: page ready');
  return { program, id };
}

test('closing asks first while a note is unsaved, and not when nothing is', async () => {
  const profile = freshProfile();
  const { program, id } = await startAndSettle(profile);
  try {
    await xdotool(x.display, 'windowactivate', '--sync', id);
    await xdotool(x.display, 'type', 'unsaved');
    const question = await closeUntilDialog(x.display, id);
    await xdotool(x.display, 'windowactivate', '--sync', question.id);
    await xdotool(x.display, 'key', 'Return'); // Cancel is the default
    await windowGone(x.display, question.id);
    await expectNothingFor(CLOSE_WAIT_MS, 'the window closed after Cancel', async () => !(await visibleWindows(x.display)).some((w) => w.id === id));
    assert.ok((await visibleWindows(x.display)).some((w) => w.id === id), 'the window stays open');
    const again = await closeUntilDialog(x.display, id);
    await xdotool(x.display, 'windowactivate', '--sync', again.id);
    await xdotool(x.display, 'key', 'alt+o');
    const { code, signal } = await program.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  } finally {
    program.child.kill('SIGKILL');
    profile.remove();
  }

  const quiet = freshProfile();
  const clean = await startAndSettle(quiet);
  try {
    // Nobody answers a question here: the program ends only if none is asked.
    await closeLikeAUser(x.display, clean.id);
    const { code, signal } = await clean.program.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null });
  } finally {
    clean.program.child.kill('SIGKILL');
    quiet.remove();
  }
});

test("another program's JSON opened at start-up is never written by typing", async () => {
  const path = join(dir, 'config.json');
  const original = JSON.stringify({ title: 'c', port: 8080, plugins: ['a'] });
  writeFileSync(path, original);
  await withProgram(x.display, [path], async (app) => {
    await typeText(app, 'x');
    await app.session.until("window.app.editorManager.getActiveEditor().textContent === 'x'", 'the typing');
    // Auto-save would write a second after the last key.
    await expectNothingFor(SECOND_WRITE_WAIT_MS, 'a write to the other program\'s file', () => readFileSync(path, 'utf8') !== original);
    assert.equal(readFileSync(path, 'utf8'), original);
    assert.equal(await app.session.execute('return window.app.tabCache.get(window.app.currentTabId).filePath;'), null);
  });
});

test('closing a tied tab right after typing writes the words first', async () => {
  const path = join(dir, 'closing.lkp');
  const original = JSON.stringify({ title: 'close', content: '<p>kept</p>' });
  writeFileSync(path, original);
  await withProgram(x.display, [path], async (app) => {
    await typeText(app, ' last');
    await app.session.until("window.app.editorManager.getActiveEditor().textContent === 'kept last'", 'the typing');
    await app.session.execute("document.querySelector('.tab-item.active .tab-close').click();");
    const text = await fileChanged(path, original);
    assert.equal(JSON.parse(text).content, '<p>kept last</p>');
    await app.session.until("document.querySelectorAll('.tab-item').length === 1", 'the tab to close');
  });
});

test('a file over the size limit named at start-up asks first, and Cancel leaves it unread', async () => {
  const path = join(dir, 'huge.txt');
  writeFileSync(path, '');
  truncateSync(path, 101 * 2 ** 20); // sparse: no disk is used, and a read would take seconds
  const app = await openProgram(x.display, [path]);
  try {
    let box;
    await until(async () => {
      box = (await visibleWindows(x.display)).find((w) => w.width > 50 && w.width < 800);
      return Boolean(box);
    }, { what: 'the size question', timeoutMs: 20000 });
    await xdotool(x.display, 'windowactivate', '--sync', box.id);
    await xdotool(x.display, 'key', 'Escape');
    await windowGone(x.display, box.id);
    await app.session.until(`document.activeElement?.classList.contains('content-editable')`, 'the first tab focused');
    const shown = await app.session.execute(`return { tabs: document.querySelectorAll('.tab-item').length,
      indicator: document.querySelector('#autoSaveIndicator.show')?.textContent ?? '' };`);
    assert.equal(shown.tabs, 1, 'no tab for the file');
    assert.doesNotMatch(shown.indicator, /読み込み中/);
  } finally {
    await app.close();
  }
});
