// The counter under a note: "M / N 文字" while part of the note is selected,
// counted by the same rule as the total, and the words of the note and of the
// selection in its tooltip, counted by the engine's word segmentation, off
// the path of a keystroke.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, prepareNote } from '../support/page-suite.js';

const suite = pageSuite();

const counterOf = (page) => page.evaluate(() => {
  const counter = document.getElementById(`charCounter-${window.app.currentTabId}`);
  return { text: counter.textContent, title: counter.title };
});

const waitForTitle = (page, title) => page.waitForFunction(
  (title) => document.getElementById(`charCounter-${window.app.currentTabId}`).title === title, title);

async function waitForText(page, text) {
  try {
    await page.waitForFunction(
      (text) => document.getElementById(`charCounter-${window.app.currentTabId}`).textContent === text, text, { timeout: 5000 });
  } catch (error) {
    assert.equal((await counterOf(page)).text, text);
    throw error;
  }
}

const SELECTIONS = [
  // body, caret after, Shift+Right presses, counter
  ['<p>abc</p><p>de</p>', 'a', 2, '2 / 5 文字'],
  ['<p>abc</p><p>de</p>', 'b', 3, '2 / 5 文字'],
  ['<p>a <b>bc</b> d</p>', 'a', 3, '3 / 6 文字'],
  ['<p>a<img src="data:,">b</p>', 'a', 2, '1 / 2 文字'],
  ['<p>😀\u3000x</p><ul><li>y</li></ul>', '😀', 3, '2 / 5 文字'],
];

test('while part of the note is selected the counter reads selected of total by the same rule, and the total again once it is not', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [body, caretAfter, presses, wanted] of SELECTIONS) {
      await prepareNote(page, { body, caretAfter });
      const total = (await counterOf(page)).text;
      for (let i = 0; i < presses; i += 1) await page.keyboard.press('Shift+ArrowRight');
      await waitForText(page, wanted);
      await page.keyboard.press('ArrowRight');
      await waitForText(page, total);
    }
    await prepareNote(page, { body: '<h2>ab</h2><p>c d</p>' });
    await page.keyboard.press('Control+a');
    await waitForText(page, '5 / 5 文字');
    await page.keyboard.type('x');
    await waitForText(page, '1 文字');
  });
});

const WORDS = [
  // body, words
  ['<p>one two three</p>', 3],
  ['<p>Hello, world!</p>', 2],
  ['<p>ab</p><p>cd</p>', 2],
  ['<p>ab<br>cd</p>', 2],
  ['<p>ab<img src="data:,">cd</p>', 2],
  ['<p>a<b>b</b>c</p>', 1],
  ['<p>   </p>', 0],
];

test('the tooltip holds the words of the note, lines and pictures parting them', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [body, words] of WORDS) {
      await prepareNote(page, { body, saved: false });
      await page.keyboard.type(' ');
      await page.keyboard.press('Backspace');
      await waitForTitle(page, `単語数: ${words}`);
    }
  });
});

test('Japanese is counted by the engine\'s word segmentation, and the selection\'s words beside the note\'s', async () => {
  await suite.withEditor({}, async (page) => {
    const japanese = '私は東京に住んでいます';
    const segmented = await page.evaluate((text) => [...new Intl.Segmenter('ja', { granularity: 'word' }).segment(text)]
      .filter((s) => s.isWordLike).length, japanese);
    assert.ok(segmented > 1, 'a sentence without spaces holds several words');
    await prepareNote(page, { body: `<p>one two</p><p>${japanese}</p>`, at: 'end' });
    await page.keyboard.type('!');
    await waitForTitle(page, `単語数: ${segmented + 2}`);
    await page.keyboard.press('Shift+Home');
    await waitForText(page, `${japanese.length + 1} / ${japanese.length + 8} 文字`);
    await waitForTitle(page, `単語数: ${segmented} / ${segmented + 2}`);
    await page.keyboard.press('End');
    await waitForTitle(page, `単語数: ${segmented + 2}`);
  });
});

const FILLER = 'The quick brown <b>fox</b> jumps over the lazy dog; 予定表を見直し、担当者を決めます。';
// Over half a megabyte of markup: a note whose body holds only the blocks near the screen.
const LARGE = Array.from({ length: 8000 }, (_, i) => `<p>${i} ${FILLER}</p>`).join('');

