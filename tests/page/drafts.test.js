// Drafts: every tab that differs from what it last saved or loaded has a
// draft with the host a second after its last change, or at once when the
// window loses focus; the draft goes when the tab is saved, undone back or
// closed. At start-up the drafts an ended instance left are offered back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, pauseClock, typeInto } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';
import { readTabs } from '../support/tabs.js';

const suite = pageSuite();

const NOTE = '{"title":"A","content":"<p>a</p>"}';
const CHANGED = 'changed-on-disk: このファイルは他で変更されています';
const DRAFT_COMMANDS = ['store_draft', 'discard_draft'];

// A test that counts drafts waits for the end of start-up (the page's
// ready mark). The window's focus is the test's to take away: a busy
// machine's browser can blur the window on its own, which writes waiting
// drafts early.
function noteStartupInput() {
  window.addEventListener('blur', (event) => {
    if (event.isTrusted) event.stopImmediatePropagation();
  }, { capture: true });
}

// Opens the page, loads `paths` into tabs, then stops the clock: it moves
// only when the test says so, however slowly the machine types.
async function withPausedClock(host, paths, fn) {
  const editor = await openEditor(suite.browser, suite.origin,
    { host: { files: { '/n/a.lkp': NOTE }, ...host }, initScript: noteStartupInput });
  try {
    const { page } = editor;
    await page.waitForFunction(() => performance.getEntriesByName('larkspen:ready').length > 0
      && document.activeElement?.classList.contains('content-editable'));
    const first = await page.evaluate(() => window.app.currentTabId);
    const ids = [first];
    for (const path of paths) ids.push(await loadFile(page, path));
    await pauseClock(page);
    await fn(page, ids, editor);
  } finally {
    await editor.context.close();
  }
}

// The draft commands sent so far, as [name, tab, body or undefined].
const draftCalls = (page) =>
  page.evaluate((names) => window.__fakeHost.calls.filter((c) => names.includes(c.name))
    .map((c) => [c.name, c.args.tab, c.args.body]), DRAFT_COMMANDS);

const callCount = (page, name) =>
  page.evaluate((name) => window.__fakeHost.calls.filter((c) => c.name === name).length, name);

const waitForCalls = (page, name, count) =>
  page.waitForFunction(({ name, count }) => window.__fakeHost.calls.filter((c) => c.name === name).length >= count,
    { name, count });

test('an edited tab is drafted once, a second after its last change; undone back, its draft goes', async () => {
  await withPausedClock({}, [], async (page, [id]) => {
    await typeInto(page, id, 'a');
    await page.clock.runFor(600);
    await page.keyboard.type('b');
    await page.clock.runFor(999);
    assert.deepEqual(await draftCalls(page), [], 'the second keystroke restarted the wait');
    await page.clock.runFor(1);
    await waitForCalls(page, 'store_draft', 1);
    const stored = await page.evaluate((id) => window.__fakeHost.drafts[id], id);
    assert.deepEqual(stored, { tab: id, title: '', body: '<p>ab</p>', kind: 'note' });
    await page.clock.runFor(5000);
    assert.equal(await callCount(page, 'store_draft'), 1, 'nothing more without a change');

    await page.keyboard.press('Control+z');
    await page.waitForFunction((id) => document.getElementById(`contentEditable-${id}`).textContent === '', id);
    await page.clock.runFor(1000);
    await waitForCalls(page, 'discard_draft', 1);
    assert.deepEqual(await draftCalls(page), [['store_draft', id, '<p>ab</p>'], ['discard_draft', id, undefined]]);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.drafts), {});
  });
});

test('each tab keeps its own wait, and losing the focus drafts what waits at once', async () => {
  await withPausedClock({}, [], async (page, [a]) => {
    const b = await page.evaluate(() => window.app.editorManager.createNewTab());
    await typeInto(page, a, 'one');
    await page.clock.runFor(500);
    await page.click(`.tab-item[data-tab-id="${b}"] .tab-title`);
    await page.fill(`#titleInput-${b}`, 'title only');
    await page.clock.runFor(500);
    await waitForCalls(page, 'store_draft', 1);
    assert.deepEqual(await draftCalls(page), [['store_draft', a, '<p>one</p>']]);

    await typeInto(page, a, 'two');
    await page.clock.runFor(100);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await waitForCalls(page, 'store_draft', 3);
    const drafts = await page.evaluate(() => window.__fakeHost.drafts);
    assert.deepEqual([drafts[a].body, drafts[b].title, drafts[b].body], ['<p>onetwo</p>', 'title only', '<p><br></p>']);
    await page.clock.runFor(3000);
    assert.equal(await callCount(page, 'store_draft'), 3, 'nothing was left waiting');

    await page.keyboard.type('x');
    await page.keyboard.press('Backspace');
    await page.clock.runFor(1000);
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await page.clock.runFor(3000);
    assert.equal(await callCount(page, 'store_draft'), 3, 'the same draft is not written twice');
  });
});

