// Nothing is lost when a tab closes or a save goes wrong, nothing is tied
// that should not be, and what is saved reloads to the same markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, pauseClock } from '../support/page-suite.js';

const suite = pageSuite();

const NOTE = '{"title":"A","content":"<p>a</p>"}';
const CHANGED = 'changed-on-disk: このファイルは他で変更されています';

const calls = (page, name) =>
  page.evaluate((name) => window.__fakeHost.calls.filter((c) => c.name === name).map((c) => c.args), name);

const tabIds = (page) => page.evaluate(() => [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId));

async function typeAtEnd(page, id, text) {
  await page.focus(`#contentEditable-${id}`);
  await page.keyboard.press('End');
  await page.keyboard.type(text);
}

const closeTab = (page, id) => page.evaluate((id) => window.app.editorManager.closeTab(id), id);

// ---- Closing a tab ----

const CLOSING = [
  // what, host config, tied?, typed, confirm answer, expected: closed?, writes, confirms
  ['a tied tab writes its pending change first', {}, true, 'x', true, [true, 1, 0]],
  ['a tied tab whose write fails stays', { commands: { save_file_overwrite: { error: 'No space left on device (os error 28)' } } },
    true, 'x', true, [false, 1, 0]],
  ['an untied tab with unsaved work asks, and OK closes it', {}, false, 'x', true, [true, 0, 1]],
  ['an untied tab with unsaved work asks, and Cancel keeps it', {}, false, 'x', false, [false, 0, 1]],
  ['a tab with nothing unsaved closes without a word', {}, true, '', true, [true, 0, 0]],
];

test('closing a tab never throws away unsaved work', async () => {
  for (const [what, host, tied, typed, answer, expected] of CLOSING) {
    await suite.withEditor({ host: { files: { '/n/a.lkp': NOTE }, confirmAnswer: answer, ...host } }, async (page) => {
      const id = tied ? await loadFile(page, '/n/a.lkp') : await page.evaluate(() => window.app.editorManager.createNewTab());
      if (typed) await typeAtEnd(page, id, typed);
      const closed = await closeTab(page, id);
      const got = [closed, (await calls(page, 'save_file_overwrite')).length, await page.evaluate(() => window.__fakeHost.confirms.length)];
      assert.deepEqual(got, expected, what);
      assert.equal((await tabIds(page)).includes(id), !expected[0], what);
      // Its default, Enter and Escape keep the tab.
      for (const q of await page.evaluate(() => window.__fakeHost.questions)) assert.equal(q.answers[q.keep], 'キャンセル', what);
      if (tied && typed && expected[0]) {
        assert.equal(JSON.parse((await calls(page, 'save_file_overwrite'))[0].data).content, '<p>ax</p>', what);
      }
      if (tied && typed && !expected[0]) {
        assert.match(await page.textContent('#autoSaveIndicator'), /タブを閉じませんでした/, what);
      }
    });
  }
});

// ---- Saves that finish late ----

test("a save answered after its tab was cleared ties nothing to the cleared tab", async () => {
  const host = { commands: { show_save_dialog: { deferred: true } } };
  await suite.withEditor({ host }, async (page) => {
    await pauseClock(page);
    const id = await page.evaluate(() => window.app.currentTabId);
    await typeAtEnd(page, id, 'old words');
    const saving = page.evaluate(() => window.app.editorManager.saveCurrentTab());
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'show_save_dialog'));
    // The only tab is cleared while the dialog is open.
    await closeTab(page, id);
    await page.evaluate(() => window.__fakeHost.settleDeferred('show_save_dialog', { value: { success: true, path: '/n/old.lkp' } }));
    await saving;
    const got = await page.evaluate((id) => ({
      filePath: window.app.tabCache.get(id).filePath,
      body: document.getElementById(`contentEditable-${id}`).innerHTML,
    }), id);
    assert.deepEqual(got, { filePath: null, body: '<p><br></p>' });
    // A tied tab would be auto-saved a second after typing; an untied one never.
    await typeAtEnd(page, id, 'new');
    await page.clock.runFor(5000);
    assert.deepEqual(await calls(page, 'save_file_overwrite'), []);
  });
});

// ---- Failures the user sees ----

test('a failed auto-save says so in the tab and the indicator, and tries again at the next change', async () => {
  const host = { files: { '/n/a.lkp': NOTE }, commands: { save_file_overwrite: [{ error: 'Permission denied (os error 13)' }, { value: { success: true } }] } };
  await suite.withEditor({ host }, async (page) => {
    const id = await loadFile(page, '/n/a.lkp');
    await typeAtEnd(page, id, 'x');
    await page.waitForFunction((id) => /自動保存できませんでした/.test(document.getElementById(`lastEdited-${id}`).textContent), id);
    assert.match(await page.textContent('#autoSaveIndicator'), /⚠️ 自動保存できませんでした: Permission denied \(os error 13\)/);
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), true);
    await page.keyboard.type('y');
    await page.waitForFunction((id) => !window.app.hasUnsavedChanges(id), id);
    assert.match(await page.textContent(`#lastEdited-${id}`), /^編集履歴: 自動保存 /);
  });
});

