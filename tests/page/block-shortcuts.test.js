// Block shortcuts typed at the start of a paragraph: each one converts as a
// step of its own that Ctrl+Z gives back as the typed text; none acts inside
// text, in a text tab or while an input method composes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callUtil, loadFile, pageSuite, prepareNote } from '../support/page-suite.js';
import { noteFileText } from '../support/note-file.js';

const suite = pageSuite();

const bodyHtml = (page) => page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML);
const plain = (html) => html.replace(/&nbsp;/g, ' ');

const SHORTCUTS = [
  // typed, the body after it and 'x', the body after Ctrl+Z and 'x'
  ['# ', '<h1>x</h1>', '<p># x</p>'],
  ['## ', '<h2>x</h2>', '<p>## x</p>'],
  ['### ', '<h3>x</h3>', '<p>### x</p>'],
  ['#### ', '<h4>x</h4>', '<p>#### x</p>'],
  ['- ', '<ul><li>x</li></ul>', '<p>- x</p>'],
  ['* ', '<ul><li>x</li></ul>', '<p>* x</p>'],
  ['1. ', '<ol><li>x</li></ol>', '<p>1. x</p>'],
  ['> ', '<blockquote>x</blockquote>', '<p>&gt; x</p>'],
  ['---\n', '<hr><p>x</p>', '<p>---x</p>'],
];

async function typeShortcut(page, typed) {
  await page.keyboard.type(typed.replace('\n', ''));
  if (typed.endsWith('\n')) await page.keyboard.press('Enter');
}

test('each shortcut converts the paragraph, and Ctrl+Z right after gives back the typed text with the caret after it', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (const [typed, converted, undone] of SHORTCUTS) {
      const what = JSON.stringify(typed);
      await prepareNote(page, { body: '<p>a</p><p><br></p>', at: 'end' });
      await typeShortcut(page, typed);
      const shortcutMade = await bodyHtml(page);
      await page.keyboard.type('x');
      assert.equal(await bodyHtml(page), `<p>a</p>${converted}`, `${what} converts`);

      await prepareNote(page, { body: '<p>a</p><p><br></p>', at: 'end' });
      await typeShortcut(page, typed);
      await page.keyboard.press('Control+z');
      const undoneHtml = await bodyHtml(page);
      await page.keyboard.press('Control+y');
      assert.equal(await bodyHtml(page), shortcutMade, `${what} redone`);
      await page.keyboard.press('Control+z');
      assert.equal(await bodyHtml(page), undoneHtml, `${what} undone again`);
      await page.keyboard.type('x');
      assert.equal(plain(await bodyHtml(page)), `<p>a</p>${undone}`, `${what} undone`);
    }
  });
});

test('a shortcut typed before a paragraph\'s text takes the text along', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    await prepareNote(page, { body: '<p>hello <b>you</b></p>', at: 'start' });
    await page.keyboard.type('## ');
    assert.equal(await bodyHtml(page), '<h2>hello <b>you</b></h2>');
  });
});

const NOT_SHORTCUTS = [
  // where, body, caret, typed
  ['inside text', '<p>ab</p>', { caretAfter: 'a' }, '# '],
  ['after text', '<p>ab</p>', { at: 'end' }, '- '],
  ['after a line break', '<p>ab<br><br></p>', { at: 'end' }, '> '],
  ['in a list item', '<ul><li><br></li></ul>', { at: 'end' }, '# '],
  ['in a heading', '<h2><br></h2>', { at: 'end' }, '- '],
  ['in a quotation', '<blockquote><br></blockquote>', { at: 'end' }, '1. '],
  ['five hashes', '<p><br></p>', { at: 'end' }, '##### '],
  ['another number', '<p><br></p>', { at: 'end' }, '2. '],
  ['a full-width marker', '<p><br></p>', { at: 'end' }, '＃ '],
  ['a rule marker with text after it', '<p>---x</p>', { caretAfter: '---' }, '\n'],
];

test('no shortcut acts inside text, after it, or in a block that is not a paragraph', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (const [where, body, caret, typed] of NOT_SHORTCUTS) {
      await prepareNote(page, { body, ...caret });
      await typeShortcut(page, typed);
      const [tags, text] = await page.evaluate(() => {
        const el = window.app.editorManager.getActiveEditor();
        return [[...el.children].map((child) => child.tagName), el.textContent.replace(/\u00a0/g, ' ')];
      });
      assert.ok(text.includes(typed.trim()), `${where}: the typed text stays`);
      const wanted = await page.evaluate((body) => {
        const t = document.createElement('template');
        t.innerHTML = body;
        return [...t.content.children].map((el) => el.tagName);
      }, body);
      if (typed === '\n') wanted.push('P');
      assert.deepEqual(tags, wanted, where);
    }
  });
});

// What an input method does through the engine: composes each text in
// turn, then commits what it composed last.
async function compose(page, steps) {
  const cdp = await page.context().newCDPSession(page);
  for (const text of steps) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await cdp.send('Input.insertText', { text: steps.at(-1) });
  await cdp.detach();
}

const blocksAndText = (page) => page.evaluate(() => {
  const el = window.app.editorManager.getActiveEditor();
  return [[...el.children].map((child) => child.tagName).join(), el.textContent.replace(/\u00a0/g, ' ')];
});

