// Note records: how they are written, how plain text becomes a note body,
// and which values the loader accepts, directly and through a file path.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callUtil, pageSuite } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const suite = pageSuite({ shared: true });

const RECORD = {
  title: 'メモ "1"\\',
  content: '<p>a</p>\n\t<p>\u0001\u001f\ud800</p>',
  imageData: {},
  date: '2024-01-02T03:04:05.006Z',
  lastEdited: '2024/1/2 12:04:05',
};

test('the compact and indented forms are the platform JSON text, byte for byte', async () => {
  assert.equal(await callUtil(suite.editor.page, 'toCompactJson', RECORD),
    '{"title":"メモ \\"1\\"\\\\","content":"<p>a</p>\\n\\t<p>\\u0001\\u001f\\ud800</p>","imageData":{},'
    + '"date":"2024-01-02T03:04:05.006Z","lastEdited":"2024/1/2 12:04:05"}');
  assert.equal(await callUtil(suite.editor.page, 'toIndentedJson', RECORD), [
    '{',
    '  "title": "メモ \\"1\\"\\\\",',
    '  "content": "<p>a</p>\\n\\t<p>\\u0001\\u001f\\ud800</p>",',
    '  "imageData": {},',
    '  "date": "2024-01-02T03:04:05.006Z",',
    '  "lastEdited": "2024/1/2 12:04:05"',
    '}',
  ].join('\n'));
});

test('a record built from an empty tab is one compact line or seven indented lines', async () => {
  const { page, context } = await openEditor(suite.browser, suite.origin);
  try {
    await page.clock.setFixedTime(new Date('2024-05-06T07:08:09.010Z'));
    const built = await page.evaluate(async () => {
      const utils = await import(new URL('./js/utils.js', location.href));
      const { title, content } = window.app.editorManager.getTabData(window.app.currentTabId);
      const record = utils.buildNoteRecord(title, content);
      return { record, compact: utils.toCompactJson(record), indented: utils.toIndentedJson(record), now: new Date().toLocaleString() };
    });
    assert.deepEqual(Object.keys(built.record), ['title', 'content', 'imageData', 'date', 'lastEdited']);
    assert.deepEqual(built.record, {
      title: '', content: '<p><br></p>', imageData: {}, date: '2024-05-06T07:08:09.010Z', lastEdited: built.now,
    });
    assert.equal(built.compact.split('\n').length, 1);
    assert.equal(built.indented.split('\n').length, 7);
    assert.ok(!built.indented.endsWith('\n'));
  } finally {
    await context.close();
  }
});

test('plain text becomes one escaped paragraph per line', async () => {
  const cases = [
    ['a\r\nb\rc\n', '<p>a</p><p>b</p><p>c</p><p><br></p>'],
    ['', '<p><br></p>'],
    ['\n\n', '<p><br></p><p><br></p><p><br></p>'],
    ['<b>bold</b> & "q" \'s\'', '<p>&lt;b&gt;bold&lt;/b&gt; &amp; &quot;q&quot; &#39;s&#39;</p>'],
    ['  \t', '<p>  \t</p>'],
    ['\ufeff先頭', '<p>\ufeff先頭</p>'],
  ];
  for (const [text, body] of cases) assert.equal(await callUtil(suite.editor.page, 'plainTextToNoteBody', text), body, JSON.stringify(text));
});

test('the last extension comes off a file name', async () => {
  const cases = [['memo.txt', 'memo'], ['a.b.txt', 'a.b'], ['README', 'README'], ['.txt', ''], ['dir.v/file', 'dir.v/file']];
  for (const [name, stem] of cases) assert.equal(await callUtil(suite.editor.page, 'removeLastExtension', name), stem, name);
});

