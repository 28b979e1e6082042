// Opening files: the desktop open dialog and the browser's upload input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';
import { readTabs } from '../support/tabs.js';

const suite = pageSuite();

const withEditor = suite.withEditor;

const NO_TAB_WAIT_MS = 50;

const tabs = readTabs;

const OPEN_ANSWERS = [
  // what, answer of show_open_dialog, expected new tab as [label, title, body, line, file path] (null: none;
  // a text: none, and that alert)
  ['a note', { value: { success: true, path: '/n/a.lkp', data: { title: 'A', content: '\n<p>a</p> ', lastEdited: '昨日' } } },
    ['A', 'A', '<p>a</p>', '編集履歴: 昨日', '/n/a.lkp']],
  ['a text file', { value: { success: true, path: '/n/memo.v2.txt', fileName: 'memo.v2.txt', baseName: 'memo.v2', txtContent: 'a\r\n<b>' } },
    ['memo.v2', 'memo.v2', '<p>a</p><p>&lt;b&gt;</p>', /^編集履歴: txtから読み込み: .+/, '/n/memo.v2.txt']],
  ['an empty text file', { value: { success: true, path: '/n/empty.txt', fileName: 'empty.txt', txtContent: '' } },
    ['empty', 'empty', '<p><br></p>', /^編集履歴: txtから読み込み: /, '/n/empty.txt']],
  // JSON that is no note opens nothing, and says so.
  ['a JSON array', { value: { success: true, path: '/n/list.json', data: [1, 2] } },
    'このファイルは Larkspen のメモではありません\nlist.json'],
  ['an object without a note member', { value: { success: true, path: '/n/package.json', data: { name: 'x' } } },
    'このファイルは Larkspen のメモではありません\npackage.json'],
  ['a falsy value and no text', { value: { success: true, path: '/n/null.json', data: null } },
    'このファイルは Larkspen のメモではありません\nnull.json'],
  // A note with members of its own opens, tied to nothing, so typing never
  // overwrites them.
  ['a note with other members', { value: { success: true, path: '/n/extra.json', data: { title: 'E', tags: [] } } },
    ['E', 'E', '<p><br></p>', /^編集履歴: /, null]],
  ['a cancelled dialog', { value: { success: false } }, null],
  ['an unreadable file', { error: 'stream did not contain valid UTF-8' }, null],
];

test('the open button opens the chosen file in a new, focused tab', async () => {
  for (const [what, answer, expected] of OPEN_ANSWERS) {
    await withEditor({ host: { commands: { show_open_dialog: answer } } }, async (page) => {
      const existing = await page.evaluate(() => window.app.currentTabId);
      await page.click('#uploadFileBtn');
      if (!Array.isArray(expected)) {
        await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'show_open_dialog'));
        // A tab for the answer would be made at once; give it this long.
        await page.evaluate((ms) => new Promise((r) => setTimeout(r, ms)), NO_TAB_WAIT_MS);
        assert.equal((await tabs(page)).length, 1, what);
        // A failure is shown, with the host's reason; a cancel is not.
        let shown = 'error' in answer ? [`ファイルを開けませんでした\n${answer.error}`] : [];
        if (typeof expected === 'string') shown = [expected];
        assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), shown, what);
        return;
      }
      await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
      await page.waitForFunction((id) => document.activeElement.id === `contentEditable-${id}`,
        await page.evaluate(() => window.app.currentTabId));
      const [first, opened] = await tabs(page);
      assert.equal(first.id, existing);
      assert.equal(opened.active, true, what);
      const [label, title, body, line, filePath] = expected;
      assert.deepEqual([opened.label, opened.title, opened.body, opened.path, opened.unsaved],
        [label, title, body, filePath, false], what);
      if (line instanceof RegExp) assert.match(opened.line, line, what);
      else assert.equal(opened.line, line, what);
    });
  }
});

// name, type, content, expected: 'refused' | 'invalid' (no tab) | 'shape' (empty tab stays) | [title, body]
const UPLOADS = [
  ['memo.lkp', '', '{"title":"M","content":"<p>m</p>"}', ['M', '<p>m</p>']],
  ['data.json', '', '{"content":"<p>d</p>"}', ['', '<p>d</p>']],
  ['notes.txt', '', 'x\ny', ['notes', '<p>x</p><p>y</p>']],
  ['notes.TXT', 'text/plain', 'caps', ['notes', '<p>caps</p>']],
  ['anything', 'application/json', '{"title":"typed"}', ['typed', '<p><br></p>']],
  ['notes.TXT', '', 'caps', ['notes', '<p>caps</p>']],
  ['MEMO.LKP', '', '{"title":"caps"}', ['caps', '<p><br></p>']],
  ['picture.png', 'image/png', 'x', 'refused'],
  ['broken.lkp', '', '{"title":', 'invalid'],
  ['list.json', '', '[1,2]', 'shape'],
  ['other.json', '', '{"name":"x"}', 'shape'],
];

const REFUSED = '開けるファイルは .lkp, .json, .txt のみです。';
const INVALID = '無効な .lkp/.txt ファイル形式です。';

