// Editing with real keys, a real clipboard and the real screen: a picture
// pasted from the clipboard, Tab in a note and F6 out of it, Ctrl+Shift+V,
// and find's marks on formatted text as the engine draws them without
// compositing (the default without a GPU).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { pageOrigin, pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';

const run = promisify(execFile);

let x;
let dir;
useScreenAndFolder('larkspen-editing-keys-', (display, folder) => {
  x = display;
  dir = folder;
});

// Holds the clipboard with this file as this type until stopped, as a
// program the user copied from does.
async function ownClipboard(display, type, path) {
  const owner = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', path], {
    env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'],
  });
  await until(async () => {
    const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard', '-t', 'TARGETS'], { env: { ...process.env, DISPLAY: display } })
      .catch(() => ({ stdout: '' }));
    return stdout.split('\n').includes(type);
  }, { what: `the clipboard to offer ${type}` });
  return () => owner.kill();
}

const bodyHtml = (app) => app.session.execute('return window.app.editorManager.getActiveEditor().innerHTML;');

async function bodyBecomes(app, html, what) {
  try {
    await app.session.until(`window.app.editorManager.getActiveEditor().innerHTML === ${JSON.stringify(html)}`, what);
  } catch (error) {
    assert.equal(await bodyHtml(app), html, `${what}: ${error.message}`);
  }
}

function fill(app, html, caretAfter) {
  return app.session.execute(`const editor = window.app.editorManager;
    editor.setTabData(window.app.currentTabId, { title: '', content: ${JSON.stringify(html)} });
    const body = editor.getActiveEditor();
    body.focus();
    const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    range.selectNodeContents(body);
    range.collapse(false);
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      const at = t.data.indexOf(${JSON.stringify(caretAfter)});
      if (at >= 0) { range.setStart(t, at + ${caretAfter.length}); range.collapse(true); break; }
    }
    getSelection().removeAllRanges();
    getSelection().addRange(range);`);
}

test('a PNG on the clipboard is pasted with Ctrl+V at the caret as a fitted JPEG, and one Ctrl+Z takes it away', async () => {
  const png = join(dir, 'wide.png');
  await run('convert', ['-size', '2400x600', 'xc:#33aa66', png]);
  const stop = await ownClipboard(x.display, 'image/png', png);
  try {
    await withProgram(x.display, [], async (app) => {
      await fill(app, '<p>ab</p>', 'a');
      await pressKeys(app, 'ctrl+v');
      const got = await app.session.until(`(() => {
        const img = window.app.editorManager.getActiveEditor().querySelector('img');
        if (!img?.complete || !img.naturalWidth) return null;
        return [img.src.slice(0, 23), img.className, img.naturalWidth, img.naturalHeight, img.previousSibling?.data, img.nextSibling?.data];
      })()`, 'the pasted picture', 15000);
      assert.deepEqual(got, ['data:image/jpeg;base64,', 'rounded-image', 1200, 300, 'a', 'b']);
      await pressKeys(app, 'ctrl+z');
      await bodyBecomes(app, '<p>ab</p>', 'the picture undone in one step');
    });
  } finally {
    stop();
  }
});

test('Tab types a tab and keeps the caret; Shift+Tab harms nothing; F6 goes to the tab bar and back to the caret', async () => {
  await withProgram(x.display, [], async (app) => {
    await typeText(app, 'ab');
    await pressKeys(app, 'Left', 'Tab');
    await typeText(app, 'T');
    await pressKeys(app, 'shift+Tab');
    await typeText(app, 'S');
    await bodyBecomes(app, '<p>a<span class="Apple-tab-span" style="white-space:pre">\t</span>TSb</p>', 'a tab, then T and S at the caret');
    await pressKeys(app, 'F6');
    await app.session.until("document.activeElement?.getAttribute('role') === 'tab'", 'the active tab focused');
    await pressKeys(app, 'F6');
    await app.session.until("document.activeElement?.classList.contains('content-editable')", 'the body focused again');
    await typeText(app, 'X');
    await bodyBecomes(app, '<p>a<span class="Apple-tab-span" style="white-space:pre">\t</span>TSXb</p>', 'typing goes on where the caret was');
    // A list item's level, as before.
    await fill(app, '<ul><li>one</li><li>two</li></ul>', 'two');
    await pressKeys(app, 'Tab');
    await app.session.until("window.app.editorManager.getActiveEditor().querySelectorAll('ul ul').length === 1", 'the item indented');
    await pressKeys(app, 'shift+Tab');
    await app.session.until("window.app.editorManager.getActiveEditor().querySelectorAll('ul ul').length === 0", 'the item outdented');
  });
});