// Loads a value into a fresh tab of a page with the fake host and reports
// what the user sees.
async function load(value, filePath = null) {
  const { page, context, messages } = await openEditor(suite.browser, suite.origin, { host: {} });
  try {
    return await page.evaluate(({ value, filePath }) => {
      const app = window.app;
      const before = document.querySelectorAll('.tab-item').length;
      const returned = app.loadLarkspenFileData(value, filePath);
      const id = app.currentTabId;
      return {
        returned,
        newTabs: document.querySelectorAll('.tab-item').length - before,
        title: document.getElementById(`titleInput-${id}`).value,
        label: document.querySelector('.tab-item.active .tab-title').textContent,
        body: document.getElementById(`contentEditable-${id}`).innerHTML,
        lastEdited: document.getElementById(`lastEdited-${id}`).textContent,
        alerts: window.__fakeHost.alerts,
        entry: app.tabCache.get(id),
        unsaved: app.hasUnsavedChanges(id),
      };
    }, { value, filePath });
  } finally {
    messages.splice(0);
    await context.close();
  }
}

const ACCEPTED = [
  // what, value, title, label, body, last-edited line (string or pattern)
  ['a full record', { title: ' T ', content: '\n  <p>x</p>\r\n\u00a0', imageData: { a: 1 }, date: 'x', lastEdited: '昨日' },
    ' T ', ' T ', '<p>x</p>', '編集履歴: 昨日'],
  ['only a title', { title: 'only' }, 'only', 'only', '<p><br></p>', /^編集履歴: (?!-)/],
  ['only a content', { content: '<p>c</p>' }, '', '新しいタブ', '<p>c</p>', /^編集履歴: (?!-)/],
  ['null members', { title: null, content: null, lastEdited: '' }, '', '新しいタブ', '<p><br></p>', /^編集履歴: (?!-)/],
  ['a content of white space', { title: 't', content: ' \n\u3000\ufeff ' }, 't', 't', '<p><br></p>', /^編集履歴: (?!-)/],
  ['runnable content', { title: 't', content: '<p onclick="x()">a</p><script>x()</script>' }, 't', 't', '<p>a</p>', /^編集履歴: (?!-)/],
  ['a text record', { __isTxtLarkspen: true, title: 'memo', content: '<b>x</b>\r\ny' }, 'memo', 'memo',
    '<p>&lt;b&gt;x&lt;/b&gt;</p><p>y</p>', /^編集履歴: txtから読み込み: \S/],
  ['a note file that says it is text', { __isTxtLarkspen: 1, content: '<p>a</p>' }, '', '新しいタブ', '<p>&lt;p&gt;a&lt;/p&gt;</p>',
    /^編集履歴: txtから読み込み: /],
  ['an array', [1, 2], '', '新しいタブ', '<p><br></p>', /^編集履歴: (?!-)/],
  ['a number', 42, '', '新しいタブ', '<p><br></p>', /^編集履歴: (?!-)/],
  ['a string', 'text', '', '新しいタブ', '<p><br></p>', /^編集履歴: (?!-)/],
  ['true', true, '', '新しいタブ', '<p><br></p>', /^編集履歴: (?!-)/],
];

test('the loader fills a new tab from whatever value it accepts', async () => {
  for (const [what, value, title, label, body, lastEdited] of ACCEPTED) {
    const got = await load(value);
    assert.deepEqual([got.returned, got.newTabs, got.title, got.label, got.body, got.alerts],
      [true, 1, title, label, body, []], what);
    if (typeof lastEdited === 'string') assert.equal(got.lastEdited, lastEdited, what);
    else assert.match(got.lastEdited, lastEdited, what);
    assert.equal(got.unsaved, false, `${what}: a loaded tab counts as saved`);
  }
});

test('the loader refuses falsy values silently and non-string members with an alert', async () => {
  for (const value of [null, false, 0, '']) {
    const got = await load(value);
    assert.deepEqual([got.returned, got.newTabs, got.alerts], [false, 0, []], JSON.stringify(value));
  }
  const broken = [{ title: 5, content: '<p>a</p>' }, { content: { html: 'a' } }, { __isTxtLarkspen: true, content: 7 }];
  for (const value of broken) {
    const got = await load(value);
    assert.deepEqual([got.returned, got.newTabs, got.alerts, got.body],
      [false, 1, ['ファイルの読み込み中にエラーが発生しました'], '<p><br></p>'], JSON.stringify(value));
  }
});

