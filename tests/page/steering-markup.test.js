// Markup that would steer the page rather than hold text: names and ids that
// shadow the page's own lookups, attributes that change how a note is
// edited, content that would cover the page's controls, filters that cost
// the engine seconds a frame. Each goes down every road into a body; the
// page must go on creating, switching, saving and drafting afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { editorReady, pageSuite } from '../support/page-suite.js';
import { MARKUP_ROADS } from '../support/markup-roads.js';

const suite = pageSuite();

const CLOBBERING = [
  ['document methods by name',
    '<p>harmless looking note</p><img name="getElementById" src="data:,"><img name="querySelectorAll" src="data:,">'],
  ['document members by id and name',
    '<p>harmless looking note</p><img id="activeElement" name="body" src="data:,"><form name="createElement"></form><form id="execCommand"></form>'],
  ["window's event target", '<p>harmless looking note</p><a id="addEventListener" name="dispatchEvent" href="#x">a</a>'],
  ["a form's own members", '<form id="f"><input name="attributes"><input name="nodeName"><input id="parentNode"></form><p>harmless looking note</p>'],
  ["ids of the page's own elements", '<p id="tabBar">harmless looking note</p><p id="autoSaveIndicator">b</p><div id="imageInput">c</div>'],
];

// What the page's code reaches through document and window: none of it may
// have been taken by an element.
const SHADOWABLE = ['getElementById', 'querySelector', 'querySelectorAll', 'createElement', 'createRange',
  'execCommand', 'body', 'activeElement', 'addEventListener', 'tabBar', 'autoSaveIndicator', 'imageInput'];

const ROADS = {
  load: async (html) => {
    window.__files = (window.__files ?? 0) + 1;
    const path = `/notes/steer-${window.__files}.lkp`;
    window.__fakeHost.files[path] = JSON.stringify({ title: 's', content: html });
    await window.app.loadFileFromPath(path);
  },
  ...MARKUP_ROADS,
};

// A paste or a drop goes into a tab of its own.
async function deliver(page, road, html) {
  if (road !== 'load') await page.evaluate(() => window.app.editorManager.createNewTab());
  return page.evaluate(async ({ road, html }) => {
    await new Function(`return (${road})`)()(html);
  }, { road: ROADS[road].toString(), html });
}

// What shadows the page's names now, and what of the note's steering
// attributes reached the body.
function leftovers(page) {
  return page.evaluate((names) => {
    const body = window.app.editorManager.getActiveEditor();
    const shadowed = names.filter((name) => Object.getOwnPropertyDescriptor(document, name) !== undefined
      || [window[name]].flat().some((found) => found instanceof Element && found.closest('.content-editable'))
      || window[name] instanceof HTMLCollection);
    if (window.addEventListener !== EventTarget.prototype.addEventListener) shadowed.push('window.addEventListener');
    const attributes = [...body.querySelectorAll('[id], [name], [contenteditable], [tabindex], [accesskey], [autofocus], [popover], [inert]')]
      .map((el) => el.outerHTML.slice(0, 60));
    return { shadowed, attributes, text: body.textContent.includes('harmless looking note') };
  }, SHADOWABLE);
}

// Creates a tab and types in it, until its draft is with the host; goes back
// and saves the hostile tab. Every step goes through the page's own lookups.
async function pageStillWorks(page) {
  const before = await page.evaluate(() => ({ tab: window.app.currentTabId, tabs: document.querySelectorAll('.tab-item').length }));
  await page.keyboard.press('Control+t');
  await page.waitForFunction(({ tab, tabs }) => document.querySelectorAll('.tab-item').length === tabs + 1
    && window.app.currentTabId !== tab && document.activeElement?.id === `contentEditable-${window.app.currentTabId}`, before);
  await page.keyboard.type('still drafted');
  await page.waitForFunction(() => Object.values(window.__fakeHost.drafts).some((d) => d.body.includes('still drafted')),
    null, { timeout: 10000 });
  await page.click(`.tab-item[data-tab-id="${before.tab}"] .tab-title`);
  await page.waitForFunction((id) => window.app.currentTabId === id, before.tab);
  await editorReady(page);
  await page.keyboard.type('!');
  const calls = await page.evaluate(() => window.__fakeHost.calls.length);
  await page.keyboard.press('Control+s');
  await page.waitForFunction((n) => window.__fakeHost.calls.slice(n)
    .some((c) => c.name === 'save_file_overwrite' || c.name === 'show_save_dialog'), calls);
}

for (const road of Object.keys(ROADS)) {
  test(`names and ids in a note shadow nothing of the page, through ${road}`, async () => {
    for (const [what, html] of CLOBBERING) {
      await suite.withEditor({ host: {} }, async (page) => {
        await deliver(page, road, html);
        assert.deepEqual(await leftovers(page), { shadowed: [], attributes: [], text: true }, what);
        await pageStillWorks(page);
      });
    }
  });
}

