// Tabs and their panes: creating, switching, closing, labels, the counter,
// paste, drop, the title's Enter key and the locked body attributes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';

const suite = pageSuite();

const withEditor = (fn, options) => suite.withEditor(options, fn);

// The tab bar as [id, label, active] rows, plus which pane is shown.
function tabState(page) {
  return page.evaluate(() => ({
    tabs: [...document.getElementById('tabBar').children].map((el) =>
      el.classList.contains('tab-new-btn') ? '+' : [el.dataset.tabId, el.querySelector('.tab-title').textContent, el.classList.contains('active')]),
    panes: [...document.querySelectorAll('.tab-content.active')].map((el) => el.id),
    current: window.app.currentTabId,
  }));
}

function activeId(page) {
  return page.evaluate(() => window.app.currentTabId);
}

test('a new tab is built whole, goes last before "+", and is the only active one', async () => {
  await withEditor(async (page) => {
    const first = await activeId(page);
    await page.click('#newTabBtn');
    await page.click('#newFileBtn');
    const { tabs, panes, current } = await tabState(page);
    assert.equal(tabs.length, 4);
    assert.equal(tabs[3], '+');
    assert.equal(tabs[0][0], first);
    assert.deepEqual(tabs.slice(0, 3).map(([, label, active]) => [label, active]),
      [['新しいタブ', false], ['新しいタブ', false], ['新しいタブ', true]]);
    assert.equal(current, tabs[2][0]);
    assert.deepEqual(panes, [`tabContent-${current}`]);
    for (const [id] of tabs.slice(0, 3)) assert.match(id, /^tab-\d{13}-[0-9a-z]{6}$/);
    assert.equal(new Set(tabs.slice(0, 3).map(([id]) => id)).size, 3);

    const pane = await page.evaluate((id) => {
      const header = document.querySelector(`.tab-item[data-tab-id="${id}"]`);
      const title = document.getElementById(`titleInput-${id}`);
      const body = document.getElementById(`contentEditable-${id}`);
      const pane = document.getElementById(`tabContent-${id}`);
      return {
        header: [header.children[0].className, header.children[1].className, header.children[1].dataset.tabId, header.children[1].textContent],
        children: [...pane.children].map((el) => el.className),
        title: [title.type, title.placeholder, title.value],
        body: ['contenteditable', 'data-placeholder', 'spellcheck', 'autocorrect', 'autocomplete'].map((a) => body.getAttribute(a))
          .concat(body.innerHTML, body.className),
        footer: [...pane.querySelector('.editor-footer').children].map((el) => [el.id, el.className, el.textContent]),
      };
    }, current);
    assert.deepEqual(pane, {
      header: ['tab-title', 'tab-close', current, '×'],
      children: ['title-input', 'content-editable empty', 'editor-footer'],
      title: ['text', 'タイトルを入力...', ''],
      body: ['true', '内容を入力...', 'false', 'off', 'off', '<p><br></p>', 'content-editable empty'],
      footer: [[`charCounter-${current}`, 'char-counter', '0 文字'], [`lastEdited-${current}`, 'last-edited', '編集履歴: -']],
    });
  });
});

test('clicking a header switches to it; its close button does not', async () => {
  await withEditor(async (page) => {
    const first = await activeId(page);
    await page.click('#newTabBtn');
    const second = await activeId(page);
    await page.click(`.tab-item[data-tab-id="${first}"] .tab-title`);
    let state = await tabState(page);
    assert.deepEqual(state.tabs.map((t) => t[2]), [true, false, undefined]);
    assert.deepEqual([state.current, state.panes], [first, [`tabContent-${first}`]]);
    // Closing the inactive tab leaves the active one where it is.
    await page.click(`.tab-item[data-tab-id="${second}"] .tab-close`);
    state = await tabState(page);
    assert.deepEqual(state.tabs, [[first, '新しいタブ', true], '+']);
    assert.equal(state.current, first);
  });
});

