// Zoom of the note area in the real program, with real keys and the real
// wheel: what grows on screen and what does not, the level at the next
// start, and a large note's blocks in a zoomed area.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile } from '../../support/program.js';
import { closeLikeAUser, windowGone, xdotool } from '../../support/xdotool.js';
import { pageOrigin, pressKeys, useScreenAndFolder, withProgram } from './session.js';

let x;
let dir;
useScreenAndFolder('larkspen-zoom-', (display, folder) => {
  x = display;
  dir = folder;
});

const PARAGRAPH = 'The first paragraph of the note, long enough to run over two lines of the body at any zoom. 最初の段落は、どの倍率でも二行以上にわたる長さがあります。';

function fill(app, html) {
  return app.session.execute(`const editor = window.app.editorManager;
    editor.setTabData(window.app.currentTabId, { title: '', content: ${JSON.stringify(html)} });
    window.app.updateLastSavedSnapshot(window.app.currentTabId);
    editor.moveCaretToEnd(editor.getActiveEditor());`);
}

// What the screen shows, as the pointer would find it: the rows of the
// view's middle column where the first paragraph is hit, and the toolbar's
// and the tab bar's boxes (never zoomed, so their boxes are the screen's).
const ON_SCREEN = `(() => {
  const body = window.app.editorManager.getActiveEditor();
  const p = body.firstElementChild;
  const x = innerWidth / 2;
  let rows = 0;
  for (let y = 0; y < innerHeight; y++) {
    const el = document.elementFromPoint(x, y);
    if (el && (el === p || p.contains(el))) rows++;
  }
  const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
  const indicator = document.getElementById('autoSaveIndicator');
  return { rows, toolbar: box(document.querySelector('.toolbar')), tabBar: box(document.getElementById('tabBar')),
    shown: indicator.classList.contains('show') ? indicator.textContent : null, pageZoom: [devicePixelRatio, innerWidth] };
})()`;

const onScreen = (app) => app.session.execute(`return ${ON_SCREEN};`);

// Waits until the indicator shows `text`, then reads the screen.
async function afterZoom(app, text) {
  await app.session.until(`document.getElementById('autoSaveIndicator').textContent === ${JSON.stringify(text)}`, text);
  return onScreen(app);
}

test('Ctrl+= grows a paragraph on screen and Ctrl+0 brings it back, Ctrl with the wheel too; the toolbar and the tab bar keep their size; the level comes back at the next start', async () => {
  const profile = freshProfile();
  try {
    let zoomed;
    await withProgram(x.display, [], async (app) => {
      await fill(app, `<p>${PARAGRAPH}</p><p>second</p>`);
      const normal = await onScreen(app);
      assert.ok(normal.rows > 20, `the paragraph is on screen (${normal.rows} rows)`);

      await pressKeys(app, 'ctrl+equal');
      const bigger = await afterZoom(app, '表示倍率 110%');
      await pressKeys(app, 'ctrl+plus');
      zoomed = await afterZoom(app, '表示倍率 125%');
      assert.ok(bigger.rows > normal.rows && zoomed.rows > bigger.rows, `taller at each step: ${normal.rows}, ${bigger.rows}, ${zoomed.rows}`);
      assert.ok(zoomed.rows >= normal.rows * 1.2, `about 125 % as tall: ${normal.rows} → ${zoomed.rows}`);
      for (const state of [bigger, zoomed]) {
        assert.deepEqual([state.toolbar, state.tabBar, state.pageZoom], [normal.toolbar, normal.tabBar, normal.pageZoom]);
      }
      await pressKeys(app, 'ctrl+minus');
      assert.equal((await afterZoom(app, '表示倍率 110%')).rows, bigger.rows);
      await pressKeys(app, 'ctrl+0');
      const back = await afterZoom(app, '表示倍率 100%');
      // Within a row: the view may settle on another fraction of a pixel.
      assert.ok(Math.abs(back.rows - normal.rows) <= 1, `as tall as before: ${normal.rows} → ${back.rows}`);
      assert.deepEqual([back.toolbar, back.tabBar, back.pageZoom], [normal.toolbar, normal.tabBar, normal.pageZoom]);

      // The wheel turned away from the user with Ctrl held zooms in, towards them out.
      const [left, top] = await pageOrigin(x.display, app);
      const area = await app.session.execute(`const r = document.querySelector('.editor').getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];`);
      await xdotool(x.display, 'mousemove', '--sync', String(Math.round(left + area[0])), String(Math.round(top + area[1])));
      await xdotool(x.display, 'keydown', 'ctrl', 'click', '4', 'keyup', 'ctrl');
      assert.equal((await afterZoom(app, '表示倍率 110%')).rows, bigger.rows);
      await xdotool(x.display, 'keydown', 'ctrl', 'click', '5', 'click', '5', 'keyup', 'ctrl');
      await afterZoom(app, '表示倍率 90%');
      await pressKeys(app, 'ctrl+shift+equal', 'ctrl+equal', 'ctrl+equal');
      await afterZoom(app, '表示倍率 125%');
      const note = await app.session.execute('return window.app.editorManager.getTabData(window.app.currentTabId).content;');
      assert.equal(note, `<p>${PARAGRAPH}</p><p>second</p>`, 'no trace of the zoom in the note');
      // Closed as a user does: the engine writes page storage out before it ends.
      await closeLikeAUser(x.display, app.mainWindow);
      await windowGone(x.display, app.mainWindow);
    }, { profile });

    await withProgram(x.display, [], async (app) => {
      await fill(app, `<p>${PARAGRAPH}</p><p>second</p>`);
      const again = await onScreen(app);
      assert.ok(Math.abs(again.rows - zoomed.rows) <= 1, `the level of the last run: ${zoomed.rows} → ${again.rows}`);
      assert.equal(again.shown, null, 'shown without a word');
    }, { profile });
  } finally {
    profile.remove();
  }
});

