// The bin of closed tabs: a closed tab goes to the host's bin and comes back
// as it was with Ctrl+Shift+T, newest first, or from the list under the +
// button; a tab tied to a file comes back tied only while the file holds
// what it was tied to.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { loadFile, pageSuite, prepareNote, settle } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';
import { readTabs } from '../support/tabs.js';
import { repoRoot } from '../../support/program.js';
import { expectNothingFor } from '../../support/timing.js';

const suite = pageSuite();
const axeSource = readFileSync(join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');

const NOTE = '{"title":"A","content":"<p>a</p>"}';
const EMPTY = '閉じたタブはありません';

async function withEditor(host, fn) {
  const editor = await openEditor(suite.browser, suite.origin, { host: { files: { '/n/a.lkp': NOTE }, ...host } });
  try {
    const { page } = editor;
    await page.waitForFunction(() => performance.getEntriesByName('larkspen:ready').length > 0
      && document.activeElement?.classList.contains('content-editable'));
    await fn(page);
  } finally {
    await editor.context.close();
  }
}

// A new tab holding unsaved work, the caret after `caretAfter`.
async function unsavedTab(page, { title, body, caretAfter }) {
  await page.keyboard.press('Control+t');
  return prepareNote(page, { title, body, caretAfter, saved: false });
}

const bin = (page) => page.evaluate(() => window.__fakeHost.closedTabs.map(({ title, unsaved, path }) => ({ title, unsaved, path })));
const callNames = (page, names) =>
  page.evaluate((names) => window.__fakeHost.calls.map((c) => c.name).filter((n) => names.includes(n)), names);
const tabCount = (page) => page.evaluate(() => document.querySelectorAll('.tab-item').length);
const waitForTabs = (page, count) =>
  page.waitForFunction((count) => document.querySelectorAll('.tab-item').length === count, count);
const waitForBin = (page, count) =>
  page.waitForFunction((count) => window.__fakeHost.closedTabs.length === count, count);
// Serious and critical findings, less the footer and tab-label colours the
// light look keeps below the mark (the accessibility tests hold those).
async function seriousViolations(page) {
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] }))
    .violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => ({ rule: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) })));
  const kept = /^(#charCounter-|#lastEdited-|#tabTitle-)/;
  return found.map((v) => ({ ...v, nodes: v.nodes.filter((n) => !kept.test(n)) })).filter((v) => v.nodes.length > 0);
}
const activeTab = async (page) => (await readTabs(page)).find((tab) => tab.active);

test('an unsaved tab closed with OK comes back as it was: title, formatting, caret, unsaved', async () => {
  await withEditor({}, async (page) => {
    // At start the page looks at the bin once: the host then lets go of what is over a week old.
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'closed_tabs').map((c) => c.args)),
      [{ action: 'list' }]);
    await unsavedTab(page, { title: '買い物', body: '<p>a<b>bc</b>d</p><ul><li>卵</li></ul>', caretAfter: 'b' });
    await page.keyboard.press('Control+w');
    await waitForTabs(page, 1);
    assert.deepEqual(await bin(page), [{ title: '買い物', unsaved: true, path: undefined }]);
    // The bin had it before the tab went, and its draft went after.
    assert.equal((await callNames(page, ['bin_tab', 'discard_draft']))[0], 'bin_tab');

    await page.keyboard.press('Control+Shift+t');
    await waitForTabs(page, 2);
    await waitForBin(page, 0);
    const back = await activeTab(page);
    assert.equal(back.title, '買い物');
    assert.equal(back.body, '<p>a<b>bc</b>d</p><ul><li>卵</li></ul>');
    assert.equal(back.unsaved, true);
    assert.equal(back.path, null);
    // Its draft was written before its entry left the bin.
    const order = await callNames(page, ['store_draft', 'closed_tabs']);
    assert.ok(order.indexOf('store_draft') < order.lastIndexOf('closed_tabs'), order.join());
    await page.keyboard.type('X');
    assert.equal((await activeTab(page)).body, '<p>a<b>bXc</b>d</p><ul><li>卵</li></ul>');
  });
});

