// Spelling from the toolbar's menu: off by default with every body's
// spellcheck held "false"; turned on, held "true" in every body, old and
// new; the choice of languages among the host's dictionaries; all of it
// kept in page storage and given to the host at the next start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { editorReady, pageSuite } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const suite = pageSuite();
const STORAGE_KEY = 'Larkspen-spelling-v1';

const bodiesSpellcheck = (page) => page.$$eval('.content-editable', (bodies) => bodies.map((b) => b.getAttribute('spellcheck')));

// What the menu shows: [label, checked] per item, the focused item's label.
const menuState = (page) => page.evaluate(() => {
  const menu = document.getElementById('spellingMenu');
  return {
    open: !menu.hidden,
    expanded: document.getElementById('spellingBtn').getAttribute('aria-expanded'),
    items: [...menu.children].map((el) => [el.textContent, el.getAttribute('aria-checked')]),
    focused: menu.contains(document.activeElement) ? document.activeElement.textContent : null,
  };
});

// A script or an extension switching the attribute: held to the user's choice.
const flipAttribute = (page, value) => page.evaluate(async (value) => {
  const body = window.app.editorManager.getActiveEditor();
  body.setAttribute('spellcheck', value);
  await new Promise((r) => setTimeout(r, 0));
  return body.getAttribute('spellcheck');
}, value);

const hostCalls = (page, name) => page.evaluate((name) => window.__fakeHost.calls.filter((c) => c.name === name).map((c) => c.args), name);

async function openMenu(page) {
  await page.click('#spellingBtn');
  await page.waitForFunction(() => document.getElementById('spellingMenu').contains(document.activeElement));
}

test('spelling is off until the menu turns it on; then every body, old and new, is held to spellcheck "true", and off again to "false"', async () => {
  await suite.withEditor({}, async (page) => {
    assert.deepEqual(await bodiesSpellcheck(page), ['false']);
    assert.equal(await flipAttribute(page, 'true'), 'false', 'off: held to false');

    await openMenu(page);
    // A browser checks in its own languages: the menu has only the switch.
    assert.deepEqual(await menuState(page), { open: true, expanded: 'true', items: [['スペルチェックを使う', 'false']], focused: 'スペルチェックを使う' });
    await page.keyboard.press('Enter');
    assert.deepEqual((await menuState(page)).items, [['スペルチェックを使う', 'true']]);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    assert.deepEqual([(await menuState(page)).open, (await menuState(page)).expanded], [false, 'false']);
    assert.equal(await page.$eval('#spellingBtn', (b) => b.classList.contains('spelling-on')), true);

    await page.keyboard.press('Control+t');
    await page.waitForFunction(() => document.querySelectorAll('.content-editable').length === 2);
    assert.deepEqual(await bodiesSpellcheck(page), ['true', 'true']);
    assert.equal(await flipAttribute(page, 'false'), 'true', 'on: held to true');
    assert.deepEqual(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY)), { enabled: true, languages: null });

    await openMenu(page);
    await page.keyboard.press(' ');
    await page.keyboard.press('Escape');
    assert.deepEqual(await bodiesSpellcheck(page), ['false', 'false']);
    assert.equal(await flipAttribute(page, 'true'), 'false');
  });
});

test('a click outside the menu closes it and leaves the focus where the click put it', async () => {
  await suite.withEditor({}, async (page) => {
    await openMenu(page);
    await page.click('.title-input');
    assert.deepEqual([(await menuState(page)).open, await page.evaluate(() => document.activeElement.className)], [false, 'title-input']);
  });
});

const DICTIONARIES = { value: { dictionaries: ['de_DE', 'en_US'], defaults: ['en_US'] } };

test('in the desktop host the menu offers the installed dictionaries, the defaults checked, and sends what the user picks', async () => {
  const host = { commands: { spelling_dictionaries: DICTIONARIES, set_spelling: { value: { enabled: true, languages: ['en_US'] } } } };
  await suite.withEditor({ host }, async (page) => {
    assert.deepEqual(await hostCalls(page, 'set_spelling'), [], 'off: the host is asked nothing at start');
    await openMenu(page);
    assert.deepEqual((await menuState(page)).items, [
      ['スペルチェックを使う', 'false'],
      ['確認する言語', null],
      ['ドイツ語 (ドイツ) (de_DE)', 'false'],
      ['アメリカ英語 (en_US)', 'true'],
    ]);
    await page.keyboard.press('Enter');
    assert.deepEqual(await hostCalls(page, 'set_spelling'), [{ enabled: true, languages: [] }], 'no choice yet: the host\'s defaults');
    // Down past the heading to German, which joins English.
    await page.keyboard.press('ArrowDown');
    assert.equal((await menuState(page)).focused, 'ドイツ語 (ドイツ) (de_DE)');
    await page.keyboard.press('Enter');
    assert.deepEqual((await hostCalls(page, 'set_spelling')).at(-1), { enabled: true, languages: ['en_US', 'de_DE'] });
    // English off; then German, the last one, stays.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.deepEqual((await menuState(page)).items.slice(2), [['ドイツ語 (ドイツ) (de_DE)', 'true'], ['アメリカ英語 (en_US)', 'false']]);
    assert.deepEqual((await hostCalls(page, 'set_spelling')).at(-1), { enabled: true, languages: ['de_DE'] });
    assert.deepEqual(JSON.parse(await page.evaluate((key) => localStorage.getItem(key), STORAGE_KEY)), { enabled: true, languages: ['de_DE'] });
    await page.keyboard.press('ArrowDown');
    assert.equal((await menuState(page)).focused, 'アメリカ英語 (en_US)');
    await page.keyboard.press('ArrowDown');
    assert.equal((await menuState(page)).focused, 'スペルチェックを使う', 'the keys go round');
  });
});

test('the host says when there is no dictionary', async () => {
  const host = { commands: { spelling_dictionaries: { value: { dictionaries: [], defaults: [] } } } };
  await suite.withEditor({ host }, async (page) => {
    await openMenu(page);
    assert.deepEqual((await menuState(page)).items.slice(1), [['確認する言語', null], ['使える辞書がありません', null]]);
  });
});

test('the choice kept in page storage is given to the host and the bodies at the next start', async () => {
  const cases = [
    ['on, in German', { enabled: true, languages: ['de_DE'] }, ['true'], [{ enabled: true, languages: ['de_DE'] }]],
    ['off', { enabled: false, languages: ['de_DE'] }, ['false'], []],
    ['damaged', '{"enabled": tru', ['false'], []],
  ];
  for (const [what, stored, bodies, calls] of cases) {
    const storage = { [STORAGE_KEY]: typeof stored === 'string' ? stored : JSON.stringify(stored) };
    const host = { commands: { set_spelling: { value: { enabled: true, languages: ['de_DE'] } } } };
    const { page, context } = await openEditor(suite.browser, suite.origin, { host, storage });
    try {
      await editorReady(page);
      assert.deepEqual(await bodiesSpellcheck(page), bodies, what);
      assert.deepEqual(await hostCalls(page, 'set_spelling'), calls, what);
    } finally {
      await context.close();
    }
  }
});