test('Ctrl+Shift+V pastes the text of what Ctrl+V pastes with its formatting', async () => {
  await withProgram(x.display, [], async (app) => {
    await fill(app, '<p>a <b>bold</b> word</p><p>|</p>', 'word');
    await app.session.execute(`const b = window.app.editorManager.getActiveEditor().querySelector('b');
      const range = document.createRange();
      range.selectNodeContents(b.parentNode);
      getSelection().removeAllRanges();
      getSelection().addRange(range);`);
    await pressKeys(app, 'ctrl+c');
    await app.session.execute(`const p = window.app.editorManager.getActiveEditor().lastChild;
      p.replaceChildren(document.createElement('br'));
      getSelection().collapse(p, 0);`);
    await pressKeys(app, 'ctrl+shift+v');
    await bodyBecomes(app, '<p>a <b>bold</b> word</p><p>a bold word</p>', 'the text alone');
    await pressKeys(app, 'ctrl+v');
    const rich = await app.session.until(`(() => {
      const html = window.app.editorManager.getActiveEditor().innerHTML;
      return html.includes('worda') && html;
    })()`, 'the formatted paste');
    // WebKit copies the spaces beside the bold word as no-break spaces.
    assert.match(rich, /<p>a bold worda(&nbsp;| )<b>bold<\/b>(&nbsp;| )word<\/p>/);
  });
});

// Reads the screen's pixels (RGB) once.
async function screenPixels(display) {
  const { stdout } = await run('import', ['-window', 'root', '-depth', '8', 'rgb:-'], {
    env: { ...process.env, DISPLAY: display }, encoding: 'buffer', maxBuffer: 64 * 1024 * 1024,
  });
  return stdout;
}

// For every character of the body that is on screen: its box on the screen
// and whether the query matches it.
const CHARACTERS = `(() => {
  const body = window.app.editorManager.getActiveEditor();
  const query = document.getElementById('findInput').value.toLowerCase();
  const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
  const chars = [];
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    for (let i = 0; i < t.data.length; i += 1) chars.push([t, i]);
  }
  const text = chars.map(([t, i]) => t.data[i]).join('').toLowerCase();
  const matched = new Array(chars.length).fill(false);
  for (let at = query ? text.indexOf(query) : -1; at >= 0; at = text.indexOf(query, at + 1)) {
    for (let k = at; k < at + query.length; k += 1) matched[k] = true;
  }
  const range = document.createRange();
  return chars.map(([t, i], n) => {
    range.setStart(t, i);
    range.setEnd(t, i + 1);
    const r = range.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return { ch: t.data[i], box: [r.left, r.top, r.width, r.height], shown: body.contains(hit) && r.width > 2, matched: matched[n] };
  });
})()`;

function hexColour(value) {
  const hex = value.trim().replace('#', '');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

// A character is marked when a good part of its box is in a mark's colour.
function markedOnScreen(pixels, width, origin, chars, colours) {
  return chars.map(({ box: [left, top, w, h] }) => {
    let inColour = 0;
    let all = 0;
    for (let y = Math.ceil(top + 1); y < top + h - 1; y += 1) {
      for (let xx = Math.ceil(left + 1); xx < left + w - 1; xx += 1) {
        const at = ((Math.round(origin[1] + y) * width) + Math.round(origin[0] + xx)) * 3;
        const px = [pixels[at], pixels[at + 1], pixels[at + 2]];
        all += 1;
        if (colours.some((c) => c.every((v, k) => Math.abs(v - px[k]) <= 2))) inColour += 1;
      }
    }
    return all > 0 && inColour / all > 0.2;
  });
}

// How long the screen may take to show what the search marks.
const PAINT_SETTLE_MS = 5000;

test('find marks on screen exactly the characters that match, letter by letter, over formatted text', async () => {
  await withProgram(x.display, [], async (app) => {
    await fill(app, '<p><br></p><p><br></p><p><b>rich</b> <i>rare</i> <u>road</u> ran <b>r</b>ock <b>ra</b>in</p>'
      + '<p>rich <b>rai</b>n <i>r</i>ain <b><i>ria</i></b>l around</p>', 'around');
    const origin = await pageOrigin(x.display, app);
    const colours = hexColour(await app.session.execute("return getComputedStyle(document.documentElement).getPropertyValue('--find-match');"));
    const current = hexColour(await app.session.execute("return getComputedStyle(document.documentElement).getPropertyValue('--find-current');"));
    await pressKeys(app, 'ctrl+f');
    await app.session.until("document.activeElement?.id === 'findInput'", 'the find field');
    for (const letter of ['r', 'a', 'i', 'BackSpace', 'BackSpace', 'o', 'BackSpace', 'BackSpace']) {
      const before = await app.session.execute("return document.getElementById('findInput').value;");
      await pressKeys(app, letter);
      await app.session.until(`document.getElementById('findInput').value !== ${JSON.stringify(before)}`, `the key ${letter}`);
      const query = await app.session.execute("return document.getElementById('findInput').value;");
      let last = null;
      try {
        await until(async () => {
          const chars = (await app.session.execute(`return ${CHARACTERS};`)).filter((c) => c.shown && c.ch.trim() !== '');
          const marked = markedOnScreen(await screenPixels(x.display), 1600, origin, chars, [colours, current]);
          last = chars.map((c, i) => `${c.ch}${c.matched ? '+' : ''}${marked[i] ? '*' : ''}`).join('');
          return chars.every((c, i) => c.matched === marked[i]);
        }, { what: `the marks for "${query}"`, timeoutMs: PAINT_SETTLE_MS, intervalMs: 200 });
      } catch {
        assert.fail(`"${query}": marks (*) differ from matches (+) after ${PAINT_SETTLE_MS} ms: ${last}`);
      }
    }
  }, { env: { LARKSPEN_THEME: 'light' } });
});