function recordAlerts(page) {
  const alerts = [];
  page.on('dialog', (dialog) => {
    alerts.push(dialog.message());
    dialog.dismiss();
  });
  return alerts;
}

// Chooses a file as the browser's chooser would, with exactly this type
// (setInputFiles would guess a type from the name).
function chooseFile(page, { name, type, content }) {
  return page.evaluate(({ name, type, content }) => {
    const input = document.getElementById('uploadFileInput');
    const transfer = new DataTransfer();
    transfer.items.add(new File([content], name, { type }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, { name, type, content });
}

function uploadSettled(page, tabCount) {
  return page.waitForFunction((n) => document.getElementById('uploadFileInput').value === ''
    && document.querySelectorAll('.tab-item').length === n, tabCount);
}

test('the upload input opens notes and text, and refuses other files with the right message', async () => {
  for (const [name, mimeType, content, expected] of UPLOADS) {
    await withEditor({}, async (page) => {
      const alerts = recordAlerts(page);
      await chooseFile(page, { name, type: mimeType, content });
      const what = `${name} (${mimeType || 'no type'})`;
      const tabCount = { refused: 1, invalid: 1, shape: 2 }[expected] ?? 2;
      await uploadSettled(page, tabCount);
      const all = await tabs(page);
      assert.equal(all.length, tabCount, what);
      const expectedAlerts = { refused: [REFUSED], invalid: [INVALID], shape: [INVALID] }[expected] ?? [];
      assert.deepEqual(alerts, expectedAlerts, what);
      if (!Array.isArray(expected)) return;
      const opened = all[1];
      assert.deepEqual([opened.active, opened.title, opened.body, opened.path, opened.unsaved],
        [true, ...expected, null, false], what);
      if (name.toLowerCase().endsWith('.txt')) assert.match(opened.line, /^編集履歴: txtから読み込み: /);
    });
  }
});

test('choosing the same file twice opens it twice', async () => {
  await withEditor({}, async (page) => {
    const file = { name: 'same.lkp', mimeType: '', buffer: Buffer.from('{"title":"same"}') };
    await page.setInputFiles('#uploadFileInput', file);
    await uploadSettled(page, 2);
    // The value was cleared, so the chooser reports the same file as a change.
    await page.setInputFiles('#uploadFileInput', file);
    await uploadSettled(page, 3);
    assert.deepEqual((await tabs(page)).map((t) => t.label), ['新しいタブ', 'same', 'same']);
  });
});

test('in a plain browser the open button opens the file chooser; in the desktop host the input is ignored', async () => {
  await withEditor({}, async (page) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#uploadFileBtn')]);
    assert.equal(chooser.element() !== null, true);
  });
  await withEditor({ host: {} }, async (page) => {
    await page.setInputFiles('#uploadFileInput', { name: 'x.lkp', mimeType: '', buffer: Buffer.from('{"title":"x"}') });
    await page.waitForFunction(() => document.getElementById('uploadFileInput').value === '');
    assert.equal((await tabs(page)).length, 1);
  });
});

// A file above the host's limit comes back refused with its size; the page
// asks, with the name and the size, and reads it again only on OK.
const LARGE_FILES = [
  // road, how it starts, host answers, the question, the tab on OK as [label, body]
  ['by path', (page) => page.evaluate(() => { window.app.loadFileFromPath('/n/big file.txt'); }),
    { read_file_content: [{ error: 'too-large: 209715200 /n/big file.txt' }, { value: 'big\ntext' }] },
    '「big file.txt」は 200 MB あります。開くには時間がかかり、多くのメモリを使います。開きますか？',
    ['big file', '<p>big</p><p>text</p>']],
  ['the open dialog', (page) => page.click('#uploadFileBtn'),
    { show_open_dialog: { error: 'too-large: 1610612736 /n/huge.lkp' }, read_file_content: { value: '{"title":"huge","content":"<p>h</p>"}' } },
    '「huge.lkp」は 1.5 GB あります。開くには時間がかかり、多くのメモリを使います。開きますか？',
    ['huge', '<p>h</p>']],
];

test('a file above the size limit opens only after the user agrees to its size', async () => {
  for (const [road, start, commands, question, [label, body]] of LARGE_FILES) {
    for (const agree of [true, false]) {
      await withEditor({ host: { commands, confirmAnswer: agree } }, async (page) => {
        await start(page);
        await page.waitForFunction(() => window.__fakeHost.confirms.length > 0);
        assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), [question], road);
        const forcedReads = () => page.evaluate(() => window.__fakeHost.calls
          .filter((c) => c.name === 'open_file' && c.args.force === true).length);
        if (agree) {
          await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
          const opened = (await tabs(page))[1];
          assert.deepEqual([opened.active, opened.label, opened.body], [true, label, body], road);
          assert.equal(await forcedReads(), 1, road);
        } else {
          // A read or a tab after a no would follow the answer at once; give it this long.
          await page.evaluate((ms) => new Promise((r) => setTimeout(r, ms)), NO_TAB_WAIT_MS);
          assert.deepEqual([(await tabs(page)).length, await forcedReads()], [1, 0], `${road}: no`);
          assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), [], `${road}: a no is no failure`);
        }
      });
    }
  }
});
