// A tab tied to a text file shows what the file cannot keep: no formatting,
// no new title; it shows the file's encoding and reads the file again in
// another; and a save that the encoding cannot hold asks before anything
// is written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite } from '../support/page-suite.js';

const suite = pageSuite();
const withEditor = suite.withEditor;

const NO_FORMATTING = 'テキストファイルには書式を保存できません';
// A write auto-save would make comes this long after the last change.
const NO_SECOND_WRITE_WAIT_MS = 1600;

const writes = (page) => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').map((c) => c.args));

const bodyOf = (page, id) => page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, id);

const boldButton = (page) => page.evaluate(() => {
  const button = document.querySelector('.toolbar-btn[data-command="bold"]');
  return { unavailable: button.getAttribute('aria-disabled') === 'true', title: button.title };
});

// A text file as the host opens it by path, in `encoding`.
function textAnswer(path, text, encoding = 'UTF-8', extra = {}) {
  const fileName = path.slice(path.lastIndexOf('/') + 1);
  return { value: { success: true, path, fileName, baseName: fileName.replace('.txt', ''), txtContent: text, encoding, identity: null, ...extra } };
}

test('a text tab keeps no formatting: its buttons say so and do nothing, Ctrl+B changes nothing, its title is read-only; other tabs format as before', async () => {
  await withEditor({ host: { files: { '/t/memo.txt': 'plain words\n' } } }, async (page) => {
    const untied = await page.evaluate(() => window.app.currentTabId);
    const id = await loadFile(page, '/t/memo.txt');
    const before = await bodyOf(page, id);
    assert.deepEqual(await boldButton(page), { unavailable: true, title: `太字 (Ctrl+B): ${NO_FORMATTING}` });
    assert.deepEqual(await page.evaluate((id) => {
      const field = document.getElementById(`titleInput-${id}`);
      return [field.value, field.readOnly, field.title.split('\n')[0]];
    }, id), ['memo', true, 'memo.txt']);

    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+b');
    await page.keyboard.press('Control+i');
    // A real click: the buttons only look unavailable, so that their tooltips show.
    await page.click('.toolbar-btn[data-command="bold"]', { force: true });
    await page.click('.toolbar-btn[data-command="formatBlock"][data-value="H1"]', { force: true });
    assert.equal(await bodyOf(page, id), before);
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), false);

    await page.click(`.tab-item[data-tab-id="${untied}"]`);
    assert.deepEqual(await boldButton(page), { unavailable: false, title: '太字 (Ctrl+B)' });
    await page.keyboard.type('mine');
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+b');
    assert.match(await bodyOf(page, untied), /<b>mine<\/b>/);
  });
});

const ROADS = {
  paste: (markup) => {
    const body = window.app.editorManager.getActiveEditor();
    body.focus();
    const data = new DataTransfer();
    data.setData('text/html', markup.html);
    data.setData('text/plain', markup.text);
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  },
  drop: (markup) => {
    const body = window.app.editorManager.getActiveEditor();
    const box = body.getBoundingClientRect();
    const data = new DataTransfer();
    data.setData('text/html', markup.html);
    data.setData('text/plain', markup.text);
    body.dispatchEvent(new DragEvent('drop', {
      dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 2, clientY: box.top + 2,
    }));
  },
};

test('markup pasted or dropped into a text tab arrives as its text', async () => {
  const markup = { html: '<h1 style="color:red">Big</h1><p><b>bold</b> <img src="data:,"></p>', text: 'Big bold' };
  for (const [road, send] of Object.entries(ROADS)) {
    await withEditor({ host: { files: { '/t/memo.txt': '' } } }, async (page) => {
      const id = await loadFile(page, '/t/memo.txt');
      await page.evaluate(send, markup);
      const body = await bodyOf(page, id);
      assert.ok(body.includes('Big bold'), `${road}: ${body}`);
      assert.doesNotMatch(body, /<(h1|b|img)\b|style=/, road);
      assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), true, road);
    });
  }
});

test('saving a text tab as a note through Save As lifts what a text file cannot keep', async () => {
  const commands = { show_save_dialog: { value: { success: true, path: '/t/memo.lkp', identity: null } } };
  await withEditor({ host: { files: { '/t/memo.txt': 'words' }, commands } }, async (page) => {
    const id = await loadFile(page, '/t/memo.txt');
    await page.keyboard.press('Control+Shift+s');
    await page.waitForFunction(() => document.querySelector('.toolbar-btn[data-command="bold"]').getAttribute('aria-disabled') === 'false');
    assert.deepEqual(await page.evaluate((id) => [
      document.getElementById(`titleInput-${id}`).readOnly,
      document.querySelector(`#tabContent-${id} .encoding-select`),
    ], id), [false, null]);
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+b');
    assert.equal(await bodyOf(page, id), '<p><b>words</b></p>');
  });
});

const picker = (page, id) => page.evaluate((id) => document.querySelector(`#tabContent-${id} .encoding-select`)?.value, id);