test('an open dialog failure is shown with its reason', async () => {
  const host = { commands: { show_open_dialog: { error: '/n/bad.lkp: invalid JSON' } } };
  await suite.withEditor({ host }, async (page) => {
    await page.evaluate(() => window.app.editorManager.openFile());
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), ['ファイルを開けませんでした\n/n/bad.lkp: invalid JSON']);
  });
});

// ---- A file changed by someone else ----

// A refusal the user may overrule: its words in the tab's footer, and the
// question a manual save asks once before it writes anyway.
const NOT_FOUND = { code: 'not-found', message: 'the file is not there any more', details: { path: '/n/a.lkp' } };
const OVERRULABLE = [
  ['changed on disk', CHANGED, 'このファイルは他で変更されています', 'このファイルは他で変更されています。上書きしますか？'],
  ['deleted or moved', NOT_FOUND, 'ファイルが見つかりません: /n/a.lkp', 'ファイルが見つかりません: /n/a.lkp\nこの場所にもう一度保存しますか？'],
];

test('a file changed, deleted or moved on disk is not auto-saved over; a manual save asks once before writing', async () => {
  for (const [what, refusal, footer, question] of OVERRULABLE) {
    for (const [answer, forced] of [[true, 1], [false, 0]]) {
      // The auto-save and the first manual attempt are refused; a forced write is not.
      const refusals = [{ error: refusal }, { error: refusal }, { value: { success: true } }];
      const host = { files: { '/n/a.lkp': NOTE }, confirmAnswer: answer, commands: { save_file_overwrite: refusals } };
      await suite.withEditor({ host }, async (page) => {
        const id = await loadFile(page, '/n/a.lkp');
        await typeAtEnd(page, id, 'x');
        await page.waitForFunction(({ id, footer }) => document.getElementById(`lastEdited-${id}`).textContent.includes(footer), { id, footer });
        assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), true, what);
        await page.evaluate(() => window.app.editorManager.saveCurrentTab());
        const writes = await calls(page, 'save_file_overwrite');
        const asked = await page.evaluate(() => window.__fakeHost.questions.map((q) => [q.text, q.answers[q.keep]]));
        assert.deepEqual(asked, [[question, 'キャンセル']], what);
        assert.equal(writes.filter((w) => w.force === true).length, forced, `${what}, answer ${answer}`);
        assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), !answer, what);
      });
    }
  }
});

// ---- The save dialog and text files ----

test('a .txt name chosen in the save dialog gets the text in the only write, and stays a text file', async () => {
  const host = { commands: { show_save_dialog: { value: { success: true, path: '/n/Memo.TXT' } } } };
  await suite.withEditor({ host }, async (page) => {
    const id = await page.evaluate(() => window.app.currentTabId);
    await typeAtEnd(page, id, 'one');
    await page.keyboard.press('Enter');
    await page.keyboard.type('two');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    const [dialog] = await calls(page, 'show_save_dialog');
    assert.equal(dialog.text, 'one\ntwo');
    assert.deepEqual(await calls(page, 'save_file_overwrite'), [], 'no second write');
    await page.keyboard.type('!');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    assert.deepEqual(await calls(page, 'save_file_overwrite'), [{ path: '/n/Memo.TXT', data: 'one\ntwo!' }]);
  });
});

// ---- Structure that survives a reload ----

const PASTED_BLOCKS = [
  // what, body before, caret after this text, pasted markup, body after
  ['blocks in the middle of a paragraph split it', '<p>ab</p>', 'a', '<h2>T</h2><p>x</p>', '<p>a</p><h2>T</h2><p>x</p><p>b</p>'],
  ['blocks at the end of a paragraph follow it', '<p>ab</p>', 'ab', '<ul><li>i</li></ul>', '<p>ab</p><ul><li>i</li></ul>'],
  ['blocks into an empty paragraph replace it', '<p><br></p>', '', '<h3>H</h3>text', '<h3>H</h3><p>text</p>'],
  ['inline markup stays inline', '<p>ab</p>', 'a', '<b>x</b>', '<p>a<b>x</b>b</p>'],
];

