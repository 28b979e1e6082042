// The keyboard of a desktop notepad: each binding from the title and from
// the body, its default action always cancelled; Ctrl+W through the close
// question; Ctrl+Shift+S always asks where and ties the tab to the new file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadFile, pageSuite } from '../support/page-suite.js';

const suite = pageSuite();

// Three tabs, the given one (0-based) active, focus in its title or body.
async function threeTabs(page, active, place) {
  return page.evaluate(({ active, place }) => {
    const editor = window.app.editorManager;
    while (document.querySelectorAll('.tab-item').length < 3) editor.createNewTab();
    const ids = [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
    editor.switchTab(ids[active]);
    document.getElementById(`${place === 'title' ? 'titleInput' : 'contentEditable'}-${ids[active]}`).focus();
    window.__opened = 0;
    editor.openFile = async () => {
      window.__opened += 1;
    };
    window.__prevented = [];
    window.addEventListener('keydown', (e) => {
      if (!['Control', 'Shift', 'Alt'].includes(e.key)) window.__prevented.push(e.defaultPrevented);
    });
    return ids;
  }, { active, place });
}

function outcome(page, ids) {
  return page.evaluate((ids) => {
    const now = [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
    const active = now.indexOf(window.app.currentTabId);
    return {
      tabs: now.length,
      active: ids.includes(window.app.currentTabId) ? active : `new at ${active}`,
      opened: window.__opened,
      find: document.getElementById('findBar')?.hidden === false ? (document.querySelector('.replace-row').hidden ? 'find' : 'replace') : 'closed',
      prevented: window.__prevented,
      typed: ids.map((id) => [document.getElementById(`titleInput-${id}`)?.value, document.getElementById(`contentEditable-${id}`)?.innerHTML])
        .filter(([title, body]) => title !== undefined && (title !== '' || body !== '<p><br></p>')),
    };
  }, ids);
}

const BINDINGS = [
  // keys, active tab before, tabs after, active after, opened, find bar
  ['Control+n', 1, 4, 'new at 3', 0, 'closed'],
  ['Control+t', 1, 4, 'new at 3', 0, 'closed'],
  ['Control+w', 1, 2, 0, 0, 'closed'],
  ['Control+Tab', 1, 3, 2, 0, 'closed'],
  ['Control+Tab', 2, 3, 0, 0, 'closed'],
  ['Control+Shift+Tab', 1, 3, 0, 0, 'closed'],
  ['Control+Shift+Tab', 0, 3, 2, 0, 'closed'],
  ['Control+PageDown', 2, 3, 0, 0, 'closed'],
  ['Control+PageUp', 0, 3, 2, 0, 'closed'],
  ['Alt+1', 2, 3, 0, 0, 'closed'],
  ['Alt+2', 0, 3, 1, 0, 'closed'],
  ['Alt+9', 0, 3, 2, 0, 'closed'],
  ['Alt+5', 1, 3, 1, 0, 'closed'],
  ['Control+o', 1, 3, 1, 1, 'closed'],
  ['Control+f', 1, 3, 1, 0, 'find'],
  ['Control+h', 1, 3, 1, 0, 'replace'],
];

test('each binding acts from the title and from the body, and the web view never sees the key', async () => {
  for (const place of ['title', 'body']) {
    for (const [keys, before, tabs, active, opened, find] of BINDINGS) {
      await suite.withEditor({}, async (page) => {
        const ids = await threeTabs(page, before, place);
        await page.keyboard.press(keys);
        const got = await outcome(page, ids);
        assert.deepEqual(got, { tabs, active, opened, find, prevented: [true], typed: [] }, `${keys} from the ${place}`);
      });
    }
  }
});

test('Ctrl+W on an untied tab with unsaved work asks first; Cancel keeps it', async () => {
  for (const [answer, tabs] of [[false, 2], [true, 1]]) {
    await suite.withEditor({ host: { confirmAnswer: answer } }, async (page) => {
      await page.evaluate(() => window.app.editorManager.createNewTab());
      await page.keyboard.type('unsaved');
      await page.keyboard.press('Control+w');
      await page.waitForFunction(() => window.__fakeHost.confirms.length === 1);
      await page.waitForFunction((tabs) => document.querySelectorAll('.tab-item').length === tabs, tabs);
      assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), ['未保存の変更があります。本当に閉じますか？']);
    });
  }
});

const SAVE_AS = [
  // what, dialog answer, file the tab is tied to afterwards
  ['a new file chosen', { value: { success: true, path: '/n/copy.lkp' } }, '/n/copy.lkp'],
  ['the dialog cancelled', { value: { success: false } }, '/n/a.lkp'],
];

test('Ctrl+Shift+S asks where even for a tied tab, and ties the tab to the file chosen', async () => {
  for (const [what, answer, tied] of SAVE_AS) {
    const host = { files: { '/n/a.lkp': '{"title":"A","content":"<p>a</p>"}' }, commands: { show_save_dialog: answer } };
    await suite.withEditor({ host }, async (page) => {
      const id = await loadFile(page, '/n/a.lkp');
      await page.keyboard.press('Control+Shift+S');
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'show_save_dialog'));
      const asked = await page.evaluate(() => window.__fakeHost.calls.find((c) => c.name === 'show_save_dialog').args);
      assert.deepEqual([asked.defaultName, JSON.parse(asked.data).content], ['A.lkp', '<p>a</p>'], what);
      await page.waitForFunction(({ id, tied }) => window.app.tabCache.get(id).filePath === tied, { id, tied });
      await page.keyboard.type('b');
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'save_file_overwrite'));
      const written = await page.evaluate(() => window.__fakeHost.calls.filter((c) => c.name === 'save_file_overwrite').map((c) => c.args.path));
      assert.deepEqual(written, [tied], `${what}: Ctrl+S then writes to the tied file`);
    });
  }
});

test('in a browser Ctrl+Shift+S offers the note as a download', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await page.evaluate(() => window.app.currentTabId);
    await page.fill(`#titleInput-${id}`, 'memo');
    await page.focus(`#contentEditable-${id}`);
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+Shift+S')]);
    assert.equal(download.suggestedFilename(), 'memo.lkp');
  });
});

test('Escape closes an open find bar from the note and leaves the caret; with the bar closed it is not taken', async () => {
  await suite.withEditor({}, async (page) => {
    const id = await page.evaluate(() => window.app.currentTabId);
    await page.keyboard.type('abc');
    const pressEscape = () => page.evaluate(() => {
      const event = new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true });
      document.activeElement.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(await pressEscape(), false, 'the bar closed: Escape is left to the engine');
    await page.keyboard.press('Control+f');
    await page.keyboard.type('b');
    await page.evaluate((id) => {
      const body = document.getElementById(`contentEditable-${id}`);
      body.focus();
      getSelection().collapse(body.firstChild.firstChild, 2);
    }, id);
    assert.equal(await pressEscape(), true);
    const after = await page.evaluate(() => [document.getElementById('findBar').hidden, CSS.highlights.size,
      document.activeElement.id, getSelection().getRangeAt(0).startOffset]);
    assert.deepEqual(after, [true, 0, `contentEditable-${id}`, 2]);
  });
});
