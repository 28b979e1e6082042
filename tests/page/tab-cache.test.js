// The tab cache in page storage and the saved snapshots behind the close
// question: a tab counts as unsaved until it is created, loaded or saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, pauseClock } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const KEY = 'Larkspen-tabCache-v2';

const suite = pageSuite();

const withEditor = suite.withEditor;

function stored(page) {
  return page.evaluate((key) => JSON.parse(localStorage.getItem(key)), KEY);
}

function activeId(page) {
  return page.evaluate(() => window.app.currentTabId);
}

test('typing writes the active tab through to page storage', async () => {
  await withEditor({}, async (page) => {
    const id = await activeId(page);
    await page.keyboard.type('body text');
    await page.click(`#titleInput-${id}`);
    await page.keyboard.type('Title');
    const cache = await stored(page);
    assert.deepEqual(Object.keys(cache), [id]);
    assert.deepEqual(Object.keys(cache[id]), ['title', 'content', 'filePath', 'lastEdited']);
    assert.deepEqual([cache[id].title, cache[id].content, cache[id].filePath], ['Title', '<p>body text</p>', null]);
    assert.equal(typeof cache[id].lastEdited, 'string');
  });
});

const STORED_AT_START = [
  // what, stored value, warned
  ['invalid JSON', '{"tab-1-aaaaaa":', true],
  ['entries of an earlier page load', JSON.stringify({ 'tab-1-aaaaaa': { title: 'old', content: '<p>old</p>', filePath: '/x.lkp', lastEdited: 'x' } }), false],
  ['JSON null', 'null', false],
  ['a JSON array', '[1,2]', false],
];

test('at start the stored cache is read, then replaced by the tabs of this page', async () => {
  for (const [what, value, warned] of STORED_AT_START) {
    await withEditor({ storage: { [KEY]: value } }, async (page, { messages }) => {
      const id = await activeId(page);
      const warning = messages.find((m) => m.type === 'warning' && m.text.startsWith('tabCache読み込み失敗'));
      assert.equal(Boolean(warning), warned, what);
      assert.deepEqual(Object.keys(await stored(page)), [id], what);
      assert.deepEqual(await page.evaluate(() => [...window.app.tabCache.keys()]), [id], what);
      assert.equal(await page.locator('.tab-item').count(), 1, what);
    });
  }
});

test('unreadable page storage gives a warning and an empty cache', async () => {
  const initScript = () => {
    Storage.prototype.getItem = () => {
      throw new DOMException('denied', 'SecurityError');
    };
  };
  await withEditor({ initScript }, async (page, { messages, consoleErrors }) => {
    assert.ok(messages.some((m) => m.type === 'warning' && m.text.startsWith('tabCache読み込み失敗')));
    assert.equal(await page.locator('.tab-item').count(), 1);
    assert.deepEqual(consoleErrors, []);
  });
});

test('with page storage full, typing goes on and the cache lives in memory', async () => {
  const initScript = () => {
    Storage.prototype.setItem = () => {
      throw new DOMException('full', 'QuotaExceededError');
    };
  };
  await withEditor({ initScript }, async (page, { messages, consoleErrors }) => {
    const id = await activeId(page);
    const before = messages.filter((m) => m.text.startsWith('tabCache保存失敗')).length;
    await page.keyboard.type('abc');
    await page.click(`#titleInput-${id}`);
    await page.keyboard.type('T');
    const failures = messages.filter((m) => m.type === 'warning' && m.text.startsWith('tabCache保存失敗')).length - before;
    assert.equal(failures, 4, 'one warning per write');
    const state = await page.evaluate((id) => ({
      counter: document.getElementById(`charCounter-${id}`).textContent,
      label: document.querySelector('.tab-item.active .tab-title').textContent,
      entry: window.app.tabCache.get(id),
    }), id);
    assert.deepEqual([state.counter, state.label, state.entry.title, state.entry.content], ['3 文字', 'T', 'T', '<p>abc</p>']);
    assert.deepEqual(consoleErrors, []);
  });
});

