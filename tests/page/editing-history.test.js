// Undo and redo per tab, the caret after tab actions, the tab bar with many
// tabs, the unsaved marker, Tab in lists, and one file dialog at a time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, prepareNote } from '../support/page-suite.js';
import { expectNothingFor } from '../../support/timing.js';

const suite = pageSuite();

const bodyHtml = (page) => page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML);
const activeId = (page) => page.evaluate(() => window.app.currentTabId);

// Puts markup in the active body as if loaded, unsaved, with the caret just
// after the first text that reads `caretAfter`, at the end, or selecting all.
const prepare = (page, body, { caretAfter = null, selectAll = false } = {}) =>
  prepareNote(page, { body, caretAfter, at: selectAll ? 'all' : 'end', saved: false });

function pasteHtml(page, html) {
  return page.evaluate((html) => {
    const body = window.app.editorManager.getActiveEditor();
    const data = new DataTransfer();
    data.setData('text/html', html);
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, html);
}

const CHANGES = [
  // what, body, caret, the change
  ['typed text', '<p>ab</p>', { caretAfter: 'a' }, (page) => page.keyboard.type('xyz')],
  ['a paste', '<p>ab</p>', { caretAfter: 'a' }, (page) => pasteHtml(page, '<h2>T</h2><p>x</p>')],
  ['a drop', '<p>ab</p>', {}, (page) => page.evaluate(() => {
    const body = window.app.editorManager.getActiveEditor();
    const box = body.getBoundingClientRect();
    const data = new DataTransfer();
    data.setData('text/html', '<b>dropped</b>');
    body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));
  })],
  ['bold from the toolbar', '<p>ab</p>', { selectAll: true }, (page) => page.click('.toolbar-btn[data-command="bold"]')],
  ['a heading', '<p>ab</p>', { caretAfter: 'a' }, (page) => page.click('.toolbar-btn[data-value="H2"]')],
  ['a list', '<p>ab</p>', { caretAfter: 'a' }, (page) => page.click('.toolbar-btn[data-command="insertUnorderedList"]')],
  ['a quotation', '<p>ab</p>', { caretAfter: 'a' }, (page) => page.click('.toolbar-btn[data-value="BLOCKQUOTE"]')],
  ['a quotation taken away', '<blockquote>ab</blockquote>', { caretAfter: 'a' }, (page) => page.click('.toolbar-btn[data-value="BLOCKQUOTE"]')],
  ['Enter in a quotation', '<blockquote>ab</blockquote>', { caretAfter: 'a' }, (page) => page.keyboard.press('Enter')],
  ['alignment', '<p>ab</p>', { caretAfter: 'a' }, (page) => page.click('.toolbar-btn[data-command="justifyCenter"]')],
  ['reset of the whole note', '<h2 style="text-align: center">a<b>b</b></h2><ul><li>c</li></ul>', {},
    (page) => page.click('.remove-style-btn')],
  ['Ctrl+U', '<p>ab</p>', { selectAll: true }, (page) => page.keyboard.press('Control+u')],
  ['Tab in a list item', '<ul><li>a</li><li>b</li></ul>', { caretAfter: 'b' }, (page) => page.keyboard.press('Tab')],
  ['a picture', '<p>ab</p>', { caretAfter: 'a' },
    (page) => page.evaluate(() => window.app.editorManager.insertHtmlAtCaret('<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" class="rounded-image">'))],
];

test('every kind of change is one step for Ctrl+Z, and Ctrl+Y and Ctrl+Shift+Z bring it back', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (const [what, html, caret, change] of CHANGES) {
      await prepare(page, html, caret);
      const before = await bodyHtml(page);
      await change(page);
      const after = await bodyHtml(page);
      assert.notEqual(after, before, `${what} changed the body`);
      await page.keyboard.press('Control+z');
      assert.equal(await bodyHtml(page), before, `${what}: undo`);
      await page.keyboard.press('Control+y');
      assert.equal(await bodyHtml(page), after, `${what}: redo with Ctrl+Y`);
      await page.keyboard.press('Control+z');
      await page.keyboard.press('Control+Shift+z');
      assert.equal(await bodyHtml(page), after, `${what}: redo with Ctrl+Shift+Z`);
    }
  });
});

test('typing is undone a word at a time, not a character at a time', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    await page.keyboard.type('one two');
    const states = [];
    for (let i = 0; i < 3; i += 1) {
      states.push(await page.evaluate(() => window.app.editorManager.getActiveEditor().textContent));
      await page.keyboard.press('Control+z');
    }
    assert.deepEqual(states.map((t) => t.replace(/\u00a0/g, ' ')), ['one two', 'one ', '']);
  });
});

