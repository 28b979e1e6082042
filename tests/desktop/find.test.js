// Find, replace and the notepad's keys in the real program, with real key
// presses: WebKitGTK paints the search with its own highlights, a
// replace-all reaches the file through auto-save with nothing of the search
// in it, GTK hands every binding to the page (Ctrl+Shift+Tab comes as
// ISO_Left_Tab), and Ctrl+W asks through the host's question box.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { cancelFileDialog } from '../support/file-dialog.js';
import { findDialog, windowGone, xdotool } from '../../support/xdotool.js';
import { clickPage, pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-find-', (display, folder) => {
  x = display;
  dir = folder;
});

const countIs = (app, text) =>
  app.session.until(`document.getElementById('findCount')?.textContent === ${JSON.stringify(text)}`, `the count "${text}"`);

async function clickElement(app, selector) {
  const box = await app.session.execute(`const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];`);
  await clickPage(x.display, app, box);
}

test('Ctrl+F, typing, Enter and Escape: painted by the engine, the caret left on the match', async () => {
  await withProgram(x.display, [], async (app) => {
    const html = '<p>one <b>t</b>wo one two</p>';
    await app.session.execute(`const editor = window.app.editorManager;
      editor.setTabData(window.app.currentTabId, { title: '', content: ${JSON.stringify(html)} });
      const body = editor.getActiveEditor();
      body.focus();
      const range = document.createRange();
      range.setStart(body, 0);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    await pressKeys(app, 'ctrl+f');
    await app.session.until("document.activeElement?.id === 'findInput'", 'the find field focused');
    await typeText(app, 'two');
    await countIs(app, '1 / 2 件');
    const painted = await app.session.execute(`return [typeof CSS.highlights, CSS.highlights.get('larkspen-find')?.size,
      CSS.highlights.get('larkspen-find-current')?.size, document.querySelectorAll('.find-mark').length];`);
    assert.deepEqual(painted, ['object', 2, 1, 0], 'custom highlights, no boxes');
    await pressKeys(app, 'Return');
    await countIs(app, '2 / 2 件');
    await pressKeys(app, 'Escape');
    await app.session.until("document.getElementById('findBar').hidden && document.activeElement?.classList.contains('content-editable')",
      'the bar closed and the body focused');
    const after = await app.session.execute(`const range = getSelection().getRangeAt(0);
      return [getSelection().toString(), range.endContainer.data.slice(range.endOffset), CSS.highlights.size,
        window.app.editorManager.getActiveEditor().innerHTML];`);
    assert.deepEqual(after, ['two', '', 0, html], 'the second "two" selected; nothing painted; the body as it was');
  });
});

test('a replace-all is auto-saved, and the file reopens with the replaced text and nothing of the search', async () => {
  const path = join(dir, 'pets.lkp');
  const original = noteFileText('pets', '<p>a cat and a <b>cat</b></p><p>cats</p>');
  writeFileSync(path, original);
  const replaced = '<p>a dog and a <b>dog</b></p><p>dogs</p>';
  await withProgram(x.display, [path], async (app) => {
    await pressKeys(app, 'ctrl+h');
    await app.session.until("document.activeElement?.id === 'findInput' && !document.querySelector('.replace-row').hidden", 'the replace bar');
    await typeText(app, 'cat');
    await countIs(app, '1 / 3 件');
    await clickElement(app, '#replaceInput');
    await app.session.until("document.activeElement?.id === 'replaceInput'", 'the replacement field focused');
    await typeText(app, 'dog');
    await clickElement(app, '#replaceAllBtn');
    await countIs(app, '3 件を置換しました');
    const text = await until(() => {
      const now = readFileSync(path, 'utf8');
      return now !== original && now;
    }, { what: 'the auto-save', timeoutMs: 10000 });
    const record = JSON.parse(text);
    assert.deepEqual([record.title, record.content], ['pets', replaced]);
    assert.doesNotMatch(text, /highlight|find|mark|span/i);
  });
  await withProgram(x.display, [path], async (app) => {
    assert.equal(await app.session.execute('return window.app.editorManager.getActiveEditor().innerHTML;'), replaced);
    // Save under a new name asks where even though the tab has its file.
    await pressKeys(app, 'ctrl+shift+s');
    const dialog = await findDialog(x.display, app.mainWindow);
    await cancelFileDialog(x.display, app.mainWindow);
    await windowGone(x.display, dialog.id);
  });
});

const TAB_KEYS = [
  // keys, tabs afterwards, active tab afterwards (0-based)
  ['ctrl+t', 2, 1],
  ['ctrl+n', 3, 2],
  ['ctrl+Tab', 3, 0],
  ['ctrl+shift+Tab', 3, 2],
  ['ctrl+Prior', 3, 1],
  ['ctrl+Next', 3, 2],
  ['alt+1', 3, 0],
  ['alt+9', 3, 2],
  ['ctrl+w', 2, 0],
];

test('GTK hands the tab keys to the page, from the body and from the title', async () => {
  await withProgram(x.display, [], async (app) => {
    const state = () => app.session.execute(`const ids = [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
      return [ids.length, ids.indexOf(window.app.currentTabId)];`);
    for (const [i, [key, tabs, active]] of TAB_KEYS.entries()) {
      // Alternately from the active tab's title and its body.
      if (i % 2 === 1) await app.session.execute('document.getElementById(`titleInput-${window.app.currentTabId}`).focus();');
      await pressKeys(app, key);
      await app.session.until(`(() => { const ids = [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
        return ids.length === ${tabs} && ids.indexOf(window.app.currentTabId) === ${active}; })()`, `${key}: ${tabs} tabs, tab ${active} active`);
      assert.deepEqual(await state(), [tabs, active], key);
    }
    const typed = await app.session.execute(`return [...document.querySelectorAll('.title-input, .content-editable')]
      .map((el) => el.value ?? el.innerHTML).filter((v) => v !== '' && v !== '<p><br></p>');`);
    assert.deepEqual(typed, [], 'no key typed anything');
  });
});

test('Ctrl+W on an untied tab with unsaved work asks with a native question; Escape and Enter keep it, its close button closes it', async () => {
  await withProgram(x.display, [], async (app) => {
    await pressKeys(app, 'ctrl+t');
    await app.session.until("document.querySelectorAll('.tab-item').length === 2 && document.activeElement?.classList.contains('content-editable')", 'a second tab');
    await typeText(app, 'unsaved');
    await app.session.until("window.app.editorManager.getActiveEditor().textContent === 'unsaved'", 'the typing');
    const ask = async () => {
      await pressKeys(app, 'ctrl+w');
      const question = await findDialog(x.display, app.mainWindow);
      await xdotool(x.display, 'windowactivate', '--sync', question.id);
      return question;
    };
    for (const key of ['Escape', 'Return']) {
      const question = await ask();
      await xdotool(x.display, 'key', key);
      await windowGone(x.display, question.id);
      // The tab and its unsaved work are still there.
      assert.equal(await app.session.execute("return document.querySelectorAll('.tab-item').length;"), 2, key);
    }
    const question = await ask();
    await xdotool(x.display, 'key', 'alt+w'); // 保存せずに閉じる
    await windowGone(x.display, question.id);
    await app.session.until("document.querySelectorAll('.tab-item').length === 1", 'the tab closed');
    assert.equal(await app.session.execute('return window.app.editorManager.getActiveEditor().textContent;'), '');
  });
});
