// A tab opened from a text file stays a text file: saved as one line per
// paragraph in the file's own line-ending style, byte for byte when unedited.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite } from '../support/page-suite.js';

const suite = pageSuite();

const withEditor = suite.withEditor;

const lastWrite = (page) => page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').at(-1)?.args);

const UNEDITED = [
  // what, file text
  ['Windows line ends with a final one', 'one\r\ntwo\r\n'],
  ['Unix line ends without a final one', 'one\ntwo'],
  ['old Mac line ends', 'one\rtwo\r'],
  ['mixed line ends', 'a\r\nb\nc\rd'],
  ['a byte-order mark and blank lines', '\ufefffirst\n\n\nlast\n'],
  ['markup characters and runs of blanks', '<b>&amp;</b>  two  spaces\t"q" \'a\'\u00a0nbsp'],
];

test('a text file saved without edits is written back byte for byte', async () => {
  const files = Object.fromEntries(UNEDITED.map(([, text], i) => [`/t/${i}.txt`, text]));
  await withEditor({ host: { files } }, async (page) => {
    for (const [i, [what, text]] of UNEDITED.entries()) {
      await page.evaluate((path) => window.app.loadFileFromPath(path), `/t/${i}.txt`);
      await page.evaluate(() => window.app.editorManager.saveCurrentTab());
      assert.deepEqual(await lastWrite(page), { path: `/t/${i}.txt`, data: text }, what);
    }
  });
});

// Lines become paragraphs as nodes, never as markup parsed again; the body
// is the one that markup would have given.
const AS_PARAGRAPHS = [
  // what, file text
  ['markup characters, quotes and blank lines', '<b>&amp;</b> "q" \'a\'\n\n\u00a0x\r\nlast'],
  ['NUL characters, which the parser drops', 'a\u0000b\n\u0000\nc'],
  ['a text of tens of thousands of lines, far above the size a note is windowed from',
    Array.from({ length: 30000 }, (_, i) => `${i} line with <markup> & "quotes"`).join('\r\n')],
];

test('a text file\'s lines become the paragraphs its markup would have parsed into, small or large, and save back exactly', async () => {
  const files = Object.fromEntries(AS_PARAGRAPHS.map(([, text], i) => [`/p/${i}.txt`, text]));
  await withEditor({ host: { files } }, async (page) => {
    for (const [i, [what, text]] of AS_PARAGRAPHS.entries()) {
      const id = await loadFile(page, `/p/${i}.txt`);
      const shown = await page.evaluate(async ({ id, text }) => {
        const { linesToNoteBody, textLines } = await import(new URL('./js/utils.js', location.href));
        const { markupOfLines } = await import(new URL('./js/textParagraphs.js', location.href));
        const template = document.createElement('template');
        template.innerHTML = linesToNoteBody(textLines(text));
        const body = document.getElementById(`contentEditable-${id}`);
        return {
          same: window.app.editorManager.getTabData(id).content === template.innerHTML,
          // What the tab compares against to write the file back untouched.
          markupKnownWithoutReading: markupOfLines(textLines(text)) === template.innerHTML,
          windowed: body.querySelector(':scope > .note-gap') !== null,
          unsaved: window.app.hasUnsavedChanges(id),
        };
      }, { id, text });
      assert.deepEqual(shown, {
        same: true, markupKnownWithoutReading: true, windowed: text.length > 512 * 1024, unsaved: false,
      }, what);
      await page.evaluate(() => window.app.editorManager.saveCurrentTab());
      assert.ok((await lastWrite(page))?.data === text, `${what}: written back as it was`);
    }
  });
});