test('a tab tied to a file is drafted only when its own save fails, and saving discards the draft', async () => {
  const host = { commands: { save_file_overwrite: [{ value: { success: true } }, { error: CHANGED }, { value: { success: true } }] } };
  await withPausedClock(host, ['/n/a.lkp'], async (page, [, id]) => {
    await typeInto(page, id, 'x');
    await page.clock.runFor(1000);
    await page.waitForFunction((id) => !window.app.hasUnsavedChanges(id), id);
    await page.clock.runFor(3000);
    assert.deepEqual(await draftCalls(page), [], 'saved in time: no draft');

    await page.keyboard.type('y');
    await page.clock.runFor(1000);
    await waitForCalls(page, 'store_draft', 1);
    assert.deepEqual(await page.evaluate((id) => window.__fakeHost.drafts[id], id),
      { tab: id, title: 'A', body: '<p>axy</p>', kind: 'note', path: '/n/a.lkp' });

    await page.keyboard.press('Control+s');
    await waitForCalls(page, 'discard_draft', 1);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.drafts), {});
  });
});

test('a text file\'s draft carries its line-ending style', async () => {
  const host = { files: { '/n/t.txt': 'one\r\ntwo' }, commands: { save_file_overwrite: { error: 'Permission denied (os error 13)' } } };
  await withPausedClock(host, ['/n/t.txt'], async (page, [, id]) => {
    await typeInto(page, id, '!');
    await page.clock.runFor(1000);
    await waitForCalls(page, 'store_draft', 1);
    assert.deepEqual(await page.evaluate((id) => window.__fakeHost.drafts[id], id),
      { tab: id, title: 't', body: '<p>one</p><p>two!</p>', kind: 'text', path: '/n/t.txt', lineEnding: '\r\n' });
  });
});

test('a tab closed on purpose loses its draft, and an emptied last tab gets none', async () => {
  await withPausedClock({}, [], async (page, [a]) => {
    const b = await page.evaluate(() => window.app.editorManager.createNewTab());
    for (const id of [a, b]) await typeInto(page, id, `in ${id}`);
    await page.clock.runFor(1000);
    await waitForCalls(page, 'store_draft', 2);
    await page.evaluate((b) => window.app.editorManager.closeTab(b), b);
    await waitForCalls(page, 'discard_draft', 1);
    await page.evaluate((a) => window.app.editorManager.closeTab(a), a);
    await waitForCalls(page, 'discard_draft', 2);
    await page.clock.runFor(3000);
    // Whatever was stored on the way, each tab's last word is its discard.
    const calls = await draftCalls(page);
    for (const tab of [a, b]) assert.equal(calls.filter(([, t]) => t === tab).at(-1)[0], 'discard_draft', tab);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.drafts), {});
  });
});

test('drafts that cannot be written are said once, and editing goes on', async () => {
  const host = { commands: { store_draft: { error: 'Permission denied (os error 13)' } } };
  await withPausedClock(host, [], async (page, [id], { messages }) => {
    await page.evaluate(() => {
      window.__shown = [];
      const indicator = document.getElementById('autoSaveIndicator');
      new MutationObserver(() => window.__shown.push(indicator.textContent)).observe(indicator, { childList: true });
    });
    for (const [text, attempts] of [['a', 1], ['b', 2]]) {
      await typeInto(page, id, text);
      await page.clock.runFor(1000);
      await waitForCalls(page, 'store_draft', attempts);
    }
    await page.waitForFunction(() => window.__shown.length > 0);
    assert.deepEqual(await page.evaluate(() => window.__shown), ['⚠️ 下書きを保存できません']);
    assert.equal(await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, id), '<p>ab</p>');
    assert.ok(messages.some((m) => m.type === 'warning' && m.text === '下書き保存失敗 Permission denied (os error 13)'));
  });
});

// ---- Offered back at start-up ----