test('nothing converts while an input method composes or confirms, nor when it commits a marker and a space', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (const steps of [['# '], ['#', '# '], ['1.', '1. '], ['-', ' ']]) {
      await prepareNote(page, { body: '<p><br></p>', at: 'end' });
      await compose(page, steps);
      const [blocks, text] = await blocksAndText(page);
      assert.equal(blocks, 'P', steps.join('|'));
      assert.ok(text.includes(steps[0].trim()), `${steps.join('|')}: ${text}`);
    }
    // Enter that confirms a conversion is the input method's.
    await prepareNote(page, { body: '<p>---</p>', at: 'end' });
    await page.evaluate(() => {
      const body = window.app.editorManager.getActiveEditor();
      for (const init of [{ isComposing: true }, { keyCode: 229 }]) {
        body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...init }));
      }
    });
    assert.equal(await bodyHtml(page), '<p>---</p>');
  });
});

test('a text tab and a title take the markers as text', async () => {
  await suite.withEditor({ host: { files: { '/t/memo.txt': '' } } }, async (page) => {
    const noteId = await page.evaluate(() => window.app.currentTabId);
    await page.focus(`#titleInput-${noteId}`);
    await page.keyboard.type('# title');
    assert.equal(await page.inputValue(`#titleInput-${noteId}`), '# title');
    const textId = await loadFile(page, '/t/memo.txt');
    for (const typed of ['# ', '- ', '> ', '1. ']) {
      await prepareNote(page, { body: '<p><br></p>', at: 'end' });
      await page.keyboard.type(typed);
      assert.equal(plain(await bodyHtml(page)), `<p>${typed.replace('>', '&gt;')}</p>`, typed);
    }
    await prepareNote(page, { body: '<p>---</p>', at: 'end' });
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).querySelector('hr'), textId), null);
  });
});

test('a rule is saved and opened with its note, and comes back after Ctrl+S and an open of the file', async () => {
  const note = noteFileText('R', '<p>a</p><hr><p>b</p>');
  await suite.withEditor({ host: { files: { '/n/r.lkp': note } } }, async (page) => {
    await loadFile(page, '/n/r.lkp');
    assert.equal(await bodyHtml(page), '<p>a</p><hr><p>b</p>');
    await page.keyboard.press('Enter');
    await typeShortcut(page, '---\n');
    await page.keyboard.type('c');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
    const written = await page.evaluate(() => window.__fakeHost.files['/n/r.lkp']);
    assert.equal(JSON.parse(written).content, '<p>a</p><hr><p>b</p><hr><p>c</p>');
    await page.evaluate((text) => { window.__fakeHost.files['/n/again.lkp'] = text; }, written);
    await loadFile(page, '/n/again.lkp');
    assert.equal(await bodyHtml(page), '<p>a</p><hr><p>b</p><hr><p>c</p>');
  });
});

const PASTED_RULES = [
  // pasted, the body after the paste into "a|b" and a typed 'z'
  ['<hr>', '<p>a</p><hr><p>zb</p>'],
  ['<p>x</p><hr class="dark-line" style="border-color: red; margin: 4px" onclick="x()"><p>y</p>',
    '<p>a</p><p>x</p><hr><p>yz</p><p>b</p>'],
];

test('a pasted rule stands between blocks, never inside a paragraph, without the look of its page', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (const [html, wanted] of PASTED_RULES) {
      await prepareNote(page, { body: '<p>ab</p>', caretAfter: 'a' });
      await page.evaluate((html) => {
        const data = new DataTransfer();
        data.setData('text/html', html);
        window.app.editorManager.getActiveEditor()
          .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      }, html);
      await page.keyboard.type('z');
      assert.equal(await bodyHtml(page), wanted, html);
    }
  });
});

test('a rule is a "---" line in a text, and the reset takes it away as one step of undo', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    assert.equal(await callUtil(page, 'noteBodyToPlainText', '<p>a</p><hr><p>b</p><hr>'), 'a\n---\nb\n---');
    await prepareNote(page, { body: '<p>a</p><hr><p>b</p>', at: 'end', saved: false });
    await page.click('.remove-style-btn');
    assert.equal(await bodyHtml(page), '<p>a</p><p>b</p>');
    await page.keyboard.press('Control+z');
    assert.equal(await bodyHtml(page), '<p>a</p><hr><p>b</p>');
  });
});

test('in a large note a shortcut converts and Ctrl+Z gives the typed text back, the whole note kept', async () => {
  const large = Array.from({ length: 8000 }, (_, i) => `<p>${i} the quick brown fox jumps over the lazy dog and runs far away into the woods</p>`).join('');
  await suite.withEditor({}, async (page) => {
    const id = await page.evaluate((content) => {
      window.app.loadLarkspenFileData({ title: 'large', content });
      return window.app.currentTabId;
    }, large);
    await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`
      && document.querySelector(`#contentEditable-${id} > .note-gap`), id);
    const whole = () => page.evaluate((id) => window.app.editorManager.getTabData(id).content, id);
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    await typeShortcut(page, '> ');
    await page.keyboard.type('q');
    assert.equal(await whole(), `${large}<blockquote>q</blockquote>`);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.equal(plain(await whole()), `${large}<p>&gt; </p>`);
  });
});