test('pasted blocks go in at block level, and the note reloads to the same markup', async () => {
  for (const [what, before, caretAfter, html, after] of PASTED_BLOCKS) {
    await suite.withEditor({ host: {} }, async (page) => {
      const got = await page.evaluate(({ before, caretAfter, html }) => {
        const { editorManager } = window.app;
        const body = editorManager.getActiveEditor();
        body.innerHTML = before;
        const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
        const text = walker.nextNode();
        const range = document.createRange();
        if (text) range.setStart(text, caretAfter.length);
        else range.setStart(body.firstChild, 0);
        range.collapse(true);
        const selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
        const data = new DataTransfer();
        data.setData('text/html', html);
        body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        const pasted = body.innerHTML;
        const tabId = editorManager.createNewTab();
        editorManager.setTabData(tabId, { title: '', content: pasted });
        return { pasted, reloaded: document.getElementById(`contentEditable-${tabId}`).innerHTML };
      }, { before, caretAfter, html });
      assert.deepEqual(got, { pasted: after, reloaded: after }, what);
    });
  }
});

test('reset of a note wrapped in divs leaves no block inside a paragraph', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    const got = await page.evaluate(() => {
      const { editorManager } = window.app;
      const body = editorManager.getActiveEditor();
      body.innerHTML = '<div><h2>T</h2><p>x</p></div><div>plain</div>';
      editorManager.resetTextFormatting();
      return body.innerHTML;
    });
    assert.equal(got, '<p>T</p><p>x</p><p>plain</p>');
  });
});

// ---- A slow file says that it is loading ----

test('a file slow to arrive shows that it is loading until its tab is filled; a quick one does not', async () => {
  const host = { commands: { read_file_content: [{ deferred: true }, { value: '{"title":"quick"}' }] } };
  await suite.withEditor({ host }, async (page) => {
    await pauseClock(page);
    const indicator = () => page.evaluate(() => {
      const el = document.getElementById('autoSaveIndicator');
      return el.classList.contains('show') ? el.textContent : null;
    });
    const loading = page.evaluate(() => window.app.loadFileFromPath('/n/slow.lkp'));
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'open_file'));
    await page.clock.runFor(199);
    assert.equal(await indicator(), null, 'nothing within the first 200 ms');
    await page.clock.runFor(1);
    assert.equal(await indicator(), '⏳ 読み込み中… slow.lkp');
    await page.evaluate(() => window.__fakeHost.settleDeferred('read_file_content', { value: '{"title":"slow"}' }));
    await loading;
    assert.equal(await indicator(), null, 'gone once the tab is filled');
    assert.equal(await page.textContent('.tab-item.active .tab-title'), 'slow');
    await page.evaluate(() => window.app.loadFileFromPath('/n/quick.lkp'));
    await page.clock.runFor(1000);
    assert.equal(await indicator(), null, 'a quick file shows nothing');
  });
});

// Filling a tab with megabytes gives the page no chance to paint, so a large
// file's notice is painted before the fill starts, on both roads that open
// a file the host has already read; a small one shows nothing.
test('a large file says that it is loading before its tab is filled, however quickly it arrived', async () => {
  const big = `<p>${'x'.repeat(1024 * 1024)}</p>`;
  const roads = [
    ['the open dialog', '#uploadFileBtn', { show_open_dialog: { value: { success: true, path: '/n/big.lkp', data: { title: 'big', content: big } } } }],
    ['a path', null, { read_file_content: { value: JSON.stringify({ title: 'big', content: big }) } }],
  ];
  for (const [road, button, commands] of roads) {
    await suite.withEditor({ host: { commands } }, async (page) => {
      // Each time the notice shows, how many tabs there were.
      await page.evaluate(() => {
        window.__noticeSeen = [];
        const el = document.getElementById('autoSaveIndicator');
        new MutationObserver(() => {
          if (el.classList.contains('show')) window.__noticeSeen.push([el.textContent, document.querySelectorAll('.tab-item').length]);
        }).observe(el, { attributes: true, attributeFilter: ['class'] });
      });
      if (button) await page.click(button);
      else await page.evaluate(() => { window.app.loadFileFromPath('/n/big.lkp'); });
      await page.waitForFunction(() => document.querySelector('.tab-item.active .tab-title')?.textContent === 'big');
      await page.waitForFunction(() => !document.getElementById('autoSaveIndicator').classList.contains('show'));
      assert.deepEqual(await page.evaluate(() => window.__noticeSeen), [['⏳ 読み込み中… big.lkp', 1]], road);
    });
  }
});

test('the host is told the titles of the unsaved tabs, an untitled one as 無題', async () => {
  await suite.withEditor({ host: { files: { '/n/a.lkp': NOTE } } }, async (page) => {
    assert.deepEqual(await page.evaluate(() => window.app.unsavedTitles()), []);
    const tied = await loadFile(page, '/n/a.lkp');
    const untitled = await page.evaluate(() => window.app.editorManager.createNewTab());
    await typeAtEnd(page, untitled, 'x');
    await page.evaluate(() => window.app.editorManager.createNewTab());
    await page.fill('.tab-content.active .title-input', '買い物');
    assert.deepEqual(await page.evaluate(() => window.app.unsavedTitles()), ['無題', '買い物'], 'the loaded note is not among them');
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), tied), false);
  });
});
