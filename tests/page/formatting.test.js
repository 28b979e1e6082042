// Formatting from the toolbar on prepared bodies: the editing commands, the
// quotation toggle, Enter inside a quotation, and the reset of formatting.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';

const suite = pageSuite({ shared: 'focused' });

// Puts markup into the active body and the selection where the markers are:
// "|" a caret, "[" and "]" the ends of a selection (markers inside text).
function prepare(page, html) {
  return page.evaluate((html) => {
    const body = window.app.editorManager.getActiveEditor();
    body.innerHTML = html;
    body.focus();
    const marks = {};
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    const texts = [];
    while (walker.nextNode()) texts.push(walker.currentNode);
    for (const node of texts) {
      for (const mark of ['|', '[', ']']) {
        const at = node.data.indexOf(mark);
        if (at < 0) continue;
        node.deleteData(at, 1);
        if (mark === ']' && marks['['] && marks['['].node === node && marks['['].offset > at) marks['['].offset -= 1;
        marks[mark] = { node, offset: at };
      }
    }
    const start = marks['|'] ?? marks['['];
    const end = marks['|'] ?? marks[']'];
    if (start) getSelection().setBaseAndExtent(start.node, start.offset, end.node, end.offset);
    else getSelection().removeAllRanges();
    // Counts the page's own input events; the engine's editing commands fire trusted ones too.
    window.__inputs = 0;
    if (!body.__counted) body.addEventListener('input', (e) => !e.isTrusted && (window.__inputs += 1));
    body.__counted = true;
  }, html);
}

function bodyState(page) {
  return page.evaluate(() => {
    const body = window.app.editorManager.getActiveEditor();
    const id = window.app.currentTabId;
    const selection = getSelection();
    const range = selection.rangeCount ? selection.getRangeAt(0) : null;
    // The caret as "the text before it" within its block, for a readable check.
    let caret = null;
    if (range?.collapsed) {
      const before = document.createRange();
      before.setStart(body, 0);
      before.setEnd(range.startContainer, range.startOffset);
      caret = before.toString();
    }
    return {
      html: body.innerHTML,
      caret,
      inputs: window.__inputs,
      cached: window.app.tabCache.get(id).content === body.innerHTML,
      counter: document.getElementById(`charCounter-${id}`).textContent,
    };
  });
}

// By the tooltip's name; a shortcut may follow it in brackets.
async function press(page, title) {
  await page.click(`.toolbar-btn:is([title="${title}"], [title^="${title} ("])`);
  return bodyState(page);
}

const COMMANDS = [
  // button, prepared body, resulting markup
  ['太字', '<p>a[bc]d</p>', '<p>a<b>bc</b>d</p>'],
  ['斜体', '<p>a[bc]d</p>', '<p>a<i>bc</i>d</p>'],
  ['下線', '<p>a[bc]d</p>', '<p>a<u>bc</u>d</p>'],
  ['見出し1', '<p>te|xt</p>', '<h1>text</h1>'],
  ['見出し2', '<p>te|xt</p>', '<h2>text</h2>'],
  ['見出し3', '<p>te|xt</p>', '<h3>text</h3>'],
  ['見出し4', '<p>te|xt</p>', '<h4>text</h4>'],
  ['見出し2', '<h2>te|xt</h2>', '<h2>text</h2>'],
  ['箇条書きリスト', '<p>te|xt</p>', '<ul><li>text</li></ul>'],
  ['番号付きリスト', '<p>te|xt</p>', '<ol><li>text</li></ol>'],
  ['中央寄せ', '<p>te|xt</p>', '<p style="text-align: center;">text</p>'],
  ['右寄せ', '<p>te|xt</p>', '<p style="text-align: right;">text</p>'],
  ['左寄せ', '<p style="text-align: right;">te|xt</p>', '<p style="text-align: left;">text</p>'],
  // A blank body first gets a paragraph and the caret at its end.
  ['見出し1', '', '<h1><br></h1>'],
  ['箇条書きリスト', '<br>', '<ul><li><br></li></ul>'],
];

