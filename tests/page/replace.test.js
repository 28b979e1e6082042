// Replacing found text: the formatting around and inside a match is kept as
// far as it can be, the replacement is only ever text, replace-all is one
// step for Ctrl+Z, and a replacement counts as a change of the tab (cache,
// unsaved marker, auto-save).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite, prepareNote } from '../support/page-suite.js';
import { currentWithNext, findState, openFind } from '../support/find-bar.js';

const suite = pageSuite();

async function replaceWith(page, replacement) {
  await page.fill('#replaceInput', replacement);
}

const ONE = [
  // what, body, query, replacement, body afterwards
  ['inside one formatted run', '<p>x<b>foo</b>y</p>', 'foo', 'bar', '<p>x<b>bar</b>y</p>'],
  ["across two runs: the first character's formatting", '<p><i>ab</i><b>cd</b></p>', 'bc', 'Z', '<p><i>aZ</i><b>d</b></p>'],
  ['a run the match used up goes', '<p>a<b>b</b>c</p>', 'ab', 'Q', '<p>Qc</p>'],
  ['formatting around the match stays', '<p><b>a<i>bc</i>d</b></p>', 'abcd', 'z', '<p><b>z</b></p>'],
  ['formatting inside the match after its start goes', '<p><b>ab</b>cd</p>', 'bc', 'XY', '<p><b>aXY</b>d</p>'],
  ['an emptied paragraph stays a line', '<p><u>abc</u></p><p>d</p>', 'abc', '', '<p><br></p><p>d</p>'],
  ['an emptied list item stays an item', '<ul><li>one</li><li>two</li></ul>', 'one', '', '<ul><li><br></li><li>two</li></ul>'],
  ['Japanese across formatting', '<p>東京<b>都</b>へ</p>', '京都', '阪府', '<p>東阪府へ</p>'],
  ['emoji across formatting', '<p>a👍🏽<i>b</i></p>', '👍🏽b', '🎉', '<p>a🎉</p>'],
  ['markup in the replacement is text', '<p>x</p>', 'x', '<img src=x onerror="window.__ran=1">', '<p>&lt;img src=x onerror="window.__ran=1"&gt;</p>'],
];

test('置換 replaces the current match and keeps the formatting it can', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [what, body, query, replacement, expected] of ONE) {
      await prepareNote(page, { body });
      await openFind(page, query, { replace: true });
      await replaceWith(page, replacement);
      await page.click('#replaceOneBtn');
      const state = await findState(page);
      assert.equal(state.body, expected, what);
      assert.equal(state.count, replacement.includes(query) ? '1 / 1 件' : '見つかりません', what);
      await page.keyboard.press('Escape');
    }
    assert.equal(await page.evaluate(() => window.__ran), undefined);
  });
});

test('置換 moves on to the next match, in the title and the body, and Enter in the replacement field does the same', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await prepareNote(page, { title: 'a0', body: '<p>a1 a2</p>', caretAfter: 'a1' });
    await openFind(page, 'a', { replace: true });
    await replaceWith(page, 'b');
    const steps = [
      // how, body, title, count, current
      ['#replaceOneBtn', '<p>a1 b2</p>', 'a0', '1 / 2 件', 'title'],
      ['Enter', '<p>a1 b2</p>', 'b0', '1 / 1 件', 'a1'],
      ['#replaceOneBtn', '<p>b1 b2</p>', 'b0', '見つかりません', null],
    ];
    for (const [how, body, title, count, current] of steps) {
      if (how.startsWith('#')) await page.click(how);
      else await page.keyboard.press(how);
      const state = await findState(page);
      const shown = state.title[2] ? 'title' : await currentWithNext(page);
      assert.deepEqual([state.body, state.title[0], state.count, shown], [body, title, count, current], how);
      assert.equal(state.focused, 'replaceInput', how);
    }
    assert.equal(await page.textContent(`.tab-item[data-tab-id="${id}"] .tab-title`), 'b0', 'the header follows the title');
  });
});

const ALL = [
  // what, body, query, match case?, replacement, body afterwards, replaced, matches painted afterwards
  ['every case', '<p>cat Cat <b>c</b>at</p><p>CAT</p>', 'cat', false, 'dog', '<p>dog dog <b>dog</b></p><p>dog</p>', 4, []],
  ['one case', '<p>cat Cat <b>c</b>at</p><p>CAT</p>', 'cat', true, 'dog', '<p>dog Cat <b>dog</b></p><p>CAT</p>', 2, []],
  ['a replacement that holds the query', '<p>a<i>a</i>Xa</p>', 'a', false, 'aa', '<p>aa<i>aa</i>Xaa</p>', 3, ['a', 'a', 'a', 'a', 'a', 'a']],
  ['a replacement found in another case', '<p>cat <i>cat</i></p>', 'cat', false, 'CAT', '<p>CAT <i>CAT</i></p>', 2, ['CAT', 'CAT']],
  ['removing every match', '<p>x-x</p><p>x</p>', 'x', false, '', '<p>-</p><p><br></p>', 3, []],
];