test('closing the active tab activates the leftmost tab and drops its cache entry', async () => {
  await withEditor(async (page) => {
    const first = await activeId(page);
    await page.click('#newTabBtn');
    const second = await activeId(page);
    await page.click('#newTabBtn');
    const third = await activeId(page);
    await page.click(`.tab-item[data-tab-id="${second}"] .tab-title`);
    await page.keyboard.type('discarded');
    // Unsaved work is thrown away only when the user says so.
    const asked = new Promise((resolve) => page.once('dialog', (dialog) => {
      resolve(dialog.message());
      dialog.accept();
    }));
    await page.click(`.tab-item[data-tab-id="${second}"] .tab-close`);
    assert.equal(await asked, '未保存の変更があります。本当に閉じますか？');
    await page.waitForFunction((id) => !document.getElementById(`tabContent-${id}`), second);
    const state = await tabState(page);
    assert.deepEqual(state.tabs.map((t) => (t === '+' ? t : [t[0], t[2]])), [[first, true], [third, false], '+']);
    assert.deepEqual([state.current, state.panes], [first, [`tabContent-${first}`]]);
    assert.equal(await page.locator(`#tabContent-${second}`).count(), 0);
    const cached = await page.evaluate(() => Object.keys(JSON.parse(localStorage.getItem('Larkspen-tabCache-v2'))));
    assert.deepEqual(cached, [first, third]);
  });
});

test('closing the only tab clears it in place and unties it from its file', async () => {
  await withEditor(async (page) => {
    const id = await activeId(page);
    await page.evaluate((id) => {
      window.app.loadLarkspenFileData({ title: 'Kept?', content: '<p>old</p>', lastEdited: 'then' }, '/notes/a.lkp', id);
    }, id);
    await page.click(`.tab-item[data-tab-id="${id}"] .tab-close`);
    const after = await page.evaluate((id) => ({
      ids: [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId),
      label: document.querySelector('.tab-title').textContent,
      title: document.getElementById(`titleInput-${id}`).value,
      body: document.getElementById(`contentEditable-${id}`).innerHTML,
      empty: document.getElementById(`contentEditable-${id}`).classList.contains('empty'),
      counter: document.getElementById(`charCounter-${id}`).textContent,
      lastEdited: document.getElementById(`lastEdited-${id}`).textContent,
      stored: JSON.parse(localStorage.getItem('Larkspen-tabCache-v2'))[id],
    }), id);
    assert.deepEqual(after.ids, [id]);
    assert.deepEqual([after.label, after.title, after.body, after.empty, after.counter, after.lastEdited],
      ['新しいタブ', '', '<p><br></p>', true, '0 文字', '編集履歴: then']);
    assert.deepEqual([after.stored.title, after.stored.content, after.stored.filePath], ['', '<p><br></p>', null]);
  });
});

test('the header label shows the title as typed unless it is blank', async () => {
  await withEditor(async (page) => {
    const id = await activeId(page);
    const cases = [
      ['Hello', 'Hello'],
      ['  spaced  ', '  spaced  '],
      ['   ', '新しいタブ'],
      ['\u3000\t', '新しいタブ'],
      ['', '新しいタブ'],
    ];
    for (const [typed, label] of cases) {
      await page.fill(`#titleInput-${id}`, typed);
      assert.equal(await page.textContent('.tab-item.active .tab-title'), label, JSON.stringify(typed));
    }
  });
});

const COUNTS = [
  // body markup, counter, empty
  ['<p>abc</p>', '3 文字', false],
  ['<p>ab</p><p>cd</p><h2>e<br>f</h2>', '6 文字', false],
  ['<p>&nbsp;a&nbsp;</p>', '3 文字', false],
  ['<p>&nbsp;&nbsp;</p>', '2 文字', true],
  ['<p>\u3000\u3000\u3000</p>', '3 文字', true],
  ['<p>😀</p>', '2 文字', false],
  ['<p><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw="></p>', '0 文字', false],
  ['<ul><li><br></li></ul>', '0 文字', false],
  ['<blockquote><p><br></p></blockquote>', '0 文字', false],
  ['<p><br></p>', '0 文字', true],
];

test('the counter counts rendered characters and "empty" follows the body', async () => {
  await withEditor(async (page) => {
    const id = await activeId(page);
    for (const [html, counter, empty] of COUNTS) {
      const got = await page.evaluate(({ id, html }) => {
        const body = document.getElementById(`contentEditable-${id}`);
        body.innerHTML = html;
        body.dispatchEvent(new Event('input', { bubbles: true }));
        return [document.getElementById(`charCounter-${id}`).textContent, body.classList.contains('empty')];
      }, { id, html });
      assert.deepEqual(got, [counter, empty], html);
    }
  });
});

