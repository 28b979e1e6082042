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
  ['a plain browser', {}],
  ['the desktop host', { host: {} }],
];

// The whole note as the page reads it for saving, wherever its blocks are.
const noteOf = (page, id) => page.evaluate((id) => window.app.editorManager.getTabData(id).content, id);

// What the body itself holds, and what the page makes of it.
const bodyState = (page, id) => page.evaluate((id) => {
  const body = document.getElementById(`contentEditable-${id}`);
  const numbers = [...body.children].map((el) => parseInt(el.textContent, 10)).filter((n) => !Number.isNaN(n));
  return {
    gaps: body.querySelectorAll(':scope > .note-gap').length,
    blocks: body.children.length,
    numbers: [Math.min(...numbers), Math.max(...numbers)],
    whole: window.app.editorManager.getTabData(id).content,
    unsaved: window.app.hasUnsavedChanges(id),
    skips: body.classList.contains('large-note'),
  };
}, id);

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Scrolls until the paragraph numbered `n` is in the body and on screen,
// and puts the caret after its first character.
async function placeCaretIn(page, id, n) {
  for (let tries = 0; tries < 30; tries++) {
    const done = await page.evaluate(([id, n]) => {
      const body = document.getElementById(`contentEditable-${id}`);
      const editor = body.closest('.editor');
      const block = [...body.children].find((el) => el.textContent.startsWith(`${n} `));
      if (block) {
        block.scrollIntoView({ block: 'center' });
        const range = document.createRange();
        range.setStart(block.firstChild, 1);
        body.focus();
        getSelection().removeAllRanges();
        getSelection().addRange(range);
        return true;
      }
      const view = editor.getBoundingClientRect();
      const shown = [...body.children].find((el) => el.getBoundingClientRect().bottom > view.top && !el.classList.contains('note-gap'));
      const at = shown ? parseInt(shown.textContent, 10) : 0;
      editor.scrollTop += (n - (Number.isNaN(at) ? 0 : at)) * (shown?.getBoundingClientRect().height || 40);
      return false;
    }, [id, n]);
    if (done) return;
    await frames(page);
  }
  throw new Error(`paragraph ${n} never came on screen`);
}

test('a large note holds only the blocks near the screen, in either environment, and is still the whole note', async () => {
  for (const [where, options] of ENVIRONMENTS) {
    await suite.withEditor(options, async (page) => {
      const id = await openNote(page, 'large', LARGE);
      const opened = await bodyState(page, id);
      assert.ok(opened.gaps > 0 && opened.blocks < 1000, `${where}: only some blocks in the body (${opened.blocks})`);
      assert.deepEqual([opened.whole === LARGE, opened.unsaved, opened.skips], [true, false, false], `${where}: the whole note, saved`);
      await page.evaluate(() => {
        const editor = document.querySelector('.editor');
        editor.scrollTop = editor.scrollHeight / 2;
      });
      await page.waitForFunction((id) => [...document.getElementById(`contentEditable-${id}`).children]
        .some((el) => /^4\d\d\d /.test(el.textContent)), id);
      const middle = await bodyState(page, id);
      assert.deepEqual([middle.whole === LARGE, middle.unsaved], [true, false], `${where}: scrolled, still the whole note`);
      assert.ok(middle.blocks < 1000, `${where}: only the blocks of the middle and the caret's (${middle.blocks})`);
      // Wherever the view goes, the body's blocks and the waiting ones stay in order.
      for (const at of [0.9, 0.1, 0.55, 0.3, 1, 0.7, 0]) {
        await page.evaluate((at) => {
          const editor = document.querySelector('.editor');
          editor.scrollTop = (editor.scrollHeight - editor.clientHeight) * at;
        }, at);
        await frames(page);
        const state = await bodyState(page, id);
        assert.ok(state.whole === LARGE && state.blocks < 1000, `${where}: scrolled to ${at}, the whole note in order`);
      }
      const small = await openNote(page, 'small', SMALL);
      const shown = await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, small);
      assert.equal(shown, SMALL, `${where}: a small note's body holds all of it`);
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

// The blocks of a large note are cloned for undo while the page is idle, so
// its first step does not clone all of it; those clones must be the note as
// it was, whatever the user changed before, during or after that.
test('undo in a large note goes back exactly, with edits before and after its blocks were cloned in idle time', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'large', LARGE);
    const markup = () => noteOf(page, id);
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
      const painted = await page.evaluate((shownMarkup) => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() =>
        setTimeout(() => setTimeout(() => {
          const id = window.app.currentTabId;
          // Read in this order: asking whether it is unsaved reads the body itself.
          const cacheIsBody = window.app.tabCache.get(id).content === shownMarkup;
          const marker = document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved');
          resolve({ cacheIsBody, marker, unsaved: window.app.hasUnsavedChanges(id) });
        }, 0), 0)))), MEGABYTES.replaceAll('<P class=x>', '<p class="x">'));
      if (unsavedAfter) {
        assert.equal(painted.unsaved, true, `${what}: still unsaved once painted`);
      } else {
        assert.deepEqual(painted, { cacheIsBody: true, marker: false, unsaved: false }, `${what}: once painted`);
      }
    });
  }
});

