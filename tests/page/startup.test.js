// Start-up in a plain browser and in the desktop host, host events, the save
// shortcuts, toolbar presses, the save indicator, and host detection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, pauseClock } from '../support/page-suite.js';

const suite = pageSuite();

const withEditor = (options, fn) => suite.withEditor(options, fn, { waitForFocus: false });

function waitForBodyFocus(page) {
  return page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
}

function startState(page) {
  return page.evaluate(() => ({
    tabs: [...document.querySelectorAll('.tab-item')].map((el) => ({
      id: el.dataset.tabId,
      active: el.classList.contains('active'),
      label: el.querySelector('.tab-title').textContent,
      body: document.getElementById(`contentEditable-${el.dataset.tabId}`).innerHTML,
    })),
    focused: document.activeElement.id,
    current: window.app.currentTabId,
    calls: window.__fakeHost?.calls.map((c) => [c.name, c.args]),
    listening: window.__fakeHost?.listeners.map((l) => l.name),
    unsaved: window.app.hasUnsavedTabs(),
  }));
}

test('a plain browser starts with one empty, focused tab and asks no host', async () => {
  await withEditor({}, async (page, { messages, consoleErrors, outside }) => {
    await waitForBodyFocus(page);
    const state = await startState(page);
    assert.equal(state.tabs.length, 1);
    assert.deepEqual([state.tabs[0].active, state.tabs[0].body, state.current], [true, '<p><br></p>', state.tabs[0].id]);
    assert.equal(state.focused, `contentEditable-${state.current}`);
    assert.equal(state.unsaved, false);
    assert.deepEqual(messages.map((m) => m.text), ['✅ app.js 読み込み完了']);
    assert.deepEqual(consoleErrors, []);
    assert.deepEqual(outside, []);
  });
});

test('in the desktop host a start-up file opens in a second, active tab', async () => {
  const host = { cliArgs: '/home/me/a.lkp', files: { '/home/me/a.lkp': '{"title":"A","content":"<p>from file</p>"}' } };
  await withEditor({ host }, async (page, { messages }) => {
    await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
    await waitForBodyFocus(page);
    const state = await startState(page);
    assert.deepEqual(state.tabs.map((t) => [t.active, t.label, t.body]),
      [[false, '新しいタブ', '<p><br></p>'], [true, 'A', '<p>from file</p>']]);
    assert.equal(state.focused, `contentEditable-${state.tabs[1].id}`);
    assert.deepEqual(state.calls,
      [['recover_drafts', { action: 'take' }], ['closed_tabs', { action: 'list' }], ['get_cli_args', {}], ['open_file', { path: '/home/me/a.lkp' }]]);
    assert.deepEqual(state.listening, ['file-drop', 'host://file-drop']);
    assert.equal(state.unsaved, false);
    assert.ok(messages.some((m) => m.type === 'log' && m.text === '📂 起動時ファイル: /home/me/a.lkp'));
  });
});

test('a failing or empty start-up answer leaves one tab', async () => {
  const cases = [
    ['the command fails', { commands: { get_cli_args: { error: 'boom' } } }, (m) => m.type === 'error' && m.text === '起動時ファイルの取得に失敗: boom'],
    ['no file was named', { cliArgs: null }, (m) => m.type === 'log' && m.text === '📂 起動時ファイル: null'],
    ['an empty name', { cliArgs: '' }, (m) => m.type === 'log' && m.text.startsWith('📂 起動時ファイル:')],
  ];
  for (const [what, host, expectedMessage] of cases) {
    await withEditor({ host }, async (page, { messages }) => {
      await waitForBodyFocus(page);
      const state = await startState(page);
      assert.equal(state.tabs.length, 1, what);
      assert.deepEqual(state.calls, [['recover_drafts', { action: 'take' }], ['closed_tabs', { action: 'list' }], ['get_cli_args', {}]], what);
      assert.ok(messages.some(expectedMessage), `${what}: ${JSON.stringify(messages)}`);
    });
  }
});