// Fires a paste on the active body with the given clipboard flavours.
function paste(page, flavours) {
  return page.evaluate((flavours) => {
    const body = document.querySelector('.tab-content.active .content-editable');
    const data = flavours && new DataTransfer();
    for (const [type, value] of Object.entries(flavours ?? {})) data.setData(type, value);
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, flavours);
}

function bodyOf(page) {
  return page.evaluate(() => document.querySelector('.tab-content.active .content-editable').innerHTML);
}

function cachedContent(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('Larkspen-tabCache-v2'))[window.app.currentTabId].content);
}

test('pasted rich text is cleaned, lands at the caret, and the caret follows it', async () => {
  await withEditor(async (page) => {
    await page.keyboard.type('ab');
    await page.keyboard.press('ArrowLeft');
    await paste(page, { 'text/html': '<b style="color:red;font-style:italic" class="text-center lead">X</b>', 'text/plain': 'X' });
    // Its structure stays; the copied page's colours and classes go.
    const pasted = '<p>a<b style="font-style: italic;">X</b>b</p>';
    assert.equal(await bodyOf(page), pasted);
    const caret = await page.evaluate(() => {
      const s = getSelection();
      return [s.isCollapsed, s.anchorNode.nodeName, s.anchorNode.childNodes[s.anchorOffset - 1]?.nodeName];
    });
    assert.deepEqual(caret, [true, 'P', 'B'], 'the caret stands just after the pasted element');
    assert.equal(await page.textContent('.tab-content.active .char-counter'), '3 文字');
    assert.equal(await cachedContent(page), pasted);
  });
});

test('plain text is pasted as text; blank or missing clipboard data changes nothing', async () => {
  await withEditor(async (page) => {
    await page.keyboard.type('a');
    await paste(page, { 'text/html': '  \n ', 'text/plain': '<i>t</i>' });
    assert.equal(await bodyOf(page), '<p>a&lt;i&gt;t&lt;/i&gt;</p>');
    for (const flavours of [{ 'text/plain': ' \t\n' }, { 'text/html': ' ', 'text/plain': '\u3000' }, null]) {
      await paste(page, flavours);
      assert.equal(await bodyOf(page), '<p>a&lt;i&gt;t&lt;/i&gt;</p>', JSON.stringify(flavours));
    }
    await page.keyboard.type('!');
    assert.equal(await bodyOf(page), '<p>a&lt;i&gt;t&lt;/i&gt;!</p>', 'the caret stayed put');
  });
});

// Drops data on the body at the left edge of the given character of its text.
function dropAt(page, charIndex, flavours) {
  return page.evaluate(({ charIndex, flavours }) => {
    const body = document.querySelector('.tab-content.active .content-editable');
    const text = body.querySelector('p').firstChild;
    const range = document.createRange();
    range.setStart(text, charIndex);
    range.setEnd(text, charIndex + 1);
    const rect = range.getBoundingClientRect();
    const data = new DataTransfer();
    for (const [type, value] of Object.entries(flavours)) data.setData(type, value);
    const event = new DragEvent('drop', {
      dataTransfer: data, clientX: rect.left + 1, clientY: rect.top + rect.height / 2, bubbles: true, cancelable: true,
    });
    body.dispatchEvent(event);
    return event.defaultPrevented;
  }, { charIndex, flavours });
}

test('dropped markup is cleaned and goes to the drop point; dropped text to the caret', async () => {
  await withEditor(async (page) => {
    await page.keyboard.type('abcdef');
    assert.equal(await dropAt(page, 3, { 'text/html': '<u style="background:#ff0">X</u>', 'text/plain': 'X' }), true);
    assert.equal(await bodyOf(page), '<p>abc<u>X</u>def</p>');
    assert.equal(await page.textContent('.tab-content.active .char-counter'), '7 文字');

    await page.evaluate(() => window.app.editorManager.moveCaretToEnd(document.querySelector('.tab-content.active .content-editable')));
    await dropAt(page, 1, { 'text/plain': ' ' });
    assert.equal(await bodyOf(page), '<p>abc<u>X</u>def&nbsp;</p>', 'white space alone is still dropped, at the caret');
  });
});

