// Auto-save: each tab tied to a file is written once, a second after its own
// last change, and only when it differs from what was last saved or loaded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, pauseClock, typeInto } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const suite = pageSuite();

const FILES = {
  '/n/a.lkp': '{"title":"A","content":"<p>a</p>"}',
  '/n/b.lkp': '{"title":"B","content":"<p>b</p>"}',
};

// Opens the page with the note files above open in tabs, then stops the clock.
async function withTiedTabs(host, paths, fn) {
  const editor = await openEditor(suite.browser, suite.origin, { host: { files: FILES, ...host } });
  try {
    const { page } = editor;
    await page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    const ids = [];
    for (const path of paths) {
      ids.push(await loadFile(page, path));
    }
    await pauseClock(page);
    await fn(page, ids, editor);
  } finally {
    await editor.context.close();
  }
}

function writes(page) {
  return page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').map((c) => c.args));
}

test('a tied tab is written once, 1000 ms after its last change, with the full record', async () => {
  await withTiedTabs({}, ['/n/a.lkp'], async (page, [id]) => {
    await typeInto(page, id, 'x');
    await page.clock.runFor(600);
    await page.keyboard.type('y');
    await page.clock.runFor(999);
    assert.deepEqual(await writes(page), [], 'the second keystroke restarted the wait');
    await page.clock.runFor(1);
    await page.waitForFunction(() => document.getElementById('autoSaveIndicator').textContent !== '');
    const [write, ...more] = await writes(page);
    assert.deepEqual(more, []);
    assert.equal(write.path, '/n/a.lkp');
    const record = JSON.parse(write.data);
    assert.deepEqual(Object.keys(record), ['title', 'content', 'imageData', 'date', 'lastEdited']);
    assert.deepEqual([record.title, record.content], ['A', '<p>axy</p>']);
    const state = await page.evaluate((id) => ({
      line: document.getElementById(`lastEdited-${id}`).textContent,
      indicator: document.getElementById('autoSaveIndicator').textContent,
      unsaved: window.app.hasUnsavedChanges(id),
    }), id);
    assert.match(state.line, /^編集履歴: 自動保存 \d/);
    assert.deepEqual([state.indicator, state.unsaved], ['✅ 自動保存しました', false]);

    await page.clock.runFor(5000);
    assert.equal((await writes(page)).length, 1, 'nothing more without a change');
    await page.fill(`#titleInput-${id}`, 'A2');
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').length === 2);
    assert.equal(JSON.parse((await writes(page))[1].data).title, 'A2', 'title typing schedules too');
  });
});

test('a change in another tab does not cancel a pending auto-save', async () => {
  await withTiedTabs({}, ['/n/a.lkp', '/n/b.lkp'], async (page, [a, b]) => {
    await typeInto(page, a, '1');
    await page.clock.runFor(500);
    await typeInto(page, b, '2');
    await page.clock.runFor(500);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    assert.deepEqual((await writes(page)).map((w) => w.path), ['/n/a.lkp']);
    await page.clock.runFor(500);
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').length === 2);
    const [first, second] = await writes(page);
    assert.deepEqual([JSON.parse(first.data).content, second.path, JSON.parse(second.data).content],
      ['<p>a1</p>', '/n/b.lkp', '<p>b2</p>']);
  });
});

test('a key typed while an auto-save is being written stays unsaved and is written next', async () => {
  await withTiedTabs({ commands: { save_file_overwrite: { deferred: true } } }, ['/n/a.lkp'], async (page, [id]) => {
    await typeInto(page, id, 'x');
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    await page.keyboard.type('y');
    await page.evaluate(() => window.__fakeHost.settleDeferred('save_file_overwrite', { value: { success: true } }));
    await page.waitForFunction((id) => window.app.lastSavedSnapshots.get(id)?.content === '<p>ax</p>', id);
    const unsaved = await page.evaluate((id) => [
      window.app.hasUnsavedChanges(id),
      document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'),
    ], id);
    assert.deepEqual(unsaved, [true, true]);
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').length === 2);
    assert.equal(JSON.parse((await writes(page))[1].data).content, '<p>axy</p>');
  });
});

test('a tab equal to its last save, or tied to no file, is not written', async () => {
  await withTiedTabs({}, ['/n/a.lkp'], async (page, [tied]) => {
    await typeInto(page, tied, 'x');
    await page.keyboard.press('Backspace');
    const untied = await page.evaluate(() => document.querySelector('.tab-item').dataset.tabId);
    await typeInto(page, untied, 'not tied');
    await page.clock.runFor(3000);
    assert.deepEqual(await writes(page), []);
  });
});

test('a failed auto-save is shown without an alert and tried again at the next change', async () => {
  const host = { commands: { save_file_overwrite: [{ error: 'No space left on device (os error 28)' }, { value: { success: true } }] } };
  await withTiedTabs(host, ['/n/a.lkp'], async (page, [id]) => {
    await typeInto(page, id, 'x');
    await page.clock.runFor(1000);
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    // Said where the user looks: the tab's footer and the indicator.
    await page.waitForFunction((id) => document.getElementById(`lastEdited-${id}`).textContent
      === '編集履歴: 自動保存できませんでした: No space left on device (os error 28)', id);
    assert.equal(await page.textContent('#autoSaveIndicator'), '⚠️ 自動保存できませんでした: No space left on device (os error 28)');
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), []);
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), true);
    await page.clock.runFor(5000);
    assert.equal((await writes(page)).length, 1, 'no retry without a change');
    await page.keyboard.type('y');
    await page.clock.runFor(1000);
    await page.waitForFunction((id) => !window.app.hasUnsavedChanges(id), id);
    assert.equal(JSON.parse((await writes(page))[1].data).content, '<p>axy</p>');
  });
});

test('closing a tab writes its pending change at once, and nothing after it is gone', async () => {
  await withTiedTabs({}, ['/n/a.lkp', '/n/b.lkp'], async (page, [a]) => {
    await typeInto(page, a, 'x');
    await page.click(`.tab-item[data-tab-id="${a}"] .tab-close`);
    await page.waitForFunction((a) => !document.getElementById(`tabContent-${a}`), a);
    await page.clock.runFor(2000);
    const all = await writes(page);
    assert.deepEqual(all.map((w) => [w.path, JSON.parse(w.data).content]), [['/n/a.lkp', '<p>ax</p>']]);
  });
});