const OLD_DRAFTS = [
  { tab: 'tab-1-aaaaaa', title: '絵', body: '<p>picture <img src="data:image/png;base64,iVBORw0KGgo=" onerror="window.__ran = 1"></p>',
    kind: 'note', path: null, lineEnding: null, time: '2024-05-01T10:00:00.000Z' },
  { tab: 'tab-2-bbbbbb', title: 'A edited', body: '<p>a, then more</p>', kind: 'note', path: '/n/a.lkp', lineEnding: null, time: '2024-05-01T10:00:01.000Z' },
  { tab: 'tab-3-cccccc', title: 't', body: '<p>one</p><p>two, edited</p>', kind: 'text', path: '/n/t.txt', lineEnding: '\r\n', time: '2024-05-01T10:00:02.000Z' },
  { tab: 'tab-4-dddddd', title: 'gone', body: '<p>its file went</p>', kind: 'note', path: '/n/gone.lkp', lineEnding: null, time: '2024-05-01T10:00:03.000Z' },
];

const tabsShown = readTabs;

async function started(editor) {
  await editor.page.waitForFunction(() => window.app.drafts.checked
    && document.activeElement?.classList.contains('content-editable'));
}

test('OK brings each draft back in a tab of its own, unsaved, tied again where its file is still there', async () => {
  const host = {
    oldDrafts: OLD_DRAFTS,
    damagedDrafts: [{ path: '/d/drafts/damaged/1-aaaaaaaaaaaa-x.draft', reason: 'the body is cut short or too long' }],
    cliArgs: '/n/start.lkp',
    files: { '/n/a.lkp': NOTE, '/n/t.txt': 'one\r\ntwo', '/n/start.lkp': '{"title":"S","content":"<p>s</p>"}' },
  };
  const editor = await openEditor(suite.browser, suite.origin, { host });
  try {
    const { page, messages } = editor;
    await started(editor);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), ['前回保存されなかったメモが 4 件あります。復元しますか？']);
    const tabs = await tabsShown(page);
    assert.deepEqual(tabs.map(({ title, path, unsaved, marked }) => [title, path, unsaved, marked]), [
      ['', null, false, false],
      ['絵', null, true, true],
      ['A edited', '/n/a.lkp', true, true],
      ['t', '/n/t.txt', true, true],
      ['gone', null, true, true],
      ['S', '/n/start.lkp', false, false],
    ], 'restored tabs come after the first, the start-up file after them');
    assert.equal(tabs[1].body, '<p>picture <img src="data:image/png;base64,iVBORw0KGgo="></p>', 'through the cleaner');
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.deepEqual(tabs.slice(2, 5).map((t) => t.body), ['<p>a, then more</p>', '<p>one</p><p>two, edited</p>', '<p>its file went</p>']);
    assert.ok(messages.some((m) => m.type === 'warning' && m.text.startsWith('読めない下書きを別に残しました /d/drafts/damaged/')));

    // The restored tabs have drafts of their own before the old ones go.
    const order = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.name)
      .filter((name) => name === 'store_draft' || name === 'recover_drafts'));
    assert.deepEqual(order, ['recover_drafts', 'store_draft', 'store_draft', 'store_draft', 'store_draft', 'recover_drafts']);
    const drafts = await page.evaluate(() => window.__fakeHost.drafts);
    assert.deepEqual(drafts[tabs[3].id], { tab: tabs[3].id, title: 't', body: '<p>one</p><p>two, edited</p>', kind: 'text', path: '/n/t.txt', lineEnding: '\r\n' });
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.oldDrafts), []);

    // Not written to their files until the user changes or saves them.
    await pauseClock(page);
    await page.clock.runFor(5000);
    assert.equal(await callCount(page, 'save_file_overwrite'), 0);
    await typeInto(page, tabs[2].id, '!');
    await page.clock.runFor(1000);
    await waitForCalls(page, 'save_file_overwrite', 1);
    await page.evaluate((id) => window.app.editorManager.switchTab(id), tabs[3].id);
    await page.keyboard.press('Control+s');
    await waitForCalls(page, 'save_file_overwrite', 2);
    const writes = await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').map((c) => c.args));
    assert.deepEqual([writes[0].path, JSON.parse(writes[0].data).content], ['/n/a.lkp', '<p>a, then more!</p>']);
    assert.deepEqual(writes[1], { path: '/n/t.txt', data: 'one\r\ntwo, edited' });
  } finally {
    await editor.context.close();
  }
});