test('dragging a selection within a body drops a cleaned copy and leaves the original', async () => {
  await withEditor(async (page) => {
    await page.keyboard.type('abcdef ghijkl');
    const points = await page.evaluate(() => {
      const text = document.querySelector('.tab-content.active .content-editable p').firstChild;
      const centre = (start) => {
        const range = document.createRange();
        range.setStart(text, start);
        range.setEnd(text, start + 1);
        const rect = range.getBoundingClientRect();
        return { x: rect.left, y: rect.top + rect.height / 2 };
      };
      const selected = document.createRange();
      selected.setStart(text, 0);
      selected.setEnd(text, 3);
      getSelection().removeAllRanges();
      getSelection().addRange(selected);
      return { from: centre(1), to: centre(10) };
    });
    await page.mouse.move(points.from.x + 2, points.from.y);
    await page.mouse.down();
    await page.mouse.move(points.from.x + 20, points.from.y, { steps: 5 });
    await page.mouse.move(points.to.x + 1, points.to.y, { steps: 5 });
    await page.mouse.up();
    const result = await page.evaluate(() => {
      const body = document.querySelector('.tab-content.active .content-editable');
      return { text: body.textContent, styles: [...body.querySelectorAll('[style]')].map((el) => el.getAttribute('style')) };
    });
    assert.equal(result.text, 'abcdef ghiabcjkl');
    for (const style of result.styles) assert.doesNotMatch(style, /color\s*:\s*rgb|background|#/i);
    assert.equal(await page.textContent('.tab-content.active .char-counter'), '16 文字');
  });
});

test('Enter in the title inserts nothing and puts the caret at the end of the body', async () => {
  await withEditor(async (page) => {
    const id = await activeId(page);
    await page.evaluate((id) => {
      document.getElementById(`contentEditable-${id}`).innerHTML = '<p>one</p><p>two</p>';
    }, id);
    await page.click(`#titleInput-${id}`);
    await page.keyboard.type('Title');
    for (const key of ['Enter', 'Shift+Enter', 'Control+Enter']) {
      await page.focus(`#titleInput-${id}`);
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => document.activeElement.id), `contentEditable-${id}`, key);
    }
    // Enter that confirms an input-method conversion stays with the title.
    const composing = await page.evaluate((id) => {
      const title = document.getElementById(`titleInput-${id}`);
      title.focus();
      const event = new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true });
      title.dispatchEvent(event);
      const result = [document.activeElement.id, event.defaultPrevented];
      window.app.editorManager.moveCaretToEnd(document.getElementById(`contentEditable-${id}`));
      return result;
    }, id);
    assert.deepEqual(composing, [`titleInput-${id}`, false]);
    await page.keyboard.type('Z');
    assert.equal(await page.inputValue(`#titleInput-${id}`), 'Title');
    assert.equal(await bodyOf(page), '<p>one</p><p>twoZ</p>');
  });
});

test('spelling, correction and completion stay off whatever turns them on', async () => {
  await withEditor(async (page) => {
    const attrs = await page.evaluate(async () => {
      const body = document.querySelector('.tab-content.active .content-editable');
      body.setAttribute('spellcheck', 'true');
      body.setAttribute('autocorrect', 'on');
      body.removeAttribute('autocomplete');
      body.spellcheck = true;
      await new Promise((r) => setTimeout(r, 0));
      return ['spellcheck', 'autocorrect', 'autocomplete'].map((a) => body.getAttribute(a));
    });
    assert.deepEqual(attrs, ['false', 'off', 'off']);
  });
});