test('each formatting button runs its command on the active body and reports the change', async () => {
  const { page } = suite.editor;
  for (const [button, before, after] of COMMANDS) {
    await prepare(page, before);
    const state = await press(page, button);
    assert.equal(state.html, after, `${button} on ${before}`);
    assert.deepEqual([state.inputs, state.cached], [1, true], `${button}: input event and cache`);
  }
});

const QUOTE_TOGGLES = [
  // prepared body, after the quotation button, text before the caret (null: not checked)
  ['<p>q|uote</p>', '<blockquote>quote</blockquote>', null],
  ['<blockquote>q|uote</blockquote>', '<p>quote</p>', 'quote'],
  ['<blockquote>a<b>b|</b> c</blockquote>', '<p>a<b>b</b> c</p>', 'ab c'],
  ['<blockquote>x<p>y|</p>z</blockquote>', '<p>x</p><p>y</p><p>z</p>', 'xyz'],
  ['<p>keep</p><blockquote><p>o</p><blockquote><p>i|n</p></blockquote></blockquote>', '<p>keep</p><p>o</p><p>in</p>', 'keepoin'],
  ['<blockquote>[a</blockquote><p>mid</p><blockquote>b]</blockquote><p>end</p>', '<p>a</p><p>mid</p><p>b</p><p>end</p>', 'amidb'],
  ['<blockquote></blockquote><p>|x</p>', '<blockquote></blockquote><blockquote>x</blockquote>', null],
];

test('the quotation button removes every quotation it touches, or quotes the block at the caret', async () => {
  const { page } = suite.editor;
  for (const [before, after, caret] of QUOTE_TOGGLES) {
    await prepare(page, before);
    const state = await press(page, '引用');
    assert.equal(state.html, after, before);
    if (caret !== null) assert.equal(state.caret, caret, `caret after ${before}`);
    assert.equal(state.inputs, 1);
  }
});

const ENTERS = [
  // key, prepared body, resulting markup, text before the caret
  ['Enter', '<blockquote>ab|cd</blockquote>', '<blockquote>ab</blockquote><p>cd</p>', 'ab'],
  ['Enter', '<blockquote>abcd|</blockquote>', '<blockquote>abcd</blockquote><p><br></p>', 'abcd'],
  ['Enter', '<blockquote><p>ab|</p></blockquote>', '<blockquote><p>ab</p></blockquote><p><br></p>', 'ab'],
  ['Enter', '<blockquote><p>a|b</p><p>c</p></blockquote>', '<blockquote><p>a</p></blockquote><p>b</p><p>c</p>', 'a'],
  ['Enter', '<blockquote>|<br></blockquote>', '<p><br></p>', ''],
  ['Enter', '<blockquote>a[bc]d</blockquote>', '<blockquote>a</blockquote><p>d</p>', 'a'],
  ['Control+Enter', '<blockquote>ab|cd</blockquote>', '<blockquote>ab</blockquote><p>cd</p>', 'ab'],
  ['Shift+Enter', '<blockquote>ab|cd</blockquote>', '<blockquote>ab<br>cd</blockquote>', 'ab'],
  ['Enter', '<p>ab|cd</p>', '<p>ab</p><p>cd</p>', 'ab'],
];

test('Enter inside a quotation moves the rest of the line into a new block below it', async () => {
  const { page } = suite.editor;
  for (const [key, before, after, caret] of ENTERS) {
    await prepare(page, before);
    await page.keyboard.press(key);
    const state = await bodyState(page);
    assert.equal(state.html, after, `${key} in ${before}`);
    assert.equal(state.caret, caret, `caret after ${key} in ${before}`);
    assert.equal(state.cached, true);
  }
});