test('a draft holding clobbering markup is restored without its names, and the page goes on', async () => {
  const oldDrafts = CLOBBERING.map(([, html], i) => ({
    tab: `tab-old-${i}`, title: `d${i}`, body: html, path: null, kind: 'note', lineEnding: null, time: '2026-01-01T00:00:00Z',
  }));
  await suite.withEditor({ host: { oldDrafts } }, async (page) => {
    await page.waitForFunction(() => window.app.drafts.checked);
    assert.ok(await page.evaluate(() => document.querySelectorAll('.tab-item').length) >= oldDrafts.length);
    const shadowed = await page.evaluate((names) => names.filter((n) => Object.getOwnPropertyDescriptor(document, n)), SHADOWABLE);
    assert.deepEqual(shadowed, []);
    assert.equal(await page.evaluate(() => document.querySelectorAll('.content-editable [id], .content-editable [name]').length), 0);
    await pageStillWorks(page);
    // The old drafts go once the restored tabs have drafts of their own.
    await page.waitForFunction(() => window.__fakeHost.oldDrafts.length === 0);
  });
});

test('attributes that change how a note is edited or focused are dropped; its text stays', async () => {
  const content = '<p contenteditable="false"><a href="http://192.0.2.10/">link</a> harmless looking note</p>'
    + '<div tabindex="1" accesskey="s" autofocus popover inert>block</div><p contenteditable="true">x</p>';
  await suite.withEditor({ host: {} }, async (page) => {
    await deliver(page, 'load', content);
    assert.deepEqual(await leftovers(page), { shadowed: [], attributes: [], text: true });
    assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML),
      '<p><a href="http://192.0.2.10/">link</a> harmless looking note</p><div>block</div><p>x</p>');
  });
});

test('SVG filters and filter styles are dropped from notes and pastes; the drawing stays', async () => {
  const turbulence = '<svg width="300" height="300"><filter id="f"><feTurbulence baseFrequency="0.9"/><feGaussianBlur stdDeviation="30"/>'
    + '<feMorphology radius="20"/></filter><rect width="3000" height="3000" filter="url(#f)"/></svg>';
  const styled = '<p style="filter: blur(8px); font-weight: bold">a</p><p style="backdrop-filter: blur(4px)">b</p>';
  for (const road of ['load', 'paste']) {
    await suite.withEditor({ host: {} }, async (page) => {
      await deliver(page, road, turbulence + styled);
      const left = await page.evaluate(() => {
        const body = window.app.editorManager.getActiveEditor();
        return {
          filters: [...body.querySelectorAll('*')].filter((el) => /^(filter|fe)/i.test(el.localName) || el.hasAttribute('filter')
            || /filter/i.test(el.getAttribute('style') ?? '')).map((el) => el.localName),
          rects: body.querySelectorAll('svg rect').length,
          bold: body.querySelector('p[style]')?.getAttribute('style').includes('font-weight') ?? false,
        };
      });
      assert.deepEqual(left, { filters: [], rects: 1, bold: true }, road);
    });
  }
});

// What is drawn at the centre of each control: the control or something in it.
function controlsCovered(page) {
  return page.evaluate(() => {
    const controls = [...document.querySelectorAll('.toolbar button, .tab-item, .find-bar input, .find-bar button')]
      .filter((el) => el.getClientRects().length > 0);
    const title = document.querySelector('.tab-content.active .title-input');
    if (title) controls.push(title);
    return controls.filter((el) => {
      const box = el.getBoundingClientRect();
      const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return !el.contains(top) && !top?.contains(el);
    }).map((el) => el.id || el.className);
  });
}

test("a note's content cannot cover the toolbar, the tabs, the title or the find bar", async () => {
  const covers = '<p>harmless looking note</p>'
    + '<div style="position:fixed;inset:0;z-index:2147483647;background:white">fake dialog</div>'
    + '<div style="position:absolute;top:-400px;left:0;width:100vw;height:400px;z-index:99999;background:white">above</div>'
    + '<div style="position:sticky;top:0;height:2000px;z-index:99999;background:white">sticky</div>';
  await suite.withEditor({ host: {} }, async (page) => {
    await deliver(page, 'load', covers);
    await page.keyboard.press('Control+f');
    await page.waitForFunction(() => document.activeElement?.closest('.find-bar'));
    const counted = await page.evaluate(() => document.querySelectorAll('.toolbar button, .tab-item, .find-bar input').length);
    assert.ok(counted > 3, 'the controls were found');
    assert.deepEqual(await controlsCovered(page), []);
  });
});