test('a restored tab tied to a file asks before it is closed unchanged', async () => {
  const host = { oldDrafts: [OLD_DRAFTS[1]], files: { '/n/a.lkp': NOTE }, confirmAnswer: true };
  const editor = await openEditor(suite.browser, suite.origin, { host });
  try {
    const { page } = editor;
    await started(editor);
    const id = await page.evaluate(() => window.app.currentTabId);
    assert.equal(await page.evaluate((id) => window.app.editorManager.closeTab(id), id), true);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms),
      ['前回保存されなかったメモが 1 件あります。復元しますか？', '未保存の変更があります。本当に閉じますか？']);
    assert.equal(await callCount(page, 'save_file_overwrite'), 0);
    await page.waitForFunction(() => Object.keys(window.__fakeHost.drafts).length === 0);
  } finally {
    await editor.context.close();
  }
});

// Only restore and a discard said twice change the drafts: later (the
// default, what Escape and closing the box answer) leaves them for the next
// start.
test('later keeps the old drafts for the next start; discard asks once more; with none, nothing is asked', async () => {
  const CASES = [
    ['later', OLD_DRAFTS, ['後で'], { questions: 1, recover: ['take'], old: 4 }],
    ['discard, then cancel', OLD_DRAFTS, ['破棄', 'キャンセル'], { questions: 2, recover: ['take'], old: 4 }],
    ['discard twice', OLD_DRAFTS, ['破棄', '破棄'], { questions: 2, recover: ['take', 'remove'], old: 0 }],
    ['none left', [], [], { questions: 0, recover: ['take'], old: 0 }],
  ];
  for (const [what, oldDrafts, questionAnswer, expected] of CASES) {
    const editor = await openEditor(suite.browser, suite.origin, { host: { oldDrafts, questionAnswer } });
    try {
      const { page } = editor;
      await started(editor);
      const state = await page.evaluate(() => ({
        questions: window.__fakeHost.questions.length,
        recover: window.__fakeHost.calls.filter((c) => c.name === 'recover_drafts').map((c) => c.args.action),
        old: window.__fakeHost.oldDrafts.length,
      }));
      assert.deepEqual(state, expected, what);
      assert.equal(await page.evaluate(() => document.querySelectorAll('.tab-item').length), 1, what);
      assert.equal(await callCount(page, 'store_draft'), 0, what);
      const asked = await page.evaluate(() => window.__fakeHost.questions);
      if (asked[0]) assert.deepEqual([asked[0].answers, asked[0].keep], [['復元', '後で', '破棄'], 1], what);
      if (asked[1]) assert.deepEqual([asked[1].text.includes('4 件'), asked[1].answers[asked[1].keep]], [true, 'キャンセル'], what);
    } finally {
      await editor.context.close();
    }
  }
});

// A file written in place leaves a copy of what was being written until
// the write is flushed; after a crash it comes back as the note it was.
test('a copy of a write cut short comes back as the note or text it was writing', async () => {
  const write = (path, body) => ({ tab: `write-${path.length}`, title: '', body, path, kind: 'write', lineEnding: null, time: '2026-01-01T00:00:00Z' });
  const oldDrafts = [
    write('/n/torn.lkp', JSON.stringify({ title: 'New title', content: '<p>new <b>body</b></p>' })),
    write('/n/whole.txt', 'first\r\nsecond'),
    write('/n/finished.lkp', JSON.stringify({ title: 'Done', content: '<p>written</p>' })),
  ];
  const files = {
    '/n/torn.lkp': '{"title":"New title","content":"<p>new <b>body</b></p>"}tail of the old',
    '/n/whole.txt': 'first',
    '/n/finished.lkp': JSON.stringify({ title: 'Done', content: '<p>written</p>' }),
  };
  const editor = await openEditor(suite.browser, suite.origin, { host: { oldDrafts, files, questionAnswer: '復元' } });
  try {
    const { page } = editor;
    await started(editor);
    const tabs = await tabsShown(page);
    assert.deepEqual(tabs.slice(1).map(({ title, path, unsaved, body }) => [title, path, unsaved, body]), [
      ['New title', null, true, '<p>new <b>body</b></p>'],
      ['whole', '/n/whole.txt', true, '<p>first</p><p>second</p>'],
    ], 'a copy its file already holds is not offered');
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), ['前回保存されなかったメモが 2 件あります。復元しますか？']);
  } finally {
    await editor.context.close();
  }
});