test('Ctrl+Shift+T brings tabs back newest first, the last cleared tab too, and says when the bin is empty', async () => {
  await withEditor({}, async (page) => {
    for (const title of ['一', '二']) {
      await unsavedTab(page, { title, body: `<p>${title}</p>` });
      await page.keyboard.press('Control+w');
    }
    await waitForTabs(page, 1);
    // The last tab is emptied in place of being closed: its work goes to the bin all the same.
    await prepareNote(page, { title: '三', body: '<p>三</p>', saved: false });
    await page.keyboard.press('Control+w');
    await page.waitForFunction(() => window.app.editorManager.getTabData(window.app.currentTabId).title === '');
    // An empty tab has nothing to bring back.
    await page.keyboard.press('Control+w');
    await waitForBin(page, 3);

    for (const [count, title] of [[2, '三'], [3, '二'], [4, '一']]) {
      await page.keyboard.press('Control+Shift+t');
      await waitForTabs(page, count);
      assert.equal((await activeTab(page)).title, title);
    }
    await waitForBin(page, 0);
    await page.keyboard.press('Control+Shift+t');
    await page.waitForFunction((text) => document.getElementById('autoSaveIndicator').textContent === text, EMPTY);
    assert.equal(await tabCount(page), 4);
  });
});

test('an unsaved tab the bin cannot take stays open; a saved one closes all the same', async () => {
  await withEditor({ commands: { bin_tab: { error: 'No space left on device (os error 28)' } } }, async (page) => {
    await loadFile(page, '/n/a.lkp');
    await unsavedTab(page, { title: '残す', body: '<p>x</p>' });
    await page.keyboard.press('Control+w');
    await page.waitForFunction(() => document.getElementById('autoSaveIndicator').textContent.includes('保管できない'));
    assert.equal(await tabCount(page), 3);
    assert.equal((await activeTab(page)).title, '残す');
    await page.click('.tab-item:nth-child(2) .tab-title');
    await page.keyboard.press('Control+w');
    await waitForTabs(page, 2);
  });
});

test('a tied tab comes back tied while its file is unchanged, and switches to a tab already showing it', async () => {
  await withEditor({}, async (page) => {
    await loadFile(page, '/n/a.lkp');
    await page.keyboard.press('Control+w');
    await waitForBin(page, 1);
    assert.deepEqual(await bin(page), [{ title: 'A', unsaved: false, path: '/n/a.lkp' }]);
    await page.keyboard.press('Control+Shift+t');
    await waitForTabs(page, 2);
    await waitForBin(page, 0);
    const back = await activeTab(page);
    assert.deepEqual([back.title, back.body, back.path, back.unsaved], ['A', '<p>a</p>', '/n/a.lkp', false]);

    // Closed and opened again: bringing the closed one back finds it open.
    await page.keyboard.press('Control+w');
    await waitForBin(page, 1);
    const again = await loadFile(page, '/n/a.lkp');
    await page.click('.tab-item:nth-child(1) .tab-title');
    await page.keyboard.press('Control+Shift+t');
    await waitForBin(page, 0);
    await page.waitForFunction((id) => window.app.currentTabId === id, again);
    assert.equal(await tabCount(page), 2);
  });
});