test('tab data goes in inert and comes out as markup', async () => {
  await withEditor(async (page) => {
    const id = await activeId(page);
    const result = await page.evaluate((id) => {
      const { editorManager } = window.app;
      const before = localStorage.getItem('Larkspen-tabCache-v2');
      let inputs = 0;
      document.addEventListener('input', () => (inputs += 1));
      editorManager.setTabData(id, { title: ' T ', content: '<p onclick="x()">hi</p><script>x()</script>', lastEdited: '昨日' });
      const filled = {
        data: editorManager.getTabData(id),
        label: document.querySelector('.tab-item.active .tab-title').textContent,
        counter: document.getElementById(`charCounter-${id}`).textContent,
        lastEdited: document.getElementById(`lastEdited-${id}`).textContent,
        cacheUntouched: localStorage.getItem('Larkspen-tabCache-v2') === before,
      };
      editorManager.setTabData(id, { content: '' });
      const emptied = { data: editorManager.getTabData(id), empty: document.getElementById(`contentEditable-${id}`).classList.contains('empty') };
      document.getElementById(`contentEditable-${id}`).innerHTML = '';
      return { filled, emptied, blank: editorManager.getTabData(id), missing: editorManager.getTabData('tab-0-none00'), inputs };
    }, id);
    assert.deepEqual(result.filled, {
      data: { title: ' T ', content: '<p>hi</p>' },
      label: ' T ', counter: '2 文字', lastEdited: '編集履歴: 昨日', cacheUntouched: true,
    });
    assert.deepEqual(result.emptied, { data: { title: '', content: '<p><br></p>' }, empty: true });
    assert.deepEqual(result.blank.content, '<p><br></p>');
    assert.equal(result.missing, null);
    assert.equal(result.inputs, 0, 'filling a tab fires no input event');
  });
});

test('insertHtmlAtCaret inserts at the caret, leaves the caret after it, and reports the change', async () => {
  await withEditor(async (page) => {
    await page.keyboard.type('ab');
    await page.keyboard.press('ArrowLeft');
    const inputs = await page.evaluate(() => {
      let inputs = 0;
      document.addEventListener('input', (e) => e.bubbles && (inputs += 1));
      window.app.editorManager.insertHtmlAtCaret('<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" class="rounded-image">');
      return inputs;
    });
    await page.keyboard.type('c');
    assert.equal(await bodyOf(page), '<p>a<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" class="rounded-image">cb</p>');
    assert.equal(inputs, 1);
    assert.equal(await page.textContent('.tab-content.active .char-counter'), '3 文字');
    assert.match(await cachedContent(page), /rounded-image/);
  });
});

test('without the tab bar or the editor area no tab is made', async () => {
  await withEditor(async (page) => {
    const results = await page.evaluate(() => {
      const { editorManager } = window.app;
      const editor = document.querySelector('.editor-content');
      editor.classList.remove('editor-content');
      const noEditor = editorManager.createNewTab();
      editor.classList.add('editor-content');
      document.getElementById('tabBar').id = 'elsewhere';
      return [noEditor, editorManager.createNewTab()];
    });
    assert.deepEqual(results, [null, null]);
  });
});

// Whether the close button of the header is the element under its middle.
const closeIsUncovered = (page, selector) => page.$eval(selector, (header) => {
  const close = header.querySelector('.tab-close').getBoundingClientRect();
  return document.elementFromPoint(close.left + close.width / 2, close.top + close.height / 2)?.classList.contains('tab-close') ?? false;
});

test('in a full tab bar, the + never covers the close button of the tab shown', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    for (let i = 0; i < 20; i += 1) await page.click('#newTabBtn');
    assert.ok(await closeIsUncovered(page, '.tab-item.active'), 'the tab just made');
    // Each way a tab is shown: a click on the first, the keys, Ctrl+PageUp from the first to the last.
    await page.click('.tab-item:first-child .tab-title');
    assert.ok(await closeIsUncovered(page, '.tab-item.active'), 'the first tab');
    await page.keyboard.press('Control+PageUp');
    assert.ok(await closeIsUncovered(page, '.tab-item.active'), 'the last tab, reached from the first');
    await page.keyboard.press('Control+PageUp');
    assert.ok(await closeIsUncovered(page, '.tab-item.active'), 'the one before it');
    await page.click('.tab-item.active .tab-close');
    assert.ok(await closeIsUncovered(page, '.tab-item.active'), 'the tab shown after a close');
  });
});

test('F6 goes from the note to the tab bar and back to the caret where it was', async () => {
  await suite.withEditor({ host: {} }, async (page) => {
    await page.keyboard.type('abcd');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('F6');
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('.tab-item').classList.contains('active')), true);
    await page.keyboard.press('F6');
    await page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    await page.keyboard.type('X');
    assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().textContent), 'abXcd');
    // From the title, and with Shift, the same.
    await page.focus('.tab-content.active .title-input');
    await page.keyboard.press('Shift+F6');
    await page.waitForFunction(() => document.activeElement?.getAttribute('role') === 'tab');
  });
});