test('the first tab is usable while the host has not answered, and what is typed stays unsaved', async () => {
  await withEditor({ host: { commands: { get_cli_args: { deferred: true } } } }, async (page) => {
    await page.click('.tab-content.active .content-editable');
    await page.keyboard.type('early');
    await page.evaluate(() => window.__fakeHost.settleDeferred('get_cli_args', { value: null }));
    await page.waitForFunction(() => performance.getEntriesByName('larkspen:ready').length > 0);
    const state = await startState(page);
    assert.deepEqual(state.tabs.map((t) => t.body), ['<p>early</p>']);
    assert.equal(state.unsaved, true, 'text typed during start-up is not counted as saved');
  });
});

test('files dropped on the window open from either host event, first path only', async () => {
  const files = { '/d/one.lkp': '{"title":"one"}', '/d/two.lkp': '{"title":"two"}', '/d/three.txt': 'three' };
  await withEditor({ host: { files } }, async (page) => {
    await page.waitForFunction(() => window.__fakeHost.listeners.length === 2);
    const labels = await page.evaluate(async () => {
      await window.__fakeHost.emit('file-drop', ['/d/one.lkp', '/d/two.lkp']);
      await window.__fakeHost.emit('host://file-drop', ['/d/three.txt']);
      await window.__fakeHost.emit('file-drop', []);
      return [...document.querySelectorAll('.tab-item')].map((el) => [el.querySelector('.tab-title').textContent, el.classList.contains('active')]);
    });
    assert.deepEqual(labels, [['新しいタブ', false], ['one', false], ['three', true]]);
  });
});

test('a refused subscription is logged and skips the second one', async () => {
  await withEditor({ host: { failListen: ['file-drop'] } }, async (page, { messages }) => {
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'get_cli_args'));
    await waitForBodyFocus(page);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.listeners.length), 0);
    assert.ok(messages.some((m) => m.type === 'error' && m.text === 'イベントリスナー設定エラー: listen file-drop refused'));
    assert.equal(await page.locator('.tab-item').count(), 1);
  });
});

test('Ctrl+S and Meta+S start a save from anywhere, Ctrl+Shift+S a save under a new name; S alone types', async () => {
  await withEditor({}, async (page) => {
    await waitForBodyFocus(page);
    await page.evaluate(() => {
      window.__saves = [];
      const editor = window.app.editorManager;
      editor.saveCurrentTab = async () => window.__saves.push('save');
      editor.saveCurrentTabAs = async () => window.__saves.push('save as');
    });
    const id = await page.evaluate(() => window.app.currentTabId);
    const cases = [
      ['Control+s', `#contentEditable-${id}`, ['save']],
      ['Control+Shift+S', `#contentEditable-${id}`, ['save as']],
      ['Meta+s', `#contentEditable-${id}`, ['save']],
      ['Control+s', `#titleInput-${id}`, ['save']],
      ['Control+Shift+S', `#titleInput-${id}`, ['save as']],
      ['Control+s', '#saveFileBtn', ['save']],
      ['s', `#contentEditable-${id}`, []],
    ];
    for (const [keys, target, saves] of cases) {
      await page.evaluate(() => (window.__saves = []));
      await page.focus(target);
      await page.keyboard.press(keys);
      assert.deepEqual(await page.evaluate(() => window.__saves), saves, `${keys} in ${target}`);
    }
    assert.equal(await page.inputValue(`#titleInput-${id}`), '');
    assert.equal(await page.innerHTML(`#contentEditable-${id}`), '<p>s</p>');
    await page.click('#saveFileBtn');
    assert.deepEqual(await page.evaluate(() => window.__saves), ['save'], 'the save button');
  });
});

test('pressing toolbar buttons keeps the focus and the selection in the body', async () => {
  await withEditor({}, async (page) => {
    await waitForBodyFocus(page);
    await page.keyboard.type('hello world');
    await page.keyboard.press('Shift+Home');
    for (const selector of ['#saveFileBtn', '#uploadFileBtn', '.toolbar-btn[data-command="bold"]', '#insertImageBtn']) {
      const box = await page.locator(selector).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      const kept = await page.evaluate(() => [document.activeElement.className, getSelection().toString()]);
      await page.mouse.up();
      assert.deepEqual(kept, ['content-editable', 'hello world'], selector);
    }
  });
});

