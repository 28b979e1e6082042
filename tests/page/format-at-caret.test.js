// The toolbar shows the format at the caret: which toggles are pressed
// wherever the caret or selection stands, after a click or a key, and how a
// pressed toggle looks in both themes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, prepareNote, settle } from '../support/page-suite.js';

const suite = pageSuite({ shared: 'focused' });

// The pressed toggles, by tooltip without its shortcut, once the toolbar
// shows `expected` (a wait on the page's own update, not a sleep).
async function pressedIs(page, expected) {
  const read = () => page.evaluate(() => [...document.querySelectorAll('.toolbar-btn[aria-pressed="true"]')]
    .map((b) => b.getAttribute('aria-label')));
  await page.waitForFunction((want) => {
    const now = [...document.querySelectorAll('.toolbar-btn[aria-pressed="true"]')].map((b) => b.getAttribute('aria-label'));
    return JSON.stringify(now) === JSON.stringify(want);
  }, expected, { timeout: 5000 }).catch(() => {});
  return read();
}

const AT_CARET = [
  // body, caret after this text, pressed toggles
  ['<p>plain</p>', 'pla', ['左寄せ']],
  ['<p>a<b>bo<i>th</i></b></p>', 't', ['太字', '斜体', '左寄せ']],
  ['<p><u>under</u> after</p>', 'und', ['下線', '左寄せ']],
  ['<p><span style="font-weight: 700">heavy</span></p>', 'hea', ['太字', '左寄せ']],
  // A heading's text is bold: the engine says so, and B would unbolden it.
  ...[1, 2, 3, 4].map((n) => [`<h${n}>head</h${n}>`, 'he', ['太字', `見出し${n}`, '左寄せ']]),
  ['<ul><li>item</li></ul>', 'it', ['箇条書きリスト', '左寄せ']],
  ['<ol><li>item</li></ol>', 'it', ['番号付きリスト', '左寄せ']],
  ['<blockquote><p>said</p></blockquote>', 'sa', ['引用', '左寄せ']],
  ['<p style="text-align: center;">mid</p>', 'mi', ['中央寄せ']],
  ['<p style="text-align: right;">end</p>', 'en', ['右寄せ']],
  ['<ul><li><b>bold item</b></li></ul><p style="text-align: right;">x</p>', 'bold', ['太字', '箇条書きリスト', '左寄せ']],
];

test('each toggle is pressed exactly where its format is at the caret', async () => {
  const { page } = suite.editor;
  for (const [body, caretAfter, expected] of AT_CARET) {
    await prepareNote(page, { body, caretAfter });
    assert.deepEqual(await pressedIs(page, expected), expected, `${body} after "${caretAfter}"`);
  }
  const states = await page.$$eval('.toolbar-btn[data-command]', (buttons) => buttons.map((b) => b.getAttribute('aria-pressed')));
  assert.ok(states.every((s) => s === 'true' || s === 'false'), 'every formatting toggle says whether it is pressed');
});

test('the toolbar follows the caret, the buttons and the keys', async () => {
  const { page } = suite.editor;
  await prepareNote(page, { body: '<p>one <b>two</b></p>', caretAfter: 'on' });
  assert.deepEqual(await pressedIs(page, ['左寄せ']), ['左寄せ']);
  await page.keyboard.press('End');
  assert.deepEqual(await pressedIs(page, ['太字', '左寄せ']), ['太字', '左寄せ'], 'moved into bold text by a key');
  await page.click('.toolbar-btn[data-command="bold"]');
  assert.deepEqual(await pressedIs(page, ['左寄せ']), ['左寄せ'], 'bold switched off at the caret by the button');
  await page.keyboard.press('Control+i');
  assert.deepEqual(await pressedIs(page, ['斜体', '左寄せ']), ['斜体', '左寄せ'], 'italic switched on by its key');
  await page.keyboard.type('x');
  await page.click('.toolbar-btn[data-value="H2"]');
  await page.click('.toolbar-btn[data-command="justifyCenter"]');
  const heading = ['太字', '斜体', '見出し2'];
  assert.deepEqual(await pressedIs(page, [...heading, '中央寄せ']), [...heading, '中央寄せ'], 'a heading, centred');
  await page.keyboard.press('Control+z');
  assert.deepEqual(await pressedIs(page, [...heading, '左寄せ']), [...heading, '左寄せ'], 'after undo');
  await page.focus('.title-input');
  assert.deepEqual(await pressedIs(page, []), [], 'nothing pressed while the caret is in the title');
});

test('a pressed toggle looks as it does under the pointer, in both themes', async () => {
  const { page } = suite.editor;
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    await prepareNote(page, { body: '<p><b>bold</b> plain</p>', caretAfter: 'bo' });
    await page.waitForFunction(() => document.querySelector('[data-command="bold"]').getAttribute('aria-pressed') === 'true');
    await page.mouse.move(0, 0);
    await settle(page, '.toolbar');
    const pressed = await page.$eval('[data-command="bold"]', (b) => getComputedStyle(b).backgroundColor);
    const plain = await page.$eval('[data-command="italic"]', (b) => getComputedStyle(b).backgroundColor);
    await page.hover('[data-command="italic"]');
    await settle(page, '.toolbar');
    const hovered = await page.$eval('[data-command="italic"]', (b) => getComputedStyle(b).backgroundColor);
    assert.equal(pressed, hovered, `${colorScheme}: pressed as hovered`);
    assert.notEqual(pressed, plain, `${colorScheme}: pressed differs from plain`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
});