test('an edited text file is written as its lines in the file\'s own line-ending style', async () => {
  const files = { '/t/crlf.txt': 'one\r\ntwo', '/t/lf.txt': 'one\ntwo\n' };
  await withEditor({ host: { files } }, async (page) => {
    const cases = [['/t/crlf.txt', 'one\r\ntwo\r\nthree  spaced'], ['/t/lf.txt', 'one\ntwo\nthree  spaced\n']];
    for (const [path, expected] of cases) {
      const id = await loadFile(page, path);
      // Type at the end of the second line: Enter makes a new paragraph.
      await page.focus(`#contentEditable-${id}`);
      await page.evaluate((id) => {
        const second = document.getElementById(`contentEditable-${id}`).children[1];
        getSelection().setBaseAndExtent(second, second.childNodes.length, second, second.childNodes.length);
      }, id);
      await page.keyboard.press('Enter');
      await page.keyboard.type('three  spaced');
      await page.keyboard.press('Control+s');
      await page.waitForFunction((path) => window.__fakeHost.files[path] !== undefined
        && window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite' && c.args.path === path), path);
      assert.equal((await lastWrite(page)).data, expected, path);
    }
  });
});

test('auto-save of a text tab writes text too', async () => {
  await withEditor({ host: { files: { '/t/a.txt': 'a\r\n' } } }, async (page) => {
    const id = await loadFile(page, '/t/a.txt');
    await page.focus(`#contentEditable-${id}`);
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('b');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'), null, { timeout: 3000 });
    assert.deepEqual(await lastWrite(page), { path: '/t/a.txt', data: 'ba\r\n' });
    assert.equal(await page.evaluate((id) => window.app.hasUnsavedChanges(id), id), false);
  });
});

test('a text file opened through the dialog is tied as text; a .txt name chosen in the save dialog gets text', async () => {
  const commands = {
    show_open_dialog: { value: { success: true, path: '/t/o.txt', fileName: 'o.txt', txtContent: 'x\ny' } },
    show_save_dialog: { value: { success: true, path: '/t/new.TXT' } },
  };
  await withEditor({ host: { commands } }, async (page) => {
    await page.click('#uploadFileBtn');
    await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    assert.deepEqual(await lastWrite(page), { path: '/t/o.txt', data: 'x\ny' });

    await page.click('#newTabBtn');
    const id = await page.evaluate(() => window.app.currentTabId);
    await page.focus(`#contentEditable-${id}`);
    await page.keyboard.type('first');
    await page.keyboard.press('Enter');
    await page.keyboard.type('second');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    // The dialog's own write carries the text: no record lands in the file first.
    const dialog = await page.evaluate(() => window.__fakeHost.calls.find((c) => c.name === 'show_save_dialog').args);
    assert.equal(dialog.text, 'first\nsecond');
    assert.deepEqual(await lastWrite(page), { path: '/t/o.txt', data: 'x\ny' }, 'no second write');
    assert.equal(await page.evaluate((id) => window.app.tabCache.get(id).filePath, id), '/t/new.TXT');
  });
});

const TO_TEXT = [
  // what, body markup, text
  ['the empty body', '<p><br></p>', ''],
  ['paragraphs and an empty one', '<p>a</p><p><br></p><p>b</p>', 'a\n\nb'],
  ['inline formatting', '<p><b>bold</b> and <i>it</i><u>u</u></p>', 'bold and itu'],
  ['a line break inside a paragraph', '<p>a<br>b</p>', 'a\nb'],
  ['a trailing break that only keeps the paragraph open', '<p>a<br></p>', 'a'],
  ['two breaks at the end', '<p>a<br><br></p>', 'a\n'],
  ['headings, quotation and lists', '<h1>T</h1><blockquote><p>q</p></blockquote><ul><li>x<ul><li>y</li></ul></li></ul><ol><li>z</li></ol>', 'T\nq\nx\ny\nz'],
  ['loose text and divs', 'loose<div>d1</div><div>d2</div>', 'loose\nd1\nd2'],
  ['an image alone in a paragraph', '<p><img src="data:,"></p><p>t</p>', '\nt'],
  ['markup indentation between blocks', '<blockquote>\n  <p>q</p>\n</blockquote>', 'q'],
  ['escaped characters and no-break spaces', '<p>&lt;b&gt;&amp;&nbsp; x</p>', '<b>&  x'],
];

test('a note body becomes one text line per paragraph', async () => {
  await withEditor({}, async (page) => {
    for (const [what, html, text] of TO_TEXT) {
      const got = await page.evaluate(async (html) => (await import('./js/utils.js')).noteBodyToPlainText(html, '\n'), html);
      assert.equal(got, text, what);
    }
  });
});

test('a text file\'s tabs show as tabs, it stays unchanged, and a typed tab is written as a tab', async () => {
  await withEditor({ host: { files: { '/t/tabs.txt': 'a\tb\n\t\tc' } } }, async (page) => {
    const id = await loadFile(page, '/t/tabs.txt');
    const shown = await page.evaluate((id) => {
      const body = document.getElementById(`contentEditable-${id}`);
      return [...body.querySelectorAll('span')].map((s) => [s.textContent, getComputedStyle(s).whiteSpace]).concat([window.app.hasUnsavedChanges(id)]);
    }, id);
    assert.deepEqual(shown, [['\t', 'pre'], ['\t\t', 'pre'], false]);
    await page.keyboard.press('Tab');
    await page.keyboard.type('d');
    await page.evaluate(() => window.app.editorManager.saveCurrentTab());
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    assert.deepEqual(await lastWrite(page), { path: '/t/tabs.txt', data: 'a\tb\n\t\tc\td' });
  });
});