test('Enter while an input method composes keeps the default', async () => {
  const { page } = suite.editor;
  await prepare(page, '<blockquote>ab|cd</blockquote>');
  const prevented = await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true, cancelable: true });
    window.app.editorManager.getActiveEditor().dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(prevented, false);
  assert.equal((await bodyState(page)).html, '<blockquote>abcd</blockquote>');
});

const RESETS = [
  // what, prepared body, after the reset button
  // The engine's removeFormat also drops a block's inline style.
  ['a caret converts the whole body',
    '<h1>T</h1><blockquote>q</blockquote><ul><li>a</li><li>b</li></ul><div style="text-align: center;">d</div>'
      + '<p align="right" style="margin-left: 10px; font-size: 20px;"><b>bo|ld</b></p><p></p><hr><p><br></p>',
    '<p>T</p><p>q</p><p>a</p><p>b</p><p>d</p><p>bold</p><p><br></p>'],
  ['a selection converts only the selected blocks, but alignment and divs everywhere',
    '<h2>[head]</h2><h3>other</h3><ol><li>item</li></ol><div>d</div><p style="text-align: right;">r</p>',
    '<p>head</p><h3>other</h3><ol><li>item</li></ol><p>d</p><p>r</p>'],
  ['a nested list becomes one paragraph per item with only its own text',
    '<ul><li>outer|<ul><li>inner<ol><li>deep</li></ol></li></ul></li><li>next</li></ul>',
    '<p>outer</p><p>inner</p><p>deep</p><p>next</p>'],
  ['a quotation of paragraphs becomes those paragraphs, not paragraphs inside a paragraph',
    '<blockquote><p>a|</p><p>b</p></blockquote>', '<p>a</p><p>b</p>'],
  ['nothing left but empty elements leaves the empty body', '<hr><p>|</p>', '<p><br></p>'],
];

test('the reset button turns blocks back into plain paragraphs', async () => {
  const { page } = suite.editor;
  for (const [what, before, after] of RESETS) {
    await prepare(page, before);
    const state = await press(page, '段落（スタイル除去）');
    assert.equal(state.html, after, what);
    const atEnd = await page.evaluate(() => {
      const body = window.app.editorManager.getActiveEditor();
      const range = getSelection().getRangeAt(0);
      const rest = document.createRange();
      rest.setStart(range.endContainer, range.endOffset);
      rest.setEnd(body, body.childNodes.length);
      return range.collapsed && rest.toString() === '';
    });
    assert.equal(atEnd, true, `${what}: caret at the end`);
    assert.deepEqual([state.inputs, state.cached], [1, true], what);
  }
});

// The page takes Document's own members as it loads: the failing command is
// planted before its scripts run.
function failFormatBlock() {
  const execCommand = Document.prototype.execCommand;
  Document.prototype.execCommand = function failing(name, ...rest) {
    if (name === 'formatBlock') throw new Error('boom');
    return execCommand.call(this, name, ...rest);
  };
}

test('a throwing block command is logged and the change is still reported', async () => {
  await suite.withEditor({ initScript: failFormatBlock }, async (page, { messages }) => {
    await prepare(page, '<p>te|xt</p>');
    assert.equal((await press(page, '見出し1')).inputs, 1);
    await prepare(page, '<p>te|xt</p>');
    assert.equal((await press(page, '引用')).inputs, 1);
    const errors = messages.filter((m) => m.type === 'error').map((m) => m.text.split('\n')[0]);
    assert.deepEqual(errors, ['formatBlock error: Error: boom', 'blockquote error: Error: boom']);
  });
});

test('without a selection the quotation button changes nothing; getSelectedNodes finds nothing', async () => {
  const { page } = suite.editor;
  await prepare(page, '<blockquote>q</blockquote>');
  const got = await page.evaluate(() => {
    const manager = window.app.editorManager;
    const body = manager.getActiveEditor();
    getSelection().removeAllRanges();
    // Focusing a body puts a caret into it, so take the range away afterwards too.
    body.focus();
    getSelection().removeAllRanges();
    return manager.getSelectedNodes(body).length;
  });
  assert.equal(got, 0);
});