async function openLarge(page) {
  const id = await page.evaluate((content) => {
    window.app.loadLarkspenFileData({ title: 'large', content });
    return window.app.currentTabId;
  }, LARGE);
  await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`
    && document.querySelector(`#contentEditable-${id} > .note-gap`), id);
  return id;
}

// What the counts of the note's markup are, counted whole where nothing is shown.
const countsOf = (page, html) => page.evaluate(async (html) => {
  const { renderedLength, wordCount } = await import('./js/textCount.js');
  const template = document.createElement('template');
  template.innerHTML = html;
  return { chars: renderedLength(template.content), words: wordCount(template.content) };
}, html);

test('in a large note the selection is counted over the blocks the body does not hold', async () => {
  await suite.withEditor({}, async (page) => {
    await openLarge(page);
    const whole = await countsOf(page, LARGE);
    await waitForText(page, `${whole.chars} 文字`);
    await waitForTitle(page, `単語数: ${whole.words}`);
    await page.keyboard.press('Control+a');
    await waitForText(page, `${whole.chars} / ${whole.chars} 文字`);
    await waitForTitle(page, `単語数: ${whole.words} / ${whole.words}`);
    // From the start of the second paragraph to the note's end.
    await page.keyboard.press('Control+Home');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Home');
    await page.keyboard.press('Control+Shift+End');
    const rest = await countsOf(page, LARGE.slice(LARGE.indexOf('<p>1 ')));
    await waitForText(page, `${rest.chars} / ${whole.chars} 文字`);
    await waitForTitle(page, `単語数: ${rest.words} / ${whole.words}`);
  });
});

test('in a large note no word is counted on a keystroke, and afterwards only the blocks that changed', async () => {
  await suite.withEditor({}, async (page) => {
    await page.evaluate(() => {
      const segment = Intl.Segmenter.prototype.segment;
      window.__segmented = 0;
      Intl.Segmenter.prototype.segment = function countedSegment(text) {
        window.__segmented += 1;
        return segment.call(this, text);
      };
    });
    await openLarge(page);
    const whole = await countsOf(page, LARGE);
    await waitForTitle(page, `単語数: ${whole.words}`);
    // Whatever a keystroke's own handlers do lies between its keydown and its keyup.
    await page.evaluate(() => {
      window.__duringKeys = [];
      window.addEventListener('keydown', () => { window.__atKeydown = window.__segmented; }, true);
      window.addEventListener('keyup', () => window.__duringKeys.push(window.__segmented - window.__atKeydown), true);
      window.__segmented = 0;
    });
    await page.keyboard.type(' more words');
    await waitForTitle(page, `単語数: ${whole.words + 2}`);
    const { duringKeys, segmented } = await page.evaluate(() => ({ duringKeys: window.__duringKeys, segmented: window.__segmented }));
    assert.deepEqual(duringKeys, Array(' more words'.length).fill(0));
    // At most the one block typed in, once a count: never the note's 8000.
    assert.ok(segmented <= ' more words'.length, `${segmented} blocks segmented again`);
  });
});

// Each call of the segmenter notes which turn of the page's event loop it
// came in: a ticking interval runs between tasks, never inside one.
function watchTurns() {
  const segment = Intl.Segmenter.prototype.segment;
  window.__turn = 0;
  window.__turnsSegmented = new Map();
  setInterval(() => { window.__turn += 1; }, 0);
  Intl.Segmenter.prototype.segment = function segmentInTurn(text) {
    window.__turnsSegmented.set(window.__turn, (window.__turnsSegmented.get(window.__turn) ?? 0) + 1);
    return segment.call(this, text);
  };
}

test('without idle callbacks, as in WebKitGTK, the words of a large note are counted in slices between other tasks', async () => {
  const initScript = `delete window.requestIdleCallback; (${watchTurns})();`;
  await suite.withEditor({ initScript }, async (page) => {
    assert.equal(await page.evaluate(() => typeof window.requestIdleCallback), 'undefined');
    await openLarge(page);
    const whole = await countsOf(page, LARGE);
    await waitForTitle(page, `単語数: ${whole.words}`);
    // Blocks segmented in each turn: never half of the note's 8000 in one.
    const turns = await page.evaluate(() => [...window.__turnsSegmented.values()]);
    assert.ok(Math.max(...turns) < 4000, `blocks segmented per turn: ${turns}`);
  });
});