test('すべて置換 replaces every match, and one Ctrl+Z takes it all back', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [what, body, query, matchCase, replacement, expected, replaced, painted] of ALL) {
      await prepareNote(page, { body });
      await openFind(page, query, { replace: true });
      if ((await page.getAttribute('#findCaseBtn', 'aria-pressed') === 'true') !== matchCase) await page.click('#findCaseBtn');
      await replaceWith(page, replacement);
      await page.click('#replaceAllBtn');
      const state = await findState(page);
      assert.deepEqual([state.body, state.count], [expected, `${replaced} 件を置換しました`], what);
      // The search that follows is painted with the frame that shows the change.
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      assert.deepEqual((await findState(page)).all, painted, `${what}: what is left to find is painted`);
      await page.keyboard.press('Control+z');
      assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), body, `${what}: undone in one step`);
      await page.keyboard.press('Control+y');
      assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), expected, `${what}: redone`);
      await page.keyboard.press('Escape');
    }
  });
});

test('すべて置換 reaches the title too, as a step of its own', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await prepareNote(page, { title: 'cat cat', body: '<p>cat</p>' });
    await openFind(page, 'cat', { replace: true });
    await replaceWith(page, 'dog');
    await page.click('#replaceAllBtn');
    assert.deepEqual((await findState(page)).title[0], 'dog dog');
    assert.equal(await page.textContent(`.tab-item[data-tab-id="${id}"] .tab-title`), 'dog dog');
    await page.keyboard.press('Escape');
    await page.focus(`#titleInput-${id}`);
    await page.keyboard.press('Control+z');
    const state = await findState(page);
    assert.deepEqual([state.title[0], state.body], ['cat cat', '<p>dog</p>']);
  });
});

test('a replacement is a change of the tab: cached, marked unsaved and auto-saved', async () => {
  const note = JSON.stringify({ title: 'pets', content: '<p>a cat and a <b>cat</b></p>' });
  await suite.withEditor({ host: { files: { '/n/pets.lkp': note } } }, async (page) => {
    const id = await loadFile(page, '/n/pets.lkp');
    await openFind(page, 'cat', { replace: true });
    await replaceWith(page, 'dog');
    await page.click('#replaceAllBtn');
    const changed = await page.evaluate((id) => ({
      cached: window.app.tabCache.get(id).content,
      unsaved: document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'),
    }), id);
    assert.deepEqual(changed, { cached: '<p>a dog and a <b>dog</b></p>', unsaved: true });
    await page.waitForFunction(() => window.__fakeHost.files['/n/pets.lkp'].includes('dog'));
    assert.equal(JSON.parse(await page.evaluate(() => window.__fakeHost.files['/n/pets.lkp'])).content, '<p>a dog and a <b>dog</b></p>');
    await page.waitForFunction((id) => !document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'), id);
  });
});

test('a replacement after the body changed under the search replaces what the body holds now', async () => {
  await suite.withEditor({}, async (page) => {
    await prepareNote(page, { body: '<p>x y</p>' });
    await openFind(page, 'x', { replace: true });
    await replaceWith(page, 'Q');
    // Text arrives before the match, and the click comes before the bar has searched again.
    await page.evaluate(() => window.app.editorManager.getActiveEditor().firstChild.prepend('zz '));
    await page.click('#replaceOneBtn');
    assert.equal((await findState(page)).body, '<p>zz Q y</p>');
  });
});

const INDEX_AFTER = [
  // what, body, query, replacement
  ['within nodes and across a bold run', '<p>a<b>b</b>c ab</p><p>xab</p>', 'ab', 'Q'],
  ['runs emptied in the middle and at the end of a match', '<p><i>ab</i><b>cd</b>ef</p>', 'bcde', ''],
  ['whole paragraphs emptied', '<p>aa</p><p><u>aa</u></p><p>b</p>', 'aa', ''],
  ['matches back to back across runs', '<p>ab<b>ab</b>ab</p>', 'ba', 'longer text'],
  ['a no-break space in the replacement', '<p>x y <i>x</i> y</p>', 'x y', 'z\u00a0w'],
];

test('after a replacement the index reads as the body does, without reading the body again', async () => {
  await suite.withEditor({}, async (page) => {
    for (const [what, body, query, replacement] of INDEX_AFTER) {
      await prepareNote(page, { body });
      const got = await page.evaluate(async ({ query, replacement }) => {
        const { TextIndex, normaliseSpaces } = await import(new URL('./js/textSearch.js', location.href));
        const { replaceAllText } = await import(new URL('./js/textReplace.js', location.href));
        const root = window.app.editorManager.getActiveEditor();
        const index = new TextIndex(root);
        replaceAllText(index, index.find(query), replacement);
        const fresh = new TextIndex(root);
        // Blocks left empty may leave two line gaps where a fresh read has one.
        const lines = (text) => text.replace(/\n+/g, '\n').replace(/^\n|\n$/g, '');
        return {
          text: [lines(index.text), lines(fresh.text)],
          sameNodes: index.nodes.length === fresh.nodes.length && index.nodes.every((node, i) => node === fresh.nodes[i]),
          startsRead: index.nodes.every((node, k) => index.text.substr(index.starts[k], node.length) === normaliseSpaces(node.data)),
          found: index.find(replacement.slice(0, 1) || 'b').starts.length === fresh.find(replacement.slice(0, 1) || 'b').starts.length,
        };
      }, { query, replacement });
      assert.equal(got.text[0], got.text[1], what);
      assert.deepEqual([got.sameNodes, got.startsRead, got.found], [true, true, true], what);
    }
  });
});
