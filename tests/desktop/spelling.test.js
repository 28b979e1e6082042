// Spelling in the real program, with hunspell's English dictionary
// installed: off, nothing is checked and the body's spellcheck stays
// "false"; turned on from the toolbar's menu, a misspelt word's context menu
// offers suggestions, ignoring and learning, its first suggestion replaces
// the word, and Japanese text is never marked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile } from '../../support/program.js';
import { until } from '../../support/timing.js';
import { closeLikeAUser, windowGone, xdotool } from '../../support/xdotool.js';
import { clickPage, typeText, useScreenAndFolder, withProgram } from './session.js';

let x;
useScreenAndFolder('larkspen-spelling-', (display) => {
  x = display;
});

const menus = (app) => app.stderrText().split('\n')
  .map((line) => /^larkspen: context menu: \[(.*)\]$/.exec(line)?.[1])
  .filter((items) => items !== undefined)
  .map((items) => (items === '' ? [] : items.split(' ')));

// Where the word's middle is in the page.
const wordAt = (app, word) => app.session.execute(`const body = window.app.editorManager.getActiveEditor();
  const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const at = t.data.indexOf(arguments[0]);
    if (at < 0) continue;
    const range = document.createRange();
    range.setStart(t, at);
    range.setEnd(t, at + arguments[0].length);
    const r = range.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }
  return null;`, word);

// Right-clicks the word and answers the items of the menu the engine
// showed, then closes it (or, with `choose`, picks the first item by key).
async function menuOf(app, word, { choose = false } = {}) {
  const shown = menus(app).length;
  const point = await wordAt(app, word);
  assert.ok(point, `${word} is in the note`);
  await clickPage(x.display, app, point, '3');
  const items = await until(() => menus(app)[shown] ?? null, { what: `the context menu of ${word}` });
  // The menu holds the keyboard: the keys go to it, not to the window.
  await xdotool(x.display, 'key', ...(choose ? ['Down', 'Return'] : ['Escape']));
  return items;
}

const SPELLING_ITEMS = /^(spelling-guess|no-guesses-found|ignore-spelling|learn-spelling)$/;
const spellingItems = (items) => items.filter((name) => SPELLING_ITEMS.test(name));
const bodyText = (app) => app.session.execute('return window.app.editorManager.getActiveEditor().textContent;');
const bodySpellcheck = (app) => app.session.execute('return window.app.editorManager.getActiveEditor().getAttribute("spellcheck");');

async function switchSpelling(app) {
  const button = await app.session.execute(`const r = document.getElementById('spellingBtn').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];`);
  await clickPage(x.display, app, button);
  await app.session.until("document.getElementById('spellingMenu').contains(document.activeElement)", 'the spelling menu');
  const before = await app.session.execute("return document.activeElement.getAttribute('aria-checked');");
  await xdotool(x.display, 'key', 'Return');
  await app.session.until(`document.activeElement.getAttribute('aria-checked') === '${before === 'true' ? 'false' : 'true'}'`, 'the switch turned');
  const items = await app.session.execute(`return [...document.getElementById('spellingMenu').children]
    .map((el) => [el.textContent, el.getAttribute('aria-checked')]);`);
  await xdotool(x.display, 'key', 'Escape');
  await app.session.until("document.activeElement?.classList.contains('content-editable')", 'the caret back in the note');
  return items;
}

