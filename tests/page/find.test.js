// Finding text in the active note: what matches (across formatting, letter
// case, Japanese and emoji, never across lines), the count, moving between
// matches with wrapping, Escape, input-method composition, searching again
// after edits and tab switches, long notes, and that nothing of a search is
// ever part of the note.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, prepareNote } from '../support/page-suite.js';
import { currentWithNext, findState, openFind } from '../support/find-bar.js';

const suite = pageSuite();

const SEARCHES = [
  // what, title, body, query, match case?, count, highlighted in the body
  ['across inline formatting', '', '<p>a<b>b</b>c</p>', 'ab', false, '1 / 1 件', ['ab']],
  ['across nested formatting', '', '<p><i>x<b>y</b></i><u>z</u>!</p>', 'xyz', false, '1 / 1 件', ['xyz']],
  ['not from one paragraph into the next', '', '<p>a</p><p>b</p>', 'ab', false, '見つかりません', []],
  ['not across a line break', '', '<p>a<br>b</p>', 'ab', false, '見つかりません', []],
  ['not from a quotation into the text after it', '', '<blockquote><p>a</p>b</blockquote>', 'ab', false, '見つかりません', []],
  ['letter case ignored by default', '', '<p>Abc ABC abc</p>', 'abc', false, '1 / 3 件', ['Abc', 'ABC', 'abc']],
  ['letter case matched when asked', '', '<p>Abc ABC abc</p>', 'abc', true, '1 / 1 件', ['abc']],
  ['full-width letters in any case', '', '<p>ＡＢＣとａｂｃ</p>', 'ａｂｃ', false, '1 / 2 件', ['ＡＢＣ', 'ａｂｃ']],
  ['offsets kept where lower case is longer', '', '<p>İ abc ABC</p>', 'abc', false, '1 / 2 件', ['abc', 'ABC']],
  ['Japanese across formatting', '', '<p>全文<b>検</b>索と検索</p>', '検索', false, '1 / 2 件', ['検索', '検索']],
  ['emoji with a skin tone, across formatting', '', '<p>👍🏽 ok <i>👍</i>🏽</p>', '👍🏽', false, '1 / 2 件', ['👍🏽', '👍🏽']],
  ['a space finds a no-break space', '', '<p>a&nbsp;b</p>', 'a b', false, '1 / 1 件', ['a\u00a0b']],
  ['matches never overlap', '', '<p>aaaa</p>', 'aa', false, '1 / 2 件', ['aa', 'aa']],
  ['pattern characters are plain text', '', '<p>abc a.c (x)</p>', 'a.c', false, '1 / 1 件', ['a.c']],
  ['the title counts, before the body', 'cats and dogs', '<p>two cats</p>', 'cats', false, '2 / 2 件', ['cats']],
  ['nothing at all', 'title', '<p>body</p>', 'zebra', false, '見つかりません', []],
];

test('what a search finds, and the count it shows', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [what, title, body, query, matchCase, count, highlighted] of SEARCHES) {
      await prepareNote(page, { title, body });
      const before = await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML);
      await openFind(page);
      const pressed = await page.getAttribute('#findCaseBtn', 'aria-pressed');
      if ((pressed === 'true') !== matchCase) await page.click('#findCaseBtn');
      await page.fill('#findInput', '');
      await page.keyboard.type(query);
      const state = await findState(page);
      assert.deepEqual([state.count, state.all], [count, highlighted], what);
      assert.equal(state.body, before, `${what}: the body is untouched`);
      assert.equal(state.focused, 'findInput', what);
      // The caret is in the body, so the current match is there too.
      assert.deepEqual(state.title.slice(1), [title.includes(query), false], `${what}: the title's mark`);
      await page.keyboard.press('Escape');
    }
  });
});

test('a search starts at the caret; Enter, F3, the buttons and their Shift forms move through the matches and wrap', async () => {
  await suite.withEditor({}, async (page) => {
    await prepareNote(page, { title: 'x0', body: '<p>x1 x2</p><p><b>x</b>3</p>', caretAfter: 'x1 ' });
    await openFind(page, 'x');
    const steps = [
      // key or button, count, current match
      [null, '3 / 4 件', 'x2'],
      ['Enter', '4 / 4 件', 'x'],
      ['Enter', '1 / 4 件', 'title'],
      ['Shift+Enter', '4 / 4 件', 'x'],
      ['F3', '1 / 4 件', 'title'],
      ['F3', '2 / 4 件', 'x1'],
      ['Shift+F3', '1 / 4 件', 'title'],
      ['#findNextBtn', '2 / 4 件', 'x1'],
      ['#findPreviousBtn', '1 / 4 件', 'title'],
      ['#findPreviousBtn', '4 / 4 件', 'x'],
    ];
    for (const [action, count, current] of steps) {
      if (action?.startsWith('#')) await page.click(action);
      else if (action) await page.keyboard.press(action);
      const state = await findState(page);
      const shown = state.title[2] ? 'title' : await currentWithNext(page);
      assert.deepEqual([state.count, shown, state.focused], [count, current, 'findInput'], `after ${action}`);
    }
  });
});