test('a text tab shows its encoding and reads its file again in another chosen there', async () => {
  const commands = {
    open_file: [
      textAnswer('/t/old.txt', '\u00c3\u0081'),
      textAnswer('/t/old.txt', 'ﾒﾓ', 'Shift_JIS', { byteForms: 'opaque' }),
      { error: { code: 'not-decodable', message: 'no', details: { encoding: 'UTF-16LE' } } },
    ],
  };
  await withEditor({ host: { commands } }, async (page) => {
    const id = await loadFile(page, '/t/old.txt');
    assert.equal(await picker(page, id), 'UTF-8');

    await page.selectOption(`#tabContent-${id} .encoding-select`, 'Shift_JIS');
    await page.waitForFunction((id) => document.getElementById(`contentEditable-${id}`).textContent === 'ﾒﾓ', id);
    assert.equal(await picker(page, id), 'Shift_JIS');
    const reopen = await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'open_file').at(-1).args);
    assert.deepEqual(reopen, { path: '/t/old.txt', force: true, encoding: 'Shift_JIS' });

    // The file is written back in the encoding it was read in.
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    assert.deepEqual((await writes(page)).at(-1), { path: '/t/old.txt', data: 'ﾒﾓ', encoding: 'Shift_JIS', byteForms: 'opaque' });

    // Unsaved work is asked about first; a file not text in the encoding
    // chosen leaves the tab as it was, and says so.
    await page.keyboard.type('x');
    await page.selectOption(`#tabContent-${id} .encoding-select`, 'UTF-16LE');
    await page.waitForFunction(() => window.__fakeHost.alerts.length === 1);
    assert.deepEqual(await page.evaluate(() => [window.__fakeHost.confirms, window.__fakeHost.alerts]), [
      ['未保存の変更は失われます。UTF-16LE で開き直しますか？'],
      ['このファイルは UTF-16LE では読めません\nold.txt'],
    ]);
    assert.equal(await picker(page, id), 'Shift_JIS');
    assert.equal(await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).textContent, id), 'ﾒﾓx');
  });
});

const UNENCODABLE = { error: { code: 'unencodable', message: 'no', details: { character: '😀', encoding: 'Shift_JIS' } } };
const QUESTION = '「😀」は Shift_JIS では保存できません。\nUTF-8 で保存しますか？（キャンセルするとファイルはそのままです）';

test('a save its encoding cannot hold asks: Cancel writes nothing and leaves the tab unsaved, the other answer saves as UTF-8', async () => {
  const commands = {
    open_file: textAnswer('/t/s.txt', 'a', 'Shift_JIS'),
    save_file_overwrite: [UNENCODABLE, UNENCODABLE, { value: { success: true } }],
  };
  await withEditor({ host: { commands, questionAnswer: ['キャンセル', 'UTF-8 で保存'] } }, async (page) => {
    const id = await loadFile(page, '/t/s.txt');
    await page.keyboard.type('😀');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), [QUESTION]);
    assert.deepEqual(await writes(page), [{ path: '/t/s.txt', data: 'a😀', encoding: 'Shift_JIS' }]);
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), true);

    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    assert.deepEqual((await writes(page)).slice(1), [
      { path: '/t/s.txt', data: 'a😀', encoding: 'Shift_JIS' },
      { path: '/t/s.txt', data: 'a😀' },
    ]);
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), false);
    assert.equal(await picker(page, id), 'UTF-8');
  });
});

test('auto-save of a text its encoding cannot hold holds off, says why once, and goes on once the character is gone', async () => {
  const commands = {
    open_file: textAnswer('/t/s.txt', 'a', 'Shift_JIS'),
    save_file_overwrite: [UNENCODABLE, { value: { success: true } }],
  };
  await withEditor({ host: { commands } }, async (page) => {
    const id = await loadFile(page, '/t/s.txt');
    await page.keyboard.type('😀');
    await page.waitForFunction(() => document.getElementById('autoSaveIndicator').textContent.includes('自動保存を止めています'));
    const said = '「😀」は Shift_JIS では保存できません。自動保存を止めています（Ctrl+S で保存方法を選べます）';
    assert.equal(await page.evaluate(() => document.getElementById('autoSaveIndicator').textContent), `⚠️ ${said}`);
    assert.equal(await page.evaluate((id) => document.getElementById(`lastEdited-${id}`).textContent, id), `編集履歴: ${said}`);

    await page.keyboard.type('b');
    await page.evaluate((ms) => new Promise((r) => setTimeout(r, ms)), NO_SECOND_WRITE_WAIT_MS);
    assert.equal((await writes(page)).length, 1, 'no write while the character stays');

    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('c');
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').length === 2);
    assert.deepEqual((await writes(page)).at(-1), { path: '/t/s.txt', data: 'ac', encoding: 'Shift_JIS' });
    await page.waitForFunction((id) => !window.app.hasUnsavedChanges(id), id);
  });
});
