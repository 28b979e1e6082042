// Zoom of the note area by keys and Ctrl with the wheel: its steps and
// limits, what stays as it is (the toolbar, the tab bar, the note's markup),
// the level kept in page storage, and large notes' blocks in a zoomed area.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { editorReady, pageSuite, prepareNote } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';
import { openFind } from '../support/find-bar.js';

const suite = pageSuite();
const STORAGE_KEY = 'Larkspen-noteZoom-v1';

// What the zoom shows: the note area's level, the indicator's words, and
// the sizes of what must not change with it.
const zoomState = (page) => page.evaluate(() => {
  const box = (selector) => {
    const r = document.querySelector(selector).getBoundingClientRect();
    return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
  };
  const indicator = document.getElementById('autoSaveIndicator');
  return {
    zoom: getComputedStyle(document.querySelector('.editor')).zoom,
    shown: indicator.classList.contains('show') ? indicator.textContent : null,
    toolbar: box('.toolbar'),
    tabBar: box('#tabBar'),
    pageZoom: [devicePixelRatio, innerWidth],
  };
});

const NOTE = '<p>Zoomed <b>text</b> 日本語</p><p><img src="data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///ywAAAAAAQABAAACAUwAOw==" width="40" height="40"></p>';

test('the zoom keys step the note area through the levels and Ctrl+0 goes back, leaving the toolbar, the tab bar and the note as they are', async () => {
  await suite.withEditor({}, async (page) => {
    await editorReady(page);
    const id = await prepareNote(page, { body: NOTE, at: 'end' });
    const before = await zoomState(page);
    assert.equal(before.zoom, '1');
    const steps = [
      ['Control+Equal', '1.1', '表示倍率 110%'],
      ['Control+Shift+Equal', '1.25', '表示倍率 125%'],
      ['Control+NumpadAdd', '1.5', '表示倍率 150%'],
      ['Control+Minus', '1.25', '表示倍率 125%'],
      ['Control+NumpadSubtract', '1.1', '表示倍率 110%'],
      ['Control+Digit0', '1', '表示倍率 100%'],
    ];
    for (const [key, zoom, shown] of steps) {
      await page.keyboard.press(key);
      const state = await zoomState(page);
      assert.deepEqual(
        [state.zoom, state.shown, state.toolbar, state.tabBar, state.pageZoom],
        [zoom, shown, before.toolbar, before.tabBar, before.pageZoom],
        key,
      );
    }
    const note = await page.evaluate((id) => window.app.editorManager.getTabData(id).content, id);
    assert.equal(note, NOTE, 'no trace of the zoom in the note');
    assert.equal(await page.evaluate(() => window.app.hasUnsavedChanges(window.app.currentTabId)), false);
  });
});

test('zoom stops at 50 % and at 300 %', async () => {
  await suite.withEditor({}, async (page) => {
    await editorReady(page);
    for (const [key, presses, zoom, shown] of [['Control+Minus', 9, '0.5', '表示倍率 50%'], ['Control+Equal', 15, '3', '表示倍率 300%']]) {
      for (let i = 0; i < presses; i++) await page.keyboard.press(key);
      const state = await zoomState(page);
      assert.deepEqual([state.zoom, state.shown], [zoom, shown], key);
    }
  });
});

test('Ctrl with the wheel over the note zooms it; the wheel alone scrolls', async () => {
  await suite.withEditor({}, async (page) => {
    await editorReady(page);
    await prepareNote(page, { body: Array.from({ length: 80 }, (_, i) => `<p>line ${i}</p>`).join('') });
    const box = await page.locator('.editor').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -100);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.editor')).zoom === '1.1');
    await page.mouse.wheel(0, 100);
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.editor')).zoom === '1');
    await page.keyboard.up('Control');
    await page.mouse.wheel(0, 300);
    await page.waitForFunction(() => document.querySelector('.editor').scrollTop > 0);
    assert.equal((await zoomState(page)).zoom, '1');
  });
});

test('the level is kept in page storage and comes back at the next start, without a word', async () => {
  const cases = [
    ['a level chosen before', '175', '1.75'],
    ['a value that is no level', '7', '1'],
    ['garbage', 'big', '1'],
  ];
  for (const [what, stored, zoom] of cases) {
    const { page, context } = await openEditor(suite.browser, suite.origin, { storage: { [STORAGE_KEY]: stored } });
    try {
      await editorReady(page);
      const state = await zoomState(page);
      assert.deepEqual([state.zoom, state.shown], [zoom, null], what);
    } finally {
      await context.close();
    }
  }
  await suite.withEditor({}, async (page) => {
    await editorReady(page);
    await page.keyboard.press('Control+Equal');
    assert.equal(await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY), '110');
  });
});

// Large notes keep on screen only the blocks near the view, measured where
// they are shown: in a zoomed area, what fills the view is the note's own
// blocks, never a gap standing for them, wherever the view goes.
const FILLER = 'The quick brown fox jumps over the lazy dog; 予定表を見直し、担当者を決めます。';
const LARGE = Array.from({ length: 8000 }, (_, i) => `<p>${i === 7999 ? 'the needle at the end' : `${i} ${FILLER}`}</p>`).join('');

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// How much of the note area's view the note's own blocks cover (a gap
// standing for blocks that should be on screen covers it with nothing).
const blocksInView = (page) => page.evaluate(() => {
  const view = document.querySelector('.editor').getBoundingClientRect();
  const body = document.querySelector('.tab-content.active .content-editable');
  let covered = 0;
  for (const el of body.children) {
    if (el.classList.contains('note-gap')) continue;
    const r = el.getBoundingClientRect();
    covered += Math.max(0, Math.min(r.bottom, view.bottom) - Math.max(r.top, view.top));
  }
  return covered / view.height;
});

test('a large note in a zoomed area shows its own blocks wherever the view goes, and find reaches its end', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    await editorReady(page);
    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Equal');
    await page.keyboard.press('Control+Equal');
    const id = await page.evaluate((record) => {
      window.app.loadLarkspenFileData(record);
      return window.app.currentTabId;
    }, { title: 'large', content: LARGE });
    await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`, id);
    assert.equal((await zoomState(page)).zoom, '1.5');
    for (const at of [0.5, 0.9, 0.2, 0.7]) {
      await page.evaluate((at) => {
        const editor = document.querySelector('.editor');
        editor.scrollTop = (editor.scrollHeight - editor.clientHeight) * at;
      }, at);
      await frames(page);
      await frames(page);
      const covered = await blocksInView(page);
      assert.ok(covered > 0.5, `scrolled to ${at}: blocks cover ${covered} of the view`);
    }
    // Zoomed again with the note open: its blocks are measured again.
    await page.keyboard.press('Control+Minus');
    await frames(page);
    const covered = await blocksInView(page);
    assert.ok(covered > 0.5, `after a zoom: blocks cover ${covered} of the view`);
    await openFind(page, 'needle');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => {
      const range = [...(CSS.highlights.get('larkspen-find-current') ?? [])][0];
      if (!range) return false;
      const editor = document.querySelector('.editor').getBoundingClientRect();
      const r = new Range();
      r.setStart(range.startContainer, range.startOffset);
      r.setEnd(range.endContainer, range.endOffset);
      const box = r.getBoundingClientRect();
      return box.height > 0 && box.top >= editor.top && box.bottom <= editor.bottom;
    });
    assert.equal(await page.evaluate((id) => window.app.editorManager.getTabData(id).content, id), LARGE);
  });
});