test('each new-tab button adds exactly one tab per click', async () => {
  await withEditor({}, async (page) => {
    await page.click('#newTabBtn');
    await page.click('#newFileBtn');
    assert.equal(await page.locator('.tab-item').count(), 3);
    assert.equal(await page.evaluate(() => window.app.hasUnsavedTabs()), false);
  });
});

test('the save indicator shows the latest message until 2000 ms after it', async () => {
  await withEditor({}, async (page) => {
    await pauseClock(page);
    const visible = () => page.evaluate(() => {
      const el = document.getElementById('autoSaveIndicator');
      return [el.checkVisibility(), el.textContent];
    });
    assert.deepEqual(await visible(), [false, '']);
    await page.evaluate(() => window.app._showAutoSaveIndicator('💾 保存完了'));
    assert.deepEqual(await visible(), [true, '💾 保存完了']);
    await page.clock.runFor(1500);
    await page.evaluate(() => window.app._showAutoSaveIndicator('✅ 自動保存しました'));
    await page.clock.runFor(1900);
    assert.deepEqual(await visible(), [true, '✅ 自動保存しました']);
    await page.clock.runFor(200);
    assert.deepEqual(await visible(), [false, '✅ 自動保存しました']);
  });
});

const DETECTION = [
  // what, host config, init script, isDesktopHost, isElectron, environment
  ['a plain browser', undefined, undefined, false, false, 'browser'],
  ['the desktop host', {}, undefined, true, false, 'desktop'],
  ['a process object without the alternative bridge', undefined, () => (window.process = { type: 'renderer' }), false, true, 'browser'],
  ['the alternative host', undefined, () => Object.assign(window, { process: { type: 'renderer' }, electronAPI: {} }), false, true, 'electron'],
  ['both bridges', {}, () => Object.assign(window, { process: { type: 'renderer' }, electronAPI: {} }), true, true, 'desktop'],
];

test('host detection reads both flags once and tests the desktop host first', async () => {
  for (const [what, host, initScript, desktop, electron, environment] of DETECTION) {
    await withEditor({ host, initScript }, async (page) => {
      const got = await page.evaluate(() => {
        const fsm = window.app.fileSystemManager;
        const flags = [fsm.isDesktopHost, fsm.isElectron, fsm.environment()];
        window.__HOST__ = window.__HOST__ ? undefined : {};
        return [...flags, fsm.isDesktopHost];
      });
      assert.deepEqual(got, [desktop, electron, environment, desktop], what);
    });
  }
});

const BROWSER_FILES = [
  // name, type, text, resolved value or 'reject'
  ['memo.TXT', '', 'hello', { __isTxtLarkspen: true, title: 'memo', content: 'hello' }],
  ['a.b.txt', 'text/plain', 'x\r\ny', { __isTxtLarkspen: true, title: 'a.b', content: 'x\r\ny' }],
  ['readme', 'text/plain', 'plain', { __isTxtLarkspen: true, title: 'readme', content: 'plain' }],
  ['note.lkp', 'text/plain', '{"title":"n"}', { title: 'n' }],
  ['x.txt', 'application/json', '{"a":1}', { a: 1 }],
  ['n.json', '', '42', 42],
  ['bom.lkp', '', '\ufeff{"title":"b"}', { title: 'b' }],
  ['bom.txt', '', '\ufeffline', { __isTxtLarkspen: true, title: 'bom', content: 'line' }],
  ['data.json', 'text/plain', 'not json', 'reject'],
];

test('readFileFromBrowser tells text from notes by type and name', async () => {
  await withEditor({}, async (page) => {
    for (const [name, type, text, expected] of BROWSER_FILES) {
      const got = await page.evaluate(({ name, type, text }) =>
        window.app.fileSystemManager.readFileFromBrowser(new File([text], name, { type }))
          .then((value) => ({ value }), (error) => ({ rejected: String(error) })),
      { name, type, text });
      if (expected === 'reject') assert.match(got.rejected ?? '', /SyntaxError/, name);
      else assert.deepEqual(got.value, expected, name);
    }
  });
});