test('from the title a search starts in the title; a selection is taken as the query', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await prepareNote(page, { title: 'ab ab', body: '<p>ab</p>' });
    await page.focus(`#titleInput-${id}`);
    await page.evaluate((id) => document.getElementById(`titleInput-${id}`).setSelectionRange(3, 5), id);
    await openFind(page);
    assert.equal(await page.inputValue('#findInput'), 'ab');
    assert.equal((await findState(page)).count, '2 / 3 件');
  });
});

test('Escape closes the bar, takes the highlights away and selects the current match', async () => {
  await suite.withEditor({}, async (page) => {
    const places = [
      // what, title, body, query, presses of Enter, focus after, selected
      ['in the body', 't', '<p>one <i>two</i> two</p>', 'two', 1, 'body', 'two'],
      ['in the title, after wrapping', 'two', '<p>two</p>', 'two', 1, 'title', 'two'],
      ['nothing found', 't', '<p>one</p>', 'zzz', 0, 'body', ''],
    ];
    for (const [what, title, body, query, presses, focus, selected] of places) {
      const id = await prepareNote(page, { title, body });
      await openFind(page, query);
      for (let i = 0; i < presses; i++) await page.keyboard.press('Enter');
      await page.keyboard.press('Escape');
      const got = await page.evaluate((id) => {
        const title = document.getElementById(`titleInput-${id}`);
        const inTitle = document.activeElement === title;
        const range = getSelection().rangeCount ? getSelection().getRangeAt(0) : null;
        return {
          open: !document.getElementById('findBar').hidden,
          painted: CSS.highlights.size,
          focus: inTitle ? 'title' : document.activeElement.classList.contains('content-editable') ? 'body' : document.activeElement.id,
          selected: inTitle ? title.value.slice(title.selectionStart, title.selectionEnd) : getSelection().toString(),
          // Which "two" is selected: the text after it.
          after: range && !inTitle ? range.endContainer.data?.slice(range.endOffset) : null,
          marks: title.className,
        };
      }, id);
      assert.deepEqual([got.open, got.painted, got.focus, got.selected, got.marks], [false, 0, focus, selected, 'title-input'], what);
      if (what === 'in the body') assert.equal(got.after, '', 'the second "two", after Enter');
    }
  });
});

test('Enter while an input method composes confirms it; the search runs on what was confirmed', async () => {
  await suite.withEditor({}, async (page) => {
    await prepareNote(page, { body: '<p>検索と検索</p>' });
    await openFind(page, '検');
    assert.equal((await findState(page)).count, '1 / 2 件');
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.imeSetComposition', { text: 'さ', selectionStart: 1, selectionEnd: 1 });
    await cdp.send('Input.imeSetComposition', { text: 'さく', selectionStart: 2, selectionEnd: 2 });
    assert.deepEqual([await page.inputValue('#findInput'), (await findState(page)).count], ['検さく', '1 / 2 件'],
      'nothing searched while composing');
    // The IME's Enter: a key event the composition owns.
    for (const type of ['rawKeyDown', 'keyUp']) {
      await cdp.send('Input.dispatchKeyEvent', { type, key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 229, nativeVirtualKeyCode: 229 });
    }
    assert.equal((await findState(page)).count, '1 / 2 件', 'Enter during composition moved nothing');
    await cdp.send('Input.insertText', { text: '索' });
    assert.deepEqual([await page.inputValue('#findInput'), (await findState(page)).count], ['検索', '1 / 2 件']);
    await page.keyboard.press('Enter');
    assert.equal((await findState(page)).count, '2 / 2 件', 'after composition Enter moves on');
  });
});

// Counts the page's walks over text. The page takes Document's own members
// as it loads, so the count is set up before its scripts run.
function countTreeWalkers() {
  window.__reads = 0;
  const create = Document.prototype.createTreeWalker;
  Document.prototype.createTreeWalker = function createCounted(...args) {
    window.__reads += 1;
    return create.apply(this, args);
  };
}

test("the body's text is read once per search and read again only after the body changed", async () => {
  await suite.withEditor({ initScript: countTreeWalkers }, async (page) => {
    await prepareNote(page, { body: '<p>abc abd</p>' });
    await page.evaluate(() => (window.__reads = 0));
    await openFind(page, 'abc');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('d');
    assert.deepEqual([(await findState(page)).count, await page.evaluate(() => window.__reads)], ['1 / 1 件', 1]);
    // The body changes; the very next key must see it.
    await page.evaluate(() => window.app.editorManager.getActiveEditor().firstChild.append(' abd'));
    await page.keyboard.press('Backspace');
    await page.keyboard.type('d');
    assert.deepEqual([(await findState(page)).count, await page.evaluate(() => window.__reads)], ['1 / 2 件', 2]);
  });
});

