// The block shortcuts and the counter in the real program, with real keys:
// the engine's own typing (its no-break spaces, its Enter) and its word
// segmentation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';

let x;
useScreenAndFolder('larkspen-typing-aids-', (display) => {
  x = display;
});

// The body's markup, a no-break space read as a space: the engine types one
// at the end of a line and makes it a space once something follows.
const BODY = "window.app.editorManager.getActiveEditor().innerHTML.replace(/&nbsp;/g, ' ')";
const bodyHtml = (app) => app.session.execute(`return ${BODY};`);

async function bodyBecomes(app, html, what) {
  try {
    await app.session.until(`${BODY} === ${JSON.stringify(html)}`, what);
  } catch (error) {
    assert.equal(await bodyHtml(app), html, `${what}: ${error.message}`);
  }
}

const emptyBody = (app) => app.session.execute(`const editor = window.app.editorManager;
  editor.setTabData(window.app.currentTabId, { title: '', content: '<p><br></p>' });
  const body = editor.getActiveEditor();
  body.focus();
  getSelection().collapse(body.firstChild, 0);`);

const SHORTCUTS = [
  // typed (xdotool key names after the text), converted and 'x' typed, undone and 'x' typed
  ['# ', [], '<h1>x</h1>', '<p># x</p>'],
  ['### ', [], '<h3>x</h3>', '<p>### x</p>'],
  ['* ', [], '<ul><li>x</li></ul>', '<p>* x</p>'],
  ['1. ', [], '<ol><li>x</li></ol>', '<p>1. x</p>'],
  ['> ', [], '<blockquote>x</blockquote>', '<p>&gt; x</p>'],
  // xdotool's type takes a text opening with "-" for an option.
  ['', ['minus', 'minus', 'minus', 'Return'], '<hr><p>x</p>', '<p>---x</p>'],
];

test('each shortcut typed with real keys converts its paragraph, and Ctrl+Z right after gives the typed text back', async () => {
  await withProgram(x.display, [], async (app) => {
    for (const [typed, keys, converted, undone] of SHORTCUTS) {
      await emptyBody(app);
      const what = typed || keys.join(' ');
      const typeShortcut = async () => {
        if (typed) await typeText(app, typed);
        if (keys.length) await pressKeys(app, ...keys);
      };
      await typeShortcut();
      await typeText(app, 'x');
      await bodyBecomes(app, converted, `${what} converted`);
      await emptyBody(app);
      await typeShortcut();
      await bodyBecomes(app, converted.replace('x', '<br>'), `${what} converted, empty`);
      await pressKeys(app, 'ctrl+z');
      await typeText(app, 'x');
      await bodyBecomes(app, undone, `${what} undone`);
    }
  });
});

test('the counter reads selected of total while part of the note is selected, and its tooltip the words as the engine segments them', async () => {
  await withProgram(x.display, [], async (app) => {
    const japanese = '私は東京に住んでいます';
    await typeText(app, 'one two');
    await pressKeys(app, 'Return');
    await typeText(app, japanese);
    const words = await app.session.execute(`return [...new Intl.Segmenter('ja', { granularity: 'word' }).segment(${JSON.stringify(japanese)})]
      .filter((s) => s.isWordLike).length;`);
    assert.ok(words > 1, 'a sentence without spaces holds several words');
    const counter = "document.getElementById(`charCounter-${window.app.currentTabId}`)";
    const total = 7 + japanese.length;
    await app.session.until(`${counter}.textContent === '${total} 文字' && ${counter}.title === '単語数: ${words + 2}'`, 'the whole note counted');
    await pressKeys(app, 'shift+Home');
    await app.session.until(`${counter}.textContent === '${japanese.length} / ${total} 文字'`, 'the selection counted');
    await app.session.until(`${counter}.title === '単語数: ${words} / ${words + 2}'`, 'the words of the selection counted');
    await pressKeys(app, 'End');
    await app.session.until(`${counter}.textContent === '${total} 文字' && ${counter}.title === '単語数: ${words + 2}'`, 'the whole note again');
  });
});