test('each tab has its own history, and a loaded note starts a fresh one', async () => {
  await suite.withEditor({ host: { files: { '/n/a.lkp': '{"title":"A","content":"<p>loaded</p>"}' } } }, async (page) => {
    const first = await activeId(page);
    await page.keyboard.type('first');
    await page.click('#newTabBtn');
    await page.keyboard.type('second');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    const bodies = await page.evaluate((first) => [
      document.getElementById(`contentEditable-${first}`).textContent,
      window.app.editorManager.getActiveEditor().textContent,
    ], first);
    assert.deepEqual(bodies, ['first', '']);
    await page.evaluate(() => window.app.loadFileFromPath('/n/a.lkp'));
    await page.waitForFunction(() => document.activeElement?.textContent === 'loaded');
    await page.keyboard.press('Control+z');
    assert.equal(await bodyHtml(page), '<p>loaded</p>');
  });
});

test('the title has its own undo', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    const id = await activeId(page);
    await page.keyboard.type('body');
    await page.click(`#titleInput-${id}`);
    await page.keyboard.type('Title');
    await page.keyboard.press('Control+z');
    const got = await page.evaluate((id) => [document.getElementById(`titleInput-${id}`).value,
      document.querySelector('.tab-item.active .tab-title').textContent,
      document.getElementById(`contentEditable-${id}`).textContent], id);
    assert.deepEqual(got, ['', '新しいタブ', 'body']);
  });
});

test('undoing a hostile paste and redoing it never brings back what the cleaner removed', async () => {
  const hostile = '<form><math><mtext></form><form><mglyph><style></math><img src="data:," onerror="__ran.push(1)"><p onclick="__ran.push(2)">x</p>';
  await suite.withEditor({ host: {} }, async (page) => {
    await page.evaluate(() => (window.__ran = []));
    await pasteHtml(page, hostile);
    for (const key of ['Control+z', 'Control+y', 'Control+z', 'Control+y']) await page.keyboard.press(key);
    const left = await page.evaluate(() => {
      const body = window.app.editorManager.getActiveEditor();
      return [...body.querySelectorAll('*')].flatMap((el) => [...el.attributes].filter((a) => /^on/i.test(a.name)).map((a) => a.name))
        .concat([...body.querySelectorAll('style, script')].map((el) => el.localName));
    });
    await page.waitForFunction(() => [...document.images].every((img) => img.complete));
    assert.deepEqual(left, []);
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
  });
});

// A picture copied into the page's document starts loading: the undo steps
// keep their copies where nothing loads. A picture that failed to load is
// fetched again by every live copy, which shows any such copy.
test('the states kept for undo load none of their pictures; a picture brought back by undo is shown again', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    const fetches = [];
    page.on('request', (request) => {
      if (request.url().includes('/no-such-picture.png')) fetches.push(request.url());
    });
    await prepare(page, '<p>ab</p><p><img src="/no-such-picture.png" alt="gone"></p>', { caretAfter: 'a' });
    await page.waitForFunction(() => [...document.images].every((img) => img.complete));
    assert.equal(fetches.length, 1, 'the picture in the body is fetched once');
    await page.keyboard.type('x y');
    await page.keyboard.press('Backspace');
    await expectNothingFor(1000, 'a kept state fetched its picture', () => fetches.length > 1 && `${fetches.length} fetches`);

    const before = await bodyHtml(page);
    await page.evaluate(() => {
      const body = window.app.editorManager.getActiveEditor();
      const range = document.createRange();
      range.selectNode(body.lastChild);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    });
    await page.keyboard.press('Delete');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.content-editable img').length), 0);
    await page.keyboard.press('Control+z');
    assert.equal(await bodyHtml(page), before);
    await page.waitForFunction(() => document.querySelector('.content-editable img')?.complete);
    assert.equal(fetches.length, 2, 'the picture put back is a live one, fetched again');
  });
});

test('an undo back to the saved state marks the tab unchanged, with the header marker gone', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    const id = await activeId(page);
    const state = () => page.evaluate((id) => [window.app.hasUnsavedChanges(id),
      document.querySelector(`.tab-item[data-tab-id="${id}"]`).classList.contains('unsaved'),
      document.querySelector(`.tab-item[data-tab-id="${id}"] .tab-title`).textContent], id);
    assert.deepEqual(await state(), [false, false, '新しいタブ']);
    await page.keyboard.type('x');
    assert.deepEqual(await state(), [true, true, '新しいタブ'], 'the marker is a class, not label text');
    await page.keyboard.press('Control+z');
    assert.deepEqual(await state(), [false, false, '新しいタブ']);
    assert.equal(await page.evaluate((id) => window.app.tabCache.get(id).content, id), '<p><br></p>');
  });
});