test('edits to the note and a tab switch while the bar is open are searched again', async () => {
  await suite.withEditor({}, async (page) => {
    const first = await prepareNote(page, { title: '', body: '<p>cat</p>', caretAfter: 'cat' });
    await openFind(page, 'cat');
    assert.equal((await findState(page)).count, '1 / 1 件');
    await page.focus(`#contentEditable-${first}`);
    await page.keyboard.type(' cat');
    await page.waitForFunction(() => document.getElementById('findCount').textContent.endsWith('/ 2 件'));
    await page.focus(`#titleInput-${first}`);
    await page.keyboard.type('cat');
    await page.waitForFunction(() => document.getElementById('findCount').textContent.endsWith('/ 3 件'));
    assert.deepEqual((await findState(page)).title, ['cat', true, false]);

    await page.evaluate(() => {
      const id = window.app.editorManager.createNewTab();
      window.app.editorManager.setTabData(id, { title: '', content: '<p>no match here</p>' });
    });
    await page.waitForFunction(() => document.getElementById('findCount').textContent === '見つかりません');
    assert.deepEqual((await findState(page)).all, []);
    assert.equal(await page.evaluate((id) => document.getElementById(`titleInput-${id}`).className, first), 'title-input',
      'the other tab keeps no mark');
    await page.keyboard.press('Control+Tab');
    await page.waitForFunction(() => document.getElementById('findCount').textContent.endsWith('/ 3 件'));
  });
});

test('in a long note only the matches near the screen are painted, and scrolling paints the others', async () => {
  await suite.withEditor({}, async (page) => {
    const paragraphs = Array.from({ length: 6000 }, (_, i) => `<p>line ${i} x</p>`).join('');
    await prepareNote(page, { body: paragraphs });
    await openFind(page, 'x');
    const painted = () => page.evaluate(() => [...CSS.highlights.get('larkspen-find')].map((r) => r.startContainer.data));
    const first = await painted();
    assert.equal((await findState(page)).count, '1 / 6000 件');
    assert.ok(first.length > 0 && first.length < 500, `${first.length} painted`);
    assert.ok(first.includes('line 0 x'));
    await page.evaluate(() => {
      const scroller = document.querySelector('.editor');
      scroller.scrollTop = scroller.scrollHeight;
    });
    await page.waitForFunction(() => [...CSS.highlights.get('larkspen-find')].some((r) => r.startContainer.data === 'line 5999 x'));
    await page.keyboard.press('Shift+Enter');
    assert.deepEqual([(await findState(page)).count, await currentWithNext(page)], ['6000 / 6000 件', 'x']);
  });
});

const ENGINES = [
  // what, script run before the page's own
  ['custom highlights', undefined],
  ['boxes over the text, where the engine has no custom highlights', () => delete window.Highlight],
];

test('nothing of a search reaches the body, the tab cache or a saved note', async () => {
  const note = JSON.stringify({ title: 'a cat', content: '<p>one <b>cat</b>, two cats</p>' });
  for (const [what, initScript] of ENGINES) {
    await suite.withEditor({ host: { files: { '/n/cat.lkp': note } }, initScript }, async (page) => {
      const id = await loadFile(page, '/n/cat.lkp');
      await openFind(page, 'cat');
      await page.keyboard.press('Enter');
      const boxes = await page.evaluate(() => [...document.querySelectorAll('.find-mark')].map((el) => el.closest('.content-editable')));
      if (initScript) assert.deepEqual(boxes, [null, null, null], `${what}: two matches and the current one, outside the body`);
      else assert.deepEqual([boxes.length, (await findState(page)).all.length], [0, 2], what);
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
      const saved = await page.evaluate((id) => ({
        written: JSON.parse(window.__fakeHost.files['/n/cat.lkp']),
        cached: window.app.tabCache.get(id),
        body: document.getElementById(`contentEditable-${id}`).innerHTML,
      }), id);
      assert.deepEqual([saved.written.title, saved.written.content], ['a cat', '<p>one <b>cat</b>, two cats</p>'], what);
      assert.deepEqual([saved.cached.title, saved.cached.content], ['a cat', '<p>one <b>cat</b>, two cats</p>'], what);
      assert.equal(saved.body, '<p>one <b>cat</b>, two cats</p>', what);
      await page.keyboard.press('Escape');
      assert.equal(await page.locator('.find-mark, .find-overlay').count(), 0, `${what}: nothing left after closing`);
    });
  }
});
