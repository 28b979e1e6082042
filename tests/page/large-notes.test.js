// A note of megabytes lays out and paints only what is near the screen, and
// is still the same note: what is stored, counted, found and shown of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';
import { currentWithNext, findState, openFind } from '../support/find-bar.js';

const suite = pageSuite();

const FILLER = 'The quick brown <b>fox</b> jumps over the lazy dog; 予定表を見直し、担当者を決めます。';
const paragraphs = (count, last) =>
  Array.from({ length: count }, (_, i) => `<p>${i === count - 1 ? last : `${i} ${FILLER}`}</p>`).join('');
// Just over half a megabyte of markup, and a note far below it.
const LARGE = paragraphs(8000, 'the needle at the end');
const SMALL = paragraphs(20, 'the needle at the end');

// Opens a note in a new tab as a loaded file would be, in any environment.
async function openNote(page, title, content) {
  const id = await page.evaluate((record) => {
    window.app.loadLarkspenFileData(record);
    return window.app.currentTabId;
  }, { title, content });
  await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`, id);
  return id;
}

const ENVIRONMENTS = [
  // what, editor options, whether a large note skips its far blocks there
  ['a plain browser', {}, true],
  // Its engine checks every skipped block again at each frame, which makes typing slower.
  ['the desktop host', { host: {} }, false],
];

test('only a large note skips its far blocks, outside the desktop host, and nothing of that is stored', async () => {
  for (const [where, options, skips] of ENVIRONMENTS) {
    await suite.withEditor(options, async (page) => {
      for (const [title, content, large] of [['large', LARGE, true], ['small', SMALL, false]]) {
        const id = await openNote(page, title, content);
        const shown = await page.evaluate(({ id, content }) => {
          const body = document.getElementById(`contentEditable-${id}`);
          return {
            skips: body.classList.contains('large-note'),
            // What lies in a block far from the screen is skipped.
            middleSkipped: !body.children[Math.floor(body.children.length / 2)].firstElementChild
              .checkVisibility({ contentVisibilityAuto: true }),
            sameMarkup: body.innerHTML === content,
            unsaved: window.app.hasUnsavedChanges(id),
          };
        }, { id, content });
        const expected = large && skips;
        assert.deepEqual(shown, { skips: expected, middleSkipped: expected, sameMarkup: true, unsaved: false }, `${where}: ${title}`);
      }
    });
  }
});

test('in a large note whose far blocks are skipped, a match far below is found, counted and brought on screen', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'large', LARGE);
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

const placeCaretIn = (page, id, block) => page.evaluate(([id, block]) => {
  const text = document.getElementById(`contentEditable-${id}`).children[block].firstChild;
  const range = document.createRange();
  range.setStart(text, 1);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
}, [id, block]);

// The blocks of a large note are cloned for undo while the page is idle, so
// its first step does not clone all of it; those clones must be the note as
// it was, whatever the user changed before, during or after that.
test('undo in a large note goes back exactly, with edits before and after its blocks were cloned in idle time', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'large', LARGE);
    const markup = () => page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, id);
    const idle = () => page.evaluate(() => new Promise((r) => requestIdleCallback(() => requestIdleCallback(r))));
    // At once, before the idle cloning is done: a word at the end.
    await page.keyboard.type('end ');
    const afterEnd = await markup();
    await idle();
    await idle();
    // After it: a word in the middle of the note.
    await placeCaretIn(page, id, 4000);
    await page.keyboard.type('mid');
    assert.notEqual(await markup(), afterEnd);
    // Each key, then the body's markup exactly as expected.
    const after = async (key, expected, what) => {
      await page.keyboard.press(key);
      assert.ok((await markup()) === expected, what);
    };
    await after('Control+z', afterEnd, 'the middle word undone');
    await after('Control+z', LARGE, 'back to the note as loaded');
    await after('Control+y', afterEnd, 'redone');
    // After an undo or redo the body holds copies of a state's clones, which
    // the next step reuses: an edit then must still be undone exactly.
    await placeCaretIn(page, id, 2000);
    await page.keyboard.type('again ');
    const afterAgain = await markup();
    assert.notEqual(afterAgain, afterEnd);
    await placeCaretIn(page, id, 6000);
    await page.keyboard.type('late');
    await after('Control+z', afterAgain, 'the late word undone');
    await after('Control+z', afterEnd, 'the edit after the redo undone');
    await after('Control+z', LARGE, 'back to the note as loaded again');
  });
});

// A note of megabytes is first recorded as saved from the markup it was
// filled from, and from its body once painted, unless something changed it
// first. Upper-case tags and an unquoted attribute are written out by the
// engine differently from how the file holds them.
const MEGABYTES = paragraphs(16000, 'the needle at the end').replaceAll('<p>', '<P class=x>');
const PATH = '/notes/large.lkp';

const CHANGED_FIRST = [
  // what, the change made in the same task as the open (none: left alone), unsaved once painted
  ['left alone', null, false],
  ['typed into before it was painted', 'body', true],
  ['its title typed into before it was painted', 'title', true],
];

test('a note of megabytes is saved as loaded until painted, then as its body shows it, unless changed before', async () => {
  assert.ok(MEGABYTES.length > 1024 * 1024);
  const files = { [PATH]: JSON.stringify({ title: 'large', content: MEGABYTES }) };
  for (const [what, change, unsavedAfter] of CHANGED_FIRST) {
    // An auto-save after the change would record what it wrote: it never ends.
    const commands = { save_file_overwrite: { pending: true } };
    await suite.withEditor({ host: { files, commands } }, async (page) => {
      const atOnce = await page.evaluate(async ({ path, change }) => {
        await window.app.loadFileFromPath(path);
        const id = window.app.currentTabId;
        const state = {
          marker: document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'),
          cached: window.app.tabCache.get(id).content.length,
        };
        if (change === 'body') document.execCommand('insertText', false, 'x');
        if (change === 'title') {
          const title = document.getElementById(`titleInput-${id}`);
          title.value += '!';
          title.dispatchEvent(new Event('input', { bubbles: true }));
        }
        return state;
      }, { path: PATH, change });
      assert.deepEqual(atOnce, { marker: false, cached: MEGABYTES.length }, `${what}: at once, as the file holds it`);
      // Two frames, then the task after them: the body has been read by then.
      const painted = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
        setTimeout(() => setTimeout(() => {
          const id = window.app.currentTabId;
          const body = document.getElementById(`contentEditable-${id}`);
          // Read in this order: asking whether it is unsaved reads the body itself.
          const cacheIsBody = window.app.tabCache.get(id).content === body.innerHTML;
          const marker = document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved');
          resolve({ cacheIsBody, marker, unsaved: window.app.hasUnsavedChanges(id) });
        }, 0), 0)))));
      if (unsavedAfter) {
        assert.equal(painted.unsaved, true, `${what}: still unsaved once painted`);
      } else {
        assert.deepEqual(painted, { cacheIsBody: true, marker: false, unsaved: false }, `${what}: once painted`);
      }
    });
  }
});