test('a load with a path ties the tab to the file in the cache', async () => {
  const note = await load({ title: 'n', content: ' <p>x</p> ', lastEdited: 'then' }, '/notes/n.lkp');
  assert.deepEqual(note.entry, { title: 'n', content: '<p>x</p>', filePath: '/notes/n.lkp', lastEdited: 'then' });
  const text = await load({ __isTxtLarkspen: true, title: 't', content: 'a' }, '/notes/t.txt');
  assert.deepEqual([text.entry.filePath, text.entry.title, text.entry.content], ['/notes/t.txt', 't', '<p>a</p>']);
  assert.doesNotMatch(text.entry.lastEdited, /txt/);
});

const PATHS = [
  // what, path, file text (undefined: missing), alerts, tabs after, active title, active body,
  // and whether the tab is then tied to the file (only notes and text are)
  ['a note file', '/n/a.lkp', '{"title":"A","content":"<p>a</p>"}', [], 2, 'A', '<p>a</p>', true],
  // JSON that is no note opens nothing, and says so.
  ['a JSON array', '/n/list.json', '[1,2]', ['このファイルは Larkspen のメモではありません\nlist.json'], 1, '', '<p><br></p>', false],
  ['a JSON number', '/n/num.json', '42', ['このファイルは Larkspen のメモではありません\nnum.json'], 1, '', '<p><br></p>', false],
  // One title rule on every road: the name less its last extension.
  ['a text file', '/n/my.txtfile.txt', 'x\r\ny', [], 2, 'my.txtfile', '<p>x</p><p>y</p>', true],
  ['a text file named in capitals', '/n/NOTE.TXT', 'hello', [], 2, 'NOTE', '<p>hello</p>', true],
  ['an emptied text file', '/n/empty.txt', '', [], 2, 'empty', '<p><br></p>', true],
  ["another program's JSON with a title", '/n/config.json', '{"title":"c","port":8080,"plugins":[]}', [], 2, 'c', '<p><br></p>', false],
  ['a note with every note member', '/n/full.lkp', '{"title":"F","content":"<p>f</p>","imageData":{},"date":"d","lastEdited":"e"}',
    [], 2, 'F', '<p>f</p>', true],
  ['a note file behind a byte-order mark', '/n/bom.lkp', '\ufeff{"title":"B"}', ['ファイル形式が正しくありません'], 2, '', '<p><br></p>', false],
  ['a text file behind a byte-order mark', '/n/bom.txt', '\ufeffline', [], 2, 'bom', '<p>\ufeffline</p>', true],
  ['an empty file', '/n/empty.lkp', '', ['ファイルの内容が空です'], 1, '', '<p><br></p>', false],
  ['a missing file', '/n/gone.lkp', undefined, ['ファイルの読み込みに失敗しました\n/n/gone.lkp\nNo such file or directory (os error 2)'],
    1, '', '<p><br></p>', false],
  ['a broken record', '/n/bad.lkp', '{"title":["x"]}', ['ファイルの読み込み中にエラーが発生しました'], 2, '', '<p><br></p>', false],
];

test('a file named by path opens in a new tab by the path reader rules', async () => {
  for (const [what, path, text, alerts, tabs, title, body, tied] of PATHS) {
    const files = text === undefined ? {} : { [path]: text };
    const { page, context, messages } = await openEditor(suite.browser, suite.origin, { host: { files } });
    try {
      const got = await page.evaluate(async (path) => {
        await window.app.loadFileFromPath(path);
        const id = window.app.currentTabId;
        return {
          alerts: window.__fakeHost.alerts,
          tabs: document.querySelectorAll('.tab-item').length,
          title: document.getElementById(`titleInput-${id}`).value,
          body: document.getElementById(`contentEditable-${id}`).innerHTML,
          filePath: window.app.tabCache.get(id).filePath,
        };
      }, path);
      assert.deepEqual([got.alerts, got.tabs, got.title, got.body], [alerts, tabs, title, body], what);
      assert.equal(got.filePath, tied ? path : null, what);
      if (text === undefined) assert.ok(messages.some((m) => m.type === 'error' && m.text.startsWith('ファイル読み込みエラー:')), what);
    } finally {
      await context.close();
    }
  }
});