// Each step acts on the page; `unsaved` is what hasUnsavedTabs answers after
// it; an optional fourth member is the fake host to start with.
const SNAPSHOT_STORIES = [
  ['a fresh page', [], false],
  ['typing in the body', [['type', 'x']], true],
  ['typing in the title', [['title', 'x']], true],
  ['typing, then undoing it exactly', [['type', 'x'], ['press', 'Backspace']], false],
  ['a new tab beside an untouched one', [['newTab']], false],
  ['an edit, then away to another tab and back', [['type', 'x'], ['newTab'], ['switchTo', 0]], true],
  ['an edit in a tab that is then closed', [['newTab'], ['type', 'x'], ['close', 1]], false],
  ['a save that has only been started', [['type', 'x'], ['click', '#saveFileBtn'], ['press', 'Control+s']], true,
    { commands: { show_save_dialog: { pending: true } } }],
  ['a save whose dialog was cancelled', [['type', 'x'], ['click', '#saveFileBtn']], true, {}],
  ['a note downloaded in a browser', [['type', 'x'], ['click', '#saveFileBtn']], false],
  ['a loaded note', [['load', { title: 't', content: '<p>a</p>' }]], false],
  ['a loaded note, then edited', [['load', { title: 't', content: '<p>a</p>' }], ['type', 'x']], true],
  ['a loaded note cleared by closing the only tab', [['load', { title: 't', content: '<p>a</p>' }], ['close', 0]], true],
];

async function act(page, [step, arg]) {
  const ids = await page.evaluate(() => [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId));
  const id = await activeId(page);
  switch (step) {
    case 'type':
      await page.focus(`#contentEditable-${id}`);
      return page.keyboard.type(arg);
    case 'title':
      return page.fill(`#titleInput-${id}`, arg);
    case 'press':
      return page.keyboard.press(arg);
    case 'click':
      return page.click(arg);
    case 'newTab':
      return page.click('#newTabBtn');
    case 'switchTo':
      return page.click(`.tab-item[data-tab-id="${ids[arg]}"] .tab-title`);
    case 'close': {
      // An unsaved tab asks first; the story's user says yes.
      const accept = (dialog) => dialog.accept();
      page.once('dialog', accept);
      await page.click(`.tab-item[data-tab-id="${ids[arg]}"] .tab-close`);
      await page.waitForFunction((n) => document.querySelectorAll('.tab-item').length === Math.max(n - 1, 1), ids.length);
      page.off('dialog', accept);
      return undefined;
    }
    case 'load':
      return page.evaluate(({ value, id }) => window.app.loadLarkspenFileData(value, null, id), { value: arg, id });
    default:
      throw new Error(step);
  }
}

test('a tab counts as unsaved until it is created, loaded or saved', async () => {
  for (const [what, steps, unsaved, host] of SNAPSHOT_STORIES) {
    await withEditor({ host }, async (page) => {
      for (const step of steps) await act(page, step);
      assert.equal(await page.evaluate(() => window.app.hasUnsavedTabs()), unsaved, what);
    });
  }
});

test('hasUnsavedTabs writes the active tab to the cache first; a missing tab is never unsaved', async () => {
  await withEditor({}, async (page) => {
    const id = await activeId(page);
    await page.evaluate((id) => {
      document.getElementById(`contentEditable-${id}`).innerHTML = '<p>quiet</p>';
    }, id);
    const answers = await page.evaluate(() => [window.app.hasUnsavedTabs(), window.app.hasUnsavedChanges('tab-0-none00')]);
    assert.deepEqual(answers, [true, false]);
    assert.equal((await stored(page))[id].content, '<p>quiet</p>');
  });
});

// Closes the page as a user would; reports the warning the page set and
// what it stored on the way out.
async function closeWithBeforeUnload(page) {
  await page.evaluate(() => {
    window.addEventListener('beforeunload', (event) => {
      console.log(`unload:${JSON.stringify([event.defaultPrevented, event.returnValue, localStorage.getItem('Larkspen-tabCache-v2')])}`);
    });
  });
  const seen = new Promise((resolve) => page.on('console', (m) => m.text().startsWith('unload:') && resolve(JSON.parse(m.text().slice(7)))));
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    return dialog.accept();
  });
  const closed = page.waitForEvent('close');
  await page.close({ runBeforeUnload: true });
  await closed;
  const [prevented, returnValue, cache] = await seen;
  return { prevented, returnValue, cache: JSON.parse(cache), dialogs };
}

test('unloading with unsaved changes sets the warning; otherwise the page goes quietly', async () => {
  const editor = await openEditor(suite.browser, suite.origin);
  try {
    const { page } = editor;
    await page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    const id = await activeId(page);
    await page.keyboard.type('unsaved');
    const closing = await closeWithBeforeUnload(page);
    assert.deepEqual([closing.prevented, closing.returnValue], [true, '未保存の変更があります。本当に閉じますか？']);
    assert.equal(closing.cache[id].content, '<p>unsaved</p>');
    assert.deepEqual(closing.dialogs, ['beforeunload']);
  } finally {
    await editor.context.close();
  }

  const quiet = await openEditor(suite.browser, suite.origin);
  try {
    await quiet.page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    await quiet.page.click('.tab-content.active .content-editable');
    const closing = await closeWithBeforeUnload(quiet.page);
    assert.deepEqual([closing.prevented, closing.returnValue, closing.dialogs], [false, '', []]);
  } finally {
    await quiet.context.close();
  }
});