// ---- The caret and the tab bar ----

test('after +, a header click or a close, the caret is in the active body where it last was', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    const first = await activeId(page);
    await page.keyboard.type('abc');
    await page.keyboard.press('ArrowLeft');
    await page.click('#newTabBtn');
    const second = await activeId(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), `contentEditable-${second}`);
    await page.keyboard.press(' ');
    assert.equal(await page.locator('.tab-item').count(), 2, 'Space typed into the body, not on the + button');
    await page.click(`.tab-item[data-tab-id="${first}"] .tab-title`);
    await page.keyboard.type('X');
    assert.equal(await page.textContent(`#contentEditable-${first}`), 'abXc');
    await page.click(`.tab-item[data-tab-id="${first}"] .tab-close`);
    await page.waitForFunction((id) => !document.getElementById(`tabContent-${id}`), first);
    assert.equal(await page.evaluate(() => document.activeElement.id), `contentEditable-${second}`);
  });
});

test('with 30 tabs the active tab and the + button stay in view, and the wheel scrolls the bar', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (let i = 0; i < 30; i += 1) await page.click('#newTabBtn');
    const inView = () => page.evaluate(() => {
      const bar = document.getElementById('tabBar').getBoundingClientRect();
      // By its middle: the + grows a little under the pointer.
      const visible = (el) => {
        const r = el.getBoundingClientRect();
        const middle = (r.left + r.right) / 2;
        return middle > bar.left && middle < bar.right && r.width > 0;
      };
      return [visible(document.querySelector('.tab-item.active')), visible(document.getElementById('newTabBtn'))];
    });
    assert.deepEqual(await inView(), [true, true]);
    const scrolled = await page.evaluate(() => document.getElementById('tabBar').scrollLeft);
    assert.ok(scrolled > 0);
    const box = await page.locator('#tabBar').boundingBox();
    await page.mouse.move(box.x + 50, box.y + box.height / 2);
    await page.mouse.wheel(0, -300);
    await page.waitForFunction((before) => document.getElementById('tabBar').scrollLeft < before, scrolled);
    await page.click('.tab-item:first-child .tab-title');
    await page.click('.tab-item:last-of-type .tab-title');
    assert.deepEqual(await inView(), [true, true]);
  });
});

test('Tab and Shift+Tab indent and outdent a list item; elsewhere Tab types a tab and the caret stays', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    // How deep the item holding "b" sits: the number of lists around it.
    const depthOfB = () => page.evaluate(() => {
      const body = window.app.editorManager.getActiveEditor();
      const item = [...body.querySelectorAll('li')].find((li) => li.textContent === 'b');
      let depth = 0;
      for (let n = item; n && n !== body; n = n.parentElement) if (n.localName === 'ul') depth += 1;
      return depth;
    });
    await prepare(page, '<ul><li>a</li><li>b</li></ul>', { caretAfter: 'b' });
    await page.keyboard.press('Tab');
    assert.equal(await depthOfB(), 2);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'content-editable');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await depthOfB(), 1);
    await prepare(page, '<p>plain</p>', { caretAfter: 'pl' });
    await page.keyboard.press('Tab');
    await page.keyboard.type('T');
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.type('S');
    assert.equal(await bodyHtml(page), '<p>pl<span style="white-space:pre">\t</span>TSain</p>');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'content-editable');
    const shown = await page.evaluate(() => {
      const span = window.app.editorManager.getActiveEditor().querySelector('span');
      return [getComputedStyle(span).whiteSpace, span.getBoundingClientRect().width > 10];
    });
    assert.deepEqual(shown, ['pre', true], 'the tab shows as a tab, wider than a space');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    assert.equal(await bodyHtml(page), '<p>plain</p>', 'the tab is undone like typing');
  });
});

test('a second save while the save dialog shows opens no second dialog', async () => {
  await suite.withEditor({ host: { commands: { show_save_dialog: { deferred: true } } } }, async (page) => {
    await page.keyboard.type('x');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'show_save_dialog'));
    await page.keyboard.press('Control+s');
    await page.evaluate(() => window.app.editorManager.openFile());
    const names = await page.evaluate(() => window.__fakeHost.calls.map((c) => c.name).filter((n) => n.startsWith('show_')));
    assert.deepEqual(names, ['show_save_dialog']);
    await page.evaluate(() => window.__fakeHost.settleDeferred('show_save_dialog', { value: { success: false } }));
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__fakeHost.calls.filter((c) => c.name === 'show_save_dialog').length === 2);
  });
});