const FILLER = 'The quick brown fox jumps over the lazy dog; 予定表を見直し、担当者を決めます。';
const LARGE = Array.from({ length: 8000 }, (_, i) => `<p>${i === 7999 ? 'the needle at the end' : `${i} ${FILLER}`}</p>`).join('');

// How much of the note area's view the note's own blocks cover, as hit on
// screen down its middle column: a gap standing for blocks that belong on
// screen covers it with nothing.
const COVERED = `(() => {
  const editor = document.querySelector('.editor');
  const body = window.app.editorManager.getActiveEditor();
  const view = editor.getBoundingClientRect();
  const zoom = parseFloat(getComputedStyle(editor).zoom) || 1;
  // The engine gives the zoomed area's boxes in its own pixels.
  const top = view.top * zoom;
  const bottom = view.bottom * zoom;
  let rows = 0;
  for (let y = Math.ceil(top); y < bottom; y++) {
    const el = document.elementFromPoint(innerWidth / 2, y);
    if (el && el !== body && body.contains(el) && !el.classList.contains('note-gap')) rows++;
  }
  return rows / (bottom - top);
})()`;

test('a large note in a zoomed area shows its own blocks wherever the view goes, Ctrl+End reaches its end and find its last word', async () => {
  const path = join(dir, 'large.lkp');
  writeFileSync(path, JSON.stringify({ title: 'large', content: LARGE }));
  await withProgram(x.display, [path], async (app) => {
    await pressKeys(app, 'ctrl+equal', 'ctrl+equal', 'ctrl+equal');
    await app.session.until("document.getElementById('autoSaveIndicator').textContent === '表示倍率 150%'", 'zoomed')
      .catch(async (error) => {
        throw new Error(`${error.message}: ${await app.session.execute("return [document.getElementById('autoSaveIndicator').textContent, getComputedStyle(document.querySelector('.editor')).zoom, document.activeElement.id];")}`);
      });
    for (const at of [0.5, 0.9, 0.2]) {
      await app.session.execute(`const editor = document.querySelector('.editor');
        editor.scrollTop = (editor.scrollHeight - editor.clientHeight) * ${at};`);
      const covered = await app.session.until(`(() => { const c = ${COVERED}; return c > 0.5 ? c : null; })()`, `blocks on screen at ${at}`)
        .catch(async () => app.session.execute(`return ${COVERED};`));
      assert.ok(covered > 0.5, `scrolled to ${at}: blocks cover ${covered} of the view`);
    }
    await pressKeys(app, 'ctrl+End');
    await app.session.until(`(() => {
      const last = window.app.editorManager.getActiveEditor().lastElementChild;
      if (last?.textContent !== 'the needle at the end') return false;
      const r = last.getBoundingClientRect();
      const zoom = parseFloat(getComputedStyle(document.querySelector('.editor')).zoom) || 1;
      const el = document.elementFromPoint(innerWidth / 2 - 100, (r.top + r.height / 2) * zoom);
      return el === last || last.contains(el);
    })()`, 'the last paragraph on screen');
    await pressKeys(app, 'ctrl+Home');
    await pressKeys(app, 'ctrl+f');
    await app.session.until("document.activeElement?.id === 'findInput'", 'the find bar');
    await xdotool(x.display, 'type', '--delay', '20', 'needle');
    await pressKeys(app, 'Return');
    await app.session.until(`(() => {
      const range = [...(CSS.highlights.get('larkspen-find-current') ?? [])][0];
      if (!range) return false;
      const r = new Range();
      r.setStart(range.startContainer, range.startOffset);
      r.setEnd(range.endContainer, range.endOffset);
      const box = r.getBoundingClientRect();
      const zoom = parseFloat(getComputedStyle(document.querySelector('.editor')).zoom) || 1;
      const view = document.querySelector('.editor').getBoundingClientRect();
      const el = document.elementFromPoint((box.left + box.width / 2) * zoom, (box.top + box.height / 2) * zoom);
      return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom && el?.textContent === 'the needle at the end';
    })()`, 'the match on screen');
  });
});