// A note this large waits for a pause before its bookkeeping; what is stored
// must still be right once typing pauses, and whenever the host asks.
const ROADS = [
  // how the large note arrived
  ['from a file it is then tied to', (page) => loadFile(page, '/n/big.lkp')],
  ['in a tab tied to no file', async (page, note) => {
    await page.evaluate((text) => window.app.loadLarkspenFileData(JSON.parse(text)), note);
    const id = await page.evaluate(() => window.app.currentTabId);
    await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`, id);
    return id;
  }],
];

test('in a large note the cache and the counter catch up after a pause, and at once when asked', async () => {
  const picture = `data:image/png;base64,${'A'.repeat(600 * 1024)}`;
  const note = JSON.stringify({ title: 'big', content: `<p>text<img src="${picture}"></p>` });
  for (const [road, open] of ROADS) await withEditor({ host: { files: { '/n/big.lkp': note } } }, async (page) => {
    const id = await open(page, note);
    await pauseClock(page);
    await page.keyboard.type('!');
    const atOnce = await page.evaluate((id) => window.app.tabCache.get(id)?.content?.endsWith('!</p>') ?? false, id);
    assert.equal(atOnce, false, `${road}: the first key waits for a pause`);
    const asked = await page.evaluate((id) => ({
      unsaved: window.app.hasUnsavedTabs(),
      cached: window.app.tabCache.get(id).content.endsWith('!</p>'),
    }), id);
    assert.deepEqual(asked, { unsaved: true, cached: true });
    assert.ok((await stored(page))[id].content.endsWith('!</p>'), 'asking writes page storage too');
    await page.keyboard.type('?');
    assert.ok(await page.evaluate((id) => document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'), id));
    await page.clock.runFor(2000);
    assert.ok((await stored(page))[id].content.endsWith('!?</p>'), 'page storage after the pause');
    const later = await page.evaluate((id) => ({
      cached: window.app.tabCache.get(id).content.endsWith('!?</p>'),
      counter: document.getElementById(`charCounter-${id}`).textContent,
    }), id);
    assert.deepEqual(later, { cached: true, counter: '6 文字' });

    await page.keyboard.type('#');
    await page.evaluate(() => window.app.editorManager.withFileDialog(async () => null));
    await page.clock.runFor(2000);
    assert.ok(await page.evaluate((id) => window.app.tabCache.get(id).content.endsWith('!?#</p>'), id),
      'a file dialog in between loses no waiting bookkeeping');

    // A key in the title of a large note waits the same way.
    await page.focus(`#titleInput-${id}`);
    await page.keyboard.press('End');
    await page.keyboard.type('T');
    const titleAtOnce = await page.evaluate((id) => [
      window.app.tabCache.get(id).title,
      document.querySelector(`.tab-item[data-tab-id="${id}"] .tab-title`).textContent,
    ], id);
    assert.deepEqual(titleAtOnce, ['big', 'bigT'], `${road}: the header follows the title at once, the cache after a pause`);
    await page.clock.runFor(2000);
    assert.equal((await stored(page))[id].title, 'bigT');
  });
});

// Writing out a cache of megabytes only to be refused stalled typing: a size
// that page storage refused is not tried again, a smaller cache is.
test('a cache the size page storage refused is not written out again until it is smaller', async () => {
  const initScript = () => {
    const setItem = Storage.prototype.setItem;
    window.storageWrites = [];
    Storage.prototype.setItem = function (key, value) {
      window.storageWrites.push(value.length);
      if (value.length > 50000) throw new DOMException('full', 'QuotaExceededError');
      return setItem.call(this, key, value);
    };
  };
  await withEditor({ initScript }, async (page, { messages }) => {
    const warnings = () => messages.filter((m) => m.type === 'warning' && m.text.startsWith('tabCache保存失敗')).length;
    await page.evaluate(() => window.app.loadLarkspenFileData({ title: 'big', content: `<p>${'word '.repeat(20000)}</p>` }));
    const writes = () => page.evaluate(() => window.storageWrites.filter((n) => n > 50000).length);
    const warned = warnings();
    await page.keyboard.type('abc');
    assert.equal(await writes(), 1, 'refused once, not tried again');
    assert.ok(warnings() - warned >= 3, 'each write still warns');
    await page.keyboard.press('Control+a');
    await page.keyboard.type('x');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('Larkspen-tabCache-v2'))[window.app.currentTabId]?.content);
    assert.equal(stored, '<p>x</p>', 'a smaller cache is written');
  });
});