test('a tab whose file changed or went since comes back tied to nothing, and nothing writes the file', async () => {
  for (const [state, words] of [['changed', '他で変更'], ['gone', '見つからない']]) {
    await withEditor({ fileStates: { '/n/a.lkp': state } }, async (page) => {
      await loadFile(page, '/n/a.lkp');
      await page.keyboard.press('Control+w');
      await waitForBin(page, 1);
      await page.keyboard.press('Control+Shift+t');
      await waitForTabs(page, 2);
      await page.waitForFunction((w) => document.getElementById('autoSaveIndicator').textContent.includes(w), words);
      const back = await activeTab(page);
      assert.deepEqual([back.title, back.body, back.path, back.unsaved], ['A', '<p>a</p>', null, true], state);
      await page.keyboard.type('more');
      await expectNothingFor(2500, 'a save of the file', () =>
        page.evaluate(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite')));
    });
  }
});

test('the list under the + button shows the bin by title and time and brings back the one chosen', async () => {
  await withEditor({}, async (page) => {
    await page.keyboard.press('Control+Shift+l');
    await page.waitForSelector('#closedTabsMenu');
    assert.equal(await page.textContent('#closedTabsMenu'), EMPTY);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('closedTabsMenu')
      && document.activeElement?.classList.contains('content-editable'));

    for (const title of ['古い', '']) {
      await unsavedTab(page, { title, body: `<p>${title || '題なし'}</p>` });
      await page.keyboard.press('Control+w');
    }
    await waitForBin(page, 2);
    await page.click('#newTabBtn', { button: 'right' });
    await page.waitForFunction(() => document.activeElement?.classList.contains('closed-tabs-item'));
    const items = await page.$$eval('.closed-tabs-item', (els) => els.map((el) => [...el.children].map((c) => c.textContent)));
    assert.deepEqual(items.map(([title, marker]) => [title, marker]), [['無題', '未保存'], ['古い', '未保存']]);
    assert.ok(items.every(([, , time]) => /\d/.test(time)), 'each with its time');

    await page.evaluate(axeSource);
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      await settle(page);
      assert.deepEqual(await seriousViolations(page), [], colorScheme);
    }

    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForTabs(page, 2);
    await page.waitForFunction(() => !document.getElementById('closedTabsMenu'));
    assert.equal((await activeTab(page)).title, '古い');
    await waitForBin(page, 1);

    await page.keyboard.press('Control+Shift+l');
    await page.click('.closed-tabs-item');
    await waitForTabs(page, 3);
    assert.equal((await activeTab(page)).body, '<p>題なし</p>');
  });
});

test('unsaved work of a tied tab comes back over its unchanged file, or beside the tab already showing it', async () => {
  const entry = {
    id: 'c1', title: 'A', body: '<p>edited</p>', kind: 'note', path: '/n/a.lkp', unsaved: true, file: 'unchanged', time: new Date().toISOString(),
  };
  await withEditor({ closedTabs: [entry] }, async (page) => {
    await page.keyboard.press('Control+Shift+t');
    await waitForTabs(page, 2);
    await waitForBin(page, 0);
    const back = await activeTab(page);
    assert.deepEqual([back.body, back.path, back.unsaved], ['<p>edited</p>', '/n/a.lkp', true]);
    // What it shows came from the bin, not from the user just now: closing
    // it asks, as for work no file holds, and writes nothing to the file.
    await page.keyboard.press('Control+w');
    await waitForTabs(page, 1);
    assert.equal(await page.evaluate(() => window.__fakeHost.questions.length), 1);
    assert.equal((await callNames(page, ['save_file_overwrite'])).length, 0);
    assert.deepEqual(await bin(page), [{ title: 'A', unsaved: true, path: '/n/a.lkp' }]);
  });
  await withEditor({ closedTabs: [entry] }, async (page) => {
    const shown = await loadFile(page, '/n/a.lkp');
    await page.keyboard.press('Control+Shift+t');
    await waitForTabs(page, 3);
    await page.waitForFunction(() => document.getElementById('autoSaveIndicator').textContent.includes('別のタブで開いている'));
    const tabs = await readTabs(page);
    assert.deepEqual(tabs.map((t) => [t.body, t.path, t.unsaved]),
      [['<p><br></p>', null, false], ['<p>a</p>', '/n/a.lkp', false], ['<p>edited</p>', null, true]]);
    assert.notEqual(tabs[2].id, shown);
  });
});