test('off, nothing is checked and the body keeps spellcheck "false"; on, misspelt words get suggestions and the first one replaces the word, Japanese is never marked', async () => {
  await withProgram(x.display, [], async (app) => {
    assert.equal(await bodySpellcheck(app), 'false');
    await typeText(app, 'Ths note ');
    assert.deepEqual(spellingItems(await menuOf(app, 'Ths')), [], 'off: no spelling items');

    const menu = await switchSpelling(app);
    assert.deepEqual(menu, [['スペルチェックを使う', 'true'], ['確認する言語', null], ['アメリカ英語 (en_US)', 'true']]);
    assert.equal(await bodySpellcheck(app), 'true');

    await app.session.execute("document.execCommand('insertText', false, '日本語のメモです。 ');");
    await typeText(app, 'Anothr word ');
    const misspelt = await menuOf(app, 'Anothr');
    const correct = await menuOf(app, 'word');
    const japanese = await menuOf(app, '日本語');
    assert.ok(misspelt.length > correct.length, `more items for a misspelt word: ${misspelt} / ${correct}`);
    assert.ok(misspelt.includes('spelling-guess'), `suggestions: ${misspelt}`);
    assert.ok(misspelt.includes('ignore-spelling') && misspelt.includes('learn-spelling'), `ignore and add: ${misspelt}`);
    assert.deepEqual(spellingItems(correct), []);
    assert.deepEqual(spellingItems(japanese), [], 'Japanese is not marked');

    const before = await bodyText(app);
    await menuOf(app, 'Anothr', { choose: true });
    const after = await app.session.until(`(() => {
      const text = window.app.editorManager.getActiveEditor().textContent;
      return text.includes('Anothr') ? null : text;
    })()`, 'the first suggestion in place');
    const [, replaced] = /日本語のメモです。\s(\S+) word/u.exec(after) ?? [];
    assert.ok(replaced && /^[A-Za-z']+$/.test(replaced), `a word in its place: ${JSON.stringify(after)} (was ${JSON.stringify(before)})`);
    assert.deepEqual(spellingItems(await menuOf(app, replaced)), [], `${replaced} is spelt right`);
    assert.equal(await app.session.execute('return window.app.hasUnsavedChanges(window.app.currentTabId);'), true, 'the replacement is an edit');

    // Off again: the attribute and the engine, as before.
    await switchSpelling(app);
    assert.equal(await bodySpellcheck(app), 'false');
    await typeText(app, 'Agan ');
    assert.deepEqual(spellingItems(await menuOf(app, 'Agan')), [], 'off again: no spelling items');
  }, { captureStderr: true });
});

// A German dictionary of three words, where enchant looks for the user's own.
function germanDictionary(profile) {
  const folder = join(profile.env.XDG_CONFIG_HOME, 'enchant', 'hunspell');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'de_DE.aff'), 'SET UTF-8\nTRY esianrtolcdugmphbyfvkwzESIANRTOLCDUGMPHBYFVKWZ\n');
  writeFileSync(join(folder, 'de_DE.dic'), '3\nHaus\nStraße\nGarten\n');
}

test('a German desktop checks English and German at once; the languages chosen in the menu are checked, and kept for the next start', async () => {
  const profile = freshProfile();
  germanDictionary(profile);
  const options = { captureStderr: true, profile, env: { LANGUAGE: 'de_DE' } };
  try {
    await withProgram(x.display, [], async (app) => {
      const menu = await switchSpelling(app);
      assert.deepEqual(menu.slice(2), [['ドイツ語 (ドイツ) (de_DE)', 'true'], ['アメリカ英語 (en_US)', 'true']], 'both by default');
      await typeText(app, 'Haus garden Hauz ');
      const [german, english, neither] = [await menuOf(app, 'Haus'), await menuOf(app, 'garden'), await menuOf(app, 'Hauz')];
      assert.deepEqual([spellingItems(german), spellingItems(english)], [[], []], 'a word of either language is right');
      assert.ok(neither.includes('spelling-guess') || neither.includes('no-guesses-found'), `a word of neither is marked: ${neither}`);

      // German off: its words are English's to judge.
      const button = await app.session.execute(`const r = document.getElementById('spellingBtn').getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];`);
      await clickPage(x.display, app, button);
      await app.session.until("document.getElementById('spellingMenu').contains(document.activeElement)", 'the spelling menu');
      await xdotool(x.display, 'key', 'Down', 'Return');
      await app.session.until("document.querySelector('[data-language=\"de_DE\"]')?.getAttribute('aria-checked') === 'false'", 'German off');
      await xdotool(x.display, 'key', 'Escape');
      await app.session.until("document.activeElement?.classList.contains('content-editable')", 'the caret back in the note');
      await typeText(app, 'Garten ');
      assert.ok(spellingItems(await menuOf(app, 'Garten')).length > 0, 'German no longer checked');
      // Closed as a user does, the note counted as saved: the next start
      // asks nothing about drafts.
      await app.session.execute('window.app.updateLastSavedSnapshot(window.app.currentTabId);');
      await closeLikeAUser(x.display, app.mainWindow);
      await windowGone(x.display, app.mainWindow);
    }, options);

    await withProgram(x.display, [], async (app) => {
      assert.equal(await bodySpellcheck(app), 'true', 'still on');
      // A word of the German list in plain ASCII: xdotool types other
      // letters by remapping a key, which a busy machine can lose.
      await typeText(app, 'Garten ');
      assert.ok(spellingItems(await menuOf(app, 'Garten')).length > 0, 'English alone, as chosen');
    }, options);
  } finally {
    profile.remove();
  }
});