// Keys and the clipboard over blocks the body does not hold: the page does
// what the engine would have done with all of them there.
const EMPTY = '<p><br></p>';
const FROM_4000 = `<p>${LARGE.slice(LARGE.indexOf('<p>4000 ') + 4)}`;
const EDGE_KEYS = [
  // what, keys, the note after them
  ['Ctrl+Home, then a letter', ['Control+Home', 'A'], LARGE.replace('<p>0 ', '<p>A0 ')],
  ['Ctrl+End, then a letter', ['Control+End', 'Z'], LARGE.replace('the end</p>', 'the endZ</p>')],
  ['Ctrl+A, then a letter', ['Control+a', 'x'], '<p>x</p>'],
  ['Ctrl+Home, Ctrl+Shift+End, Backspace', ['Control+Home', 'Control+Shift+End', 'Backspace'], EMPTY],
  ['Ctrl+End, Ctrl+Shift+Home, Delete', ['Control+End', 'Control+Shift+Home', 'Delete'], EMPTY],
];

test('keys that reach the note\'s start or end, or select all of it, act on the whole large note, and undo brings it back', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [what, keys, expected] of EDGE_KEYS) {
      const id = await openNote(page, what, LARGE);
      await placeCaretIn(page, id, 4000);
      for (const key of keys) await page.keyboard.press(key);
      assert.ok((await noteOf(page, id)) === expected, what);
      await page.keyboard.press('Control+z');
      assert.ok((await noteOf(page, id)) === LARGE, `${what}: undone`);
    }
  });
});

test('copy, cut and paste over blocks the body does not hold take all of them', async () => {
  await suite.withEditor({}, async (page) => {
    await page.evaluate(() => document.addEventListener('copy', (e) => {
      window.copied = { html: e.clipboardData.getData('text/html'), text: e.clipboardData.getData('text/plain') };
    }));
    await page.evaluate(() => document.addEventListener('cut', (e) => {
      window.copied = { html: e.clipboardData.getData('text/html'), text: e.clipboardData.getData('text/plain') };
    }));
    const copied = () => page.evaluate(() => window.copied);
    const id = await openNote(page, 'large', LARGE);
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+c');
    const all = await copied();
    assert.ok(all.html === LARGE, 'all of the note copied as markup');
    const lines = all.text.split('\n');
    assert.deepEqual([lines.length, lines[1], lines.at(-1)], [8000, `1 ${FILLER.replace(/<\/?b>/g, '')}`, 'the needle at the end']);

    await placeCaretIn(page, id, 4000);
    await page.keyboard.press('Control+Shift+End');
    await page.keyboard.press('Control+x');
    assert.ok((await copied()).html === FROM_4000, 'cut from the middle to the end');
    assert.ok((await noteOf(page, id)) === LARGE.slice(0, LARGE.indexOf('<p>4000 ') + 4) + '</p>', 'what was cut is gone');
    await page.keyboard.press('Control+z');
    assert.ok((await noteOf(page, id)) === LARGE, 'the cut undone');

    // A paste over all of it leaves what it leaves in a note the body holds whole.
    const pasteOverAll = async (tabId) => {
      await page.keyboard.press('Control+a');
      await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData('text/html', '<p>pasted</p>');
        document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      return noteOf(page, tabId);
    };
    const large = await pasteOverAll(id);
    const small = await pasteOverAll(await openNote(page, 'small', SMALL));
    assert.deepEqual([large, large.includes('pasted')], [small, true], 'a paste over all of it');
  });
});

test('replacing every match in a large note reaches the blocks the body does not hold, in one undo step', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'large', LARGE);
    await openFind(page, 'lazy dog', { replace: true });
    await page.focus('#replaceInput');
    await page.keyboard.type('cat');
    await page.click('#replaceAllBtn');
    await page.waitForFunction(() => /置換しました/.test(document.getElementById('findCount').textContent));
    assert.ok((await noteOf(page, id)) === LARGE.replaceAll('lazy dog', 'cat'), 'every match replaced');
    await page.keyboard.press('Escape');
    await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`, id);
    await page.keyboard.press('Control+z');
    assert.ok((await noteOf(page, id)) === LARGE, 'undone in one step');
  });
});

test('the counter of a large note follows typing wherever the view has been', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'large', LARGE);
    const count = () => page.evaluate((id) => {
      window.app.saveCurrentTabToCache(id);
      return parseInt(document.getElementById(`charCounter-${id}`).textContent, 10);
    }, id);
    const opened = await count();
    await placeCaretIn(page, id, 6000);
    await page.keyboard.type('abc');
    await placeCaretIn(page, id, 1000);
    await page.keyboard.type('de');
    await page.keyboard.press('Control+End');
    assert.equal(await count(), opened + 5);
  });
});

test('a selection over blocks the body does not hold is dragged with all of it', async () => {
  await suite.withEditor({}, async (page) => {
    await openNote(page, 'large', LARGE);
    await page.keyboard.press('Control+a');
    const dragged = await page.evaluate(() => {
      const data = new DataTransfer();
      document.activeElement.dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true, cancelable: true }));
      return data.getData('text/html');
    });
    assert.ok(dragged === LARGE);
  });
});

test('a note that grows large by a paste keeps only the blocks near the screen from then on', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await openNote(page, 'small', SMALL);
    await page.evaluate((html) => {
      const data = new DataTransfer();
      data.setData('text/html', html);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, LARGE);
    const whole = await noteOf(page, id);
    await page.waitForFunction((id) => document.querySelector(`#contentEditable-${id} > .note-gap`), id);
    const state = await bodyState(page, id);
    assert.deepEqual([state.whole === whole, state.blocks < 1000, whole.includes('the needle at the end')], [true, true, true]);
  });
});
