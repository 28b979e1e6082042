// Saving the active tab (dialog, overwrite, download, alternative host),
// proposed names, and what a cancelled, failed or overlapping save leaves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite } from '../support/page-suite.js';

const suite = pageSuite();

const withEditor = suite.withEditor;

async function typeNote(page, title, body) {
  const id = await page.evaluate(() => window.app.currentTabId);
  await page.fill(`#titleInput-${id}`, title);
  await page.focus(`#contentEditable-${id}`);
  await page.keyboard.type(body);
  return id;
}

function tabState(page, id) {
  return page.evaluate((id) => ({
    entry: window.app.tabCache.get(id),
    line: document.getElementById(`lastEdited-${id}`).textContent,
    indicator: document.getElementById('autoSaveIndicator').textContent,
    unsaved: window.app.hasUnsavedChanges(id),
    snapshot: window.app.lastSavedSnapshots.get(id),
  }), id);
}

const hostCalls = (page, name) => page.evaluate((name) => window.__fakeHost.calls.filter((c) => c.name === name), name);

test('the first save goes through the dialog, later saves overwrite the chosen file', async () => {
  const host = { commands: { show_save_dialog: { value: { success: true, path: '/home/me/メモ.lkp' } } } };
  await withEditor({ host }, async (page) => {
    const id = await typeNote(page, 'メモ', 'hello');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.app.tabCache.get(window.app.currentTabId).filePath);
    const [dialog] = await hostCalls(page, 'show_save_dialog');
    assert.equal(dialog.args.defaultName, 'メモ.lkp');
    const record = JSON.parse(dialog.args.data);
    assert.deepEqual(Object.keys(record), ['title', 'content', 'imageData', 'date', 'lastEdited']);
    assert.deepEqual([record.title, record.content, record.imageData], ['メモ', '<p>hello</p>', {}]);
    assert.equal(dialog.args.data, JSON.stringify(record), 'compact form');
    assert.match(record.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const saved = await tabState(page, id);
    assert.equal(saved.entry.filePath, '/home/me/メモ.lkp');
    assert.match(saved.line, /^編集履歴: 保存済み \(.+\)$/);
    assert.equal(saved.line, `編集履歴: 保存済み (${saved.entry.lastEdited})`);
    assert.equal(saved.indicator, '💾 保存完了');
    assert.equal(saved.unsaved, false);

    await page.keyboard.type(' again');
    await page.click('#saveFileBtn');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    const overwrites = await hostCalls(page, 'save_file_overwrite');
    assert.equal((await hostCalls(page, 'show_save_dialog')).length, 1, 'no second dialog');
    assert.equal(overwrites[0].args.path, '/home/me/メモ.lkp');
    assert.equal(JSON.parse(overwrites[0].args.data).content, '<p>hello again</p>');
  });
});

const PROPOSED_NAMES = [
  // title, proposed name
  ['a/b:c', 'a_b_c.lkp'],
  ['', '無題.lkp'],
  ['   ', '無題.lkp'],
  ['\u3000全角\u3000', '全角.lkp'],
  ['  padded  ', 'padded.lkp'],
  ['/\\?%*:|"<>', '__________.lkp'],
  ['ok.lkp', 'ok.lkp.lkp'],
];

test('the proposed name makes the title safe for a file name and keeps the record as typed', async () => {
  await withEditor({ host: {} }, async (page) => {
    const id = await page.evaluate(() => window.app.currentTabId);
    for (const [title, name] of PROPOSED_NAMES) {
      await page.fill(`#titleInput-${id}`, title);
      const args = await page.evaluate(async () => {
        await window.app.editorManager.saveCurrentTab();
        return window.__fakeHost.calls.at(-1).args;
      });
      assert.equal(args.defaultName, name, JSON.stringify(title));
      assert.equal(JSON.parse(args.data).title, title);
    }
  });
});

test('a cancelled or failed save leaves the tab as it was, unsaved, with the failure shown', async () => {
  const cases = [
    // what, host commands, tied to a file beforehand, alert, console error
    ['the dialog is cancelled', {}, false, null, null],
    ['the dialog fails', { show_save_dialog: { error: 'Permission denied (os error 13)' } }, false,
      '保存に失敗しました: Permission denied (os error 13)', '保存エラー: Permission denied (os error 13)'],
    ['the overwrite fails', { save_file_overwrite: { error: 'No space left on device (os error 28)' } }, true,
      '保存に失敗しました: No space left on device (os error 28)', '保存エラー: No space left on device (os error 28)'],
    ['the overwrite answers without success', { save_file_overwrite: { value: { success: false } } }, true,
      '保存に失敗しました: 書き込みが完了しませんでした', '保存エラー: 書き込みが完了しませんでした'],
  ];
  for (const [what, commands, tied, alert, error] of cases) {
    const files = { '/n/tied.lkp': '{"title":"tied","content":"<p>kept</p>"}' };
    await withEditor({ host: { commands, files } }, async (page, { messages }) => {
      if (tied) await loadFile(page, '/n/tied.lkp');
      const id = await typeNote(page, 'changed', 'x');
      const before = await tabState(page, id);
      await page.evaluate(() => window.app.editorManager.saveCurrentTab());
      const after = await tabState(page, id);
      assert.deepEqual(after.entry.filePath, tied ? '/n/tied.lkp' : null, what);
      assert.deepEqual([after.line, after.snapshot, after.unsaved], [before.line, before.snapshot, true], what);
      assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), alert ? [alert] : [], what);
      assert.equal(messages.filter((m) => m.type === 'error').map((m) => m.text.split('\n')[0]).join(), error ?? '', what);
    });
  }
});

