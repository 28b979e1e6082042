// A note of megabytes lays out and paints only what is near the screen, and
// is still the same note: what is stored, counted, found and shown of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite } from '../support/page-suite.js';
import { currentWithNext, findState, openFind } from '../support/find-bar.js';

const suite = pageSuite();

const FILLER = 'The quick brown <b>fox</b> jumps over the lazy dog; 予定表を見直し、担当者を決めます。';
const paragraphs = (count, last) =>
  Array.from({ length: count }, (_, i) => `<p>${i === count - 1 ? last : `${i} ${FILLER}`}</p>`).join('');
// Just over half a megabyte of markup, and a note far below it.
const LARGE = paragraphs(8000, 'the needle at the end');
const SMALL = paragraphs(20, 'the needle at the end');

test('only a large note skips its far blocks, and nothing of that reaches what is stored', async () => {
  const files = {
    '/n/large.lkp': JSON.stringify({ title: 'large', content: LARGE }),
    '/n/small.lkp': JSON.stringify({ title: 'small', content: SMALL }),
  };
  await suite.withEditor({ host: { files } }, async (page) => {
    for (const [path, content, large] of [['/n/large.lkp', LARGE, true], ['/n/small.lkp', SMALL, false]]) {
      const id = await loadFile(page, path);
      const shown = await page.evaluate((id) => {
        const body = document.getElementById(`contentEditable-${id}`);
        return {
          large: body.classList.contains('large-note'),
          // What lies in a block far from the screen is skipped.
          middleSkipped: !body.children[Math.floor(body.children.length / 2)].firstElementChild
            .checkVisibility({ contentVisibilityAuto: true }),
          markup: body.innerHTML,
          cached: window.app.tabCache.get(id).content,
          unsaved: window.app.hasUnsavedChanges(id),
        };
      }, id);
      assert.deepEqual(shown, { large, middleSkipped: large, markup: content, cached: content, unsaved: false }, path);
    }
  });
});

test('in a large note, a match far below is found, counted and brought on screen', async () => {
  const files = { '/n/large.lkp': JSON.stringify({ title: 'large', content: LARGE }) };
  await suite.withEditor({ host: { files } }, async (page) => {
    const id = await loadFile(page, '/n/large.lkp');
    await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).parentElement.closest('.editor').scrollTo(0, 0), id);
    await openFind(page, 'needle');
    await page.keyboard.press('Enter');
    assert.deepEqual([(await findState(page)).count, await currentWithNext(page)], ['1 / 1 件', 'needle ']);
    await page.waitForFunction(() => {
      const painted = [...CSS.highlights.get('larkspen-find-current')][0];
      const range = document.createRange();
      range.setStart(painted.startContainer, painted.startOffset);
      range.setEnd(painted.endContainer, painted.endOffset);
      const box = range.getBoundingClientRect();
      const view = document.querySelector('.editor').getBoundingClientRect();
      return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
    });
    const counter = await page.evaluate((id) => document.getElementById(`charCounter-${id}`).textContent, id);
    const expected = 7999 * `0 ${FILLER}`.replace(/<\/?b>/g, '').length + [...'the needle at the end'].length
      + [...Array(7999).keys()].reduce((sum, i) => sum + String(i).length - 1, 0);
    assert.equal(counter, `${expected} 文字`);
  });
});
