// A file is shown by one tab at most: opening it again, by any road and
// under any of its names, switches to that tab, and a Save As onto a file
// another tab shows asks first and leaves one tab on it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';
import { readTabs } from '../support/tabs.js';

const suite = pageSuite();

const NOTE = JSON.stringify({ title: 'A', content: '<p>a</p>' });

const tabIds = async (page) => (await readTabs(page)).map((tab) => tab.id);

const activeId = (page) => page.evaluate(() => window.app.currentTabId);

// The second road opens the same file as the first did (/n/a.lkp, whose
// identity is 7:1); /n/link.lkp is another name of it.
const ROADS = {
  path: (page, path) => page.evaluate((path) => window.app.loadFileFromPath(path), path),
  drop: (page, path) => page.evaluate((path) => window.__fakeHost.emit('file-drop', [path]), path),
  dialog: async (page, path) => {
    await page.evaluate((path) => window.__fakeHost.setAnswer('show_open_dialog', {
      value: { success: true, path, data: { title: 'A', content: '<p>a</p>' }, identity: '7:1' },
    }), path);
    await page.evaluate(() => window.app.editorManager.openFile());
  },
};

const SECOND_OPENS = [
  // first road, second road, the name the second road uses
  ['path', 'path', '/n/a.lkp'],
  ['path', 'drop', '/n/a.lkp'],
  ['path', 'dialog', '/n/a.lkp'],
  ['dialog', 'path', '/n/a.lkp'],
  ['path', 'path', '/n/link.lkp'],
  ['path', 'dialog', '/n/link.lkp'],
];

test('a file open in a tab is opened again by switching to that tab', async () => {
  for (const [first, second, name] of SECOND_OPENS) {
    const what = `${first} then ${second} as ${name}`;
    const host = { files: { '/n/a.lkp': NOTE, '/n/link.lkp': NOTE }, identities: { '/n/a.lkp': '7:1', '/n/link.lkp': '7:1' } };
    await suite.withEditor({ host }, async (page) => {
      await ROADS[first](page, '/n/a.lkp');
      const [blank, opened] = await tabIds(page);
      await page.evaluate((id) => window.app.editorManager.switchTab(id), blank);
      await page.keyboard.type('x');
      await ROADS[second](page, name);
      await page.waitForFunction((id) => window.app.currentTabId === id, opened);
      assert.deepEqual(await tabIds(page), [blank, opened], what);
    });
  }
});

test('typing in the one tab of a file opened twice is what the file holds', async () => {
  const host = { files: { '/n/a.lkp': NOTE } };
  await suite.withEditor({ host }, async (page) => {
    await ROADS.path(page, '/n/a.lkp');
    await ROADS.path(page, '/n/a.lkp');
    await page.keyboard.type(' more');
    await page.waitForFunction(() => JSON.parse(window.__fakeHost.files['/n/a.lkp']).content === '<p>a more</p>');
    assert.equal((await tabIds(page)).length, 2);
  });
});

const SAVE_AS_ONTO_OPEN = [
  // what, the user's answer, tabs left, the file's title afterwards
  ['the user agrees', true, 2, 'B'],
  ['the user declines', false, 3, 'A'],
];

test('Save As onto a file another tab shows asks, then replaces it and closes that tab', async () => {
  for (const [what, agree, tabsLeft, fileTitle] of SAVE_AS_ONTO_OPEN) {
    const host = {
      files: { '/n/a.lkp': NOTE },
      identities: { '/n/a.lkp': '7:1' },
      confirmAnswer: agree,
      commands: { show_save_dialog: { value: { success: false, openInTab: true, path: '/n/a.lkp', identity: '7:1' } } },
    };
    await suite.withEditor({ host }, async (page) => {
      await ROADS.path(page, '/n/a.lkp');
      await page.evaluate(() => window.app.editorManager.createNewTab());
      const saver = await activeId(page);
      await page.fill(`#titleInput-${saver}`, 'B');
      await page.evaluate(() => window.app.editorManager.saveCurrentTabAs());
      await page.waitForFunction(() => window.__fakeHost.confirms.length === 1);
      const dialog = await page.evaluate(() => window.__fakeHost.calls.find((c) => c.name === 'show_save_dialog').args);
      assert.deepEqual(dialog.openIdentities, ['7:1'], what);
      if (agree) await page.waitForFunction(() => window.app.tabCache.get(window.app.currentTabId)?.filePath === '/n/a.lkp');
      else await page.waitForFunction(() => window.__fakeHost.confirms.length === 1);
      assert.equal((await tabIds(page)).length, tabsLeft, what);
      assert.equal(JSON.parse(await page.evaluate(() => window.__fakeHost.files['/n/a.lkp'])).title, fileTitle, what);
    });
  }
});