const TYPED_DURING_SAVE = [
  // what, the save's command, typed while it is under way, or nothing
  ['the body, through the dialog', 'show_save_dialog', (page) => page.keyboard.type(' later')],
  ['the title, through the dialog', 'show_save_dialog', (page, id) => page.type(`#titleInput-${id}`, '2')],
  ['the body, over the tied file', 'save_file_overwrite', (page) => page.keyboard.type(' later')],
  ['the title, over the tied file', 'save_file_overwrite', (page, id) => page.type(`#titleInput-${id}`, '2')],
  ['nothing, over the tied file', 'save_file_overwrite', null],
];

test('what is typed while a save is under way stays unsaved; the snapshot holds what was written', async () => {
  for (const [what, command, typeDuring] of TYPED_DURING_SAVE) {
    const host = { commands: { [command]: { deferred: true } }, files: { '/n/t.lkp': '{"title":"t","content":"<p><br></p>"}' } };
    await withEditor({ host }, async (page) => {
      if (command === 'save_file_overwrite') await loadFile(page, '/n/t.lkp');
      const id = await typeNote(page, 't', 'written');
      await page.keyboard.press('Control+s');
      await page.waitForFunction((command) => window.__fakeHost.calls.some((c) => c.name === command), command);
      await typeDuring?.(page, id);
      await page.evaluate((command) => window.__fakeHost.settleDeferred(command, { value: { success: true, path: '/n/t.lkp' } }), command);
      await page.waitForFunction((id) => window.app.lastSavedSnapshots.get(id)?.content === '<p>written</p>', id);
      const state = await tabState(page, id);
      const marked = await page.evaluate((id) => document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'), id);
      assert.deepEqual([state.snapshot, state.unsaved, marked], [{ title: 't', content: '<p>written</p>' }, Boolean(typeDuring), Boolean(typeDuring)], what);
    });
  }
});

test('a plain browser downloads the indented record under the proposed name, again at every save', async () => {
  await withEditor({}, async (page) => {
    const id = await typeNote(page, 'a/b', 'body');
    const lineBefore = (await tabState(page, id)).line;
    const downloads = [];
    for (const press of ['Control+s', 'Control+s']) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press(press)]);
      const stream = await download.createReadStream();
      let text = '';
      for await (const chunk of stream) text += chunk;
      downloads.push({ name: download.suggestedFilename(), text });
    }
    assert.deepEqual(downloads.map((d) => d.name), ['a_b.lkp', 'a_b.lkp']);
    const record = JSON.parse(downloads[0].text);
    assert.equal(downloads[0].text, JSON.stringify(record, null, 2));
    assert.deepEqual([record.title, record.content], ['a/b', '<p>body</p>']);
    const state = await tabState(page, id);
    assert.equal(state.entry.filePath, 'browser_draft.lkp');
    assert.deepEqual([state.line, state.indicator, state.unsaved], [lineBefore, '', false]);
    // The link is gone once the download has been offered.
    await page.waitForFunction(() => !document.querySelector('body > a[download]'));
  });
});

test('the alternative host saves through its own bridge with the record object', async () => {
  const initScript = () => {
    window.process = { type: 'renderer' };
    window.__electronCalls = [];
    window.electronAPI = {
      showSaveDialog: async (record) => {
        window.__electronCalls.push(['showSaveDialog', record]);
        return { success: true, path: '/e/note.lkp' };
      },
      autoSaveFile: async (path, record) => {
        window.__electronCalls.push(['autoSaveFile', path, record]);
        return { success: true };
      },
    };
  };
  await withEditor({ initScript }, async (page) => {
    await typeNote(page, 'e', 'one');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    await page.keyboard.type(' two');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    const calls = await page.evaluate(() => window.__electronCalls);
    assert.deepEqual(calls.map((c) => c[0]), ['showSaveDialog', 'autoSaveFile']);
    assert.equal(calls[0].length, 2, 'no proposed name');
    assert.equal(calls[0][1].content, '<p>one</p>');
    assert.deepEqual([calls[1][1], calls[1][2].content], ['/e/note.lkp', '<p>one two</p>']);
  });
});
