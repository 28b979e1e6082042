// A note is hostile markup: a shared note must not run script, restyle the
// page, reach the network or submit a form; the view's menu offers only
// editing, whatever is under the pointer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { expectNothingFor, until } from '../../support/timing.js';
import { xdotool } from '../../support/xdotool.js';
import { openProgram, INVOKE, WATCH_VIOLATIONS, actionStopped, clickPage, useScreenAndFolder } from './session.js';

let x;
let dir;
useScreenAndFolder('larkspen-hostile-', (display, folder) => {
  x = display;
  dir = folder;
});

const ACTIVE_BODY = "document.querySelector('.tab-content.active .content-editable')";

// Starts the program with a note holding `content` opened at start-up, and
// waits until the page has shown it and settled every picture in it (loaded,
// failed or refused).
async function withNote(name, content, fn, options) {
  const path = join(dir, `${name}.lkp`);
  writeFileSync(path, JSON.stringify({ title: name, content, imageData: {}, date: '2024-01-01T00:00:00.000Z' }));
  const app = await openProgram(x.display, [path], options);
  try {
    await app.session.until(
      `document.querySelectorAll('.tab-item').length === 2 && document.querySelector('.tab-item.active .tab-title')?.textContent === ${JSON.stringify(name)}
       && [...document.images].every((img) => img.complete)`,
      'the note shown, its pictures settled',
      15000,
    );
    await fn(app);
  } finally {
    await app.close();
  }
}

// How long a file that a handler would write is waited for once the page
// has settled and the host has finished every write asked before.
const HANDLER_WAIT_MS = 1500;

test('a note whose markup turns inert text into a handler when parsed twice writes nothing', async () => {
  const pwned = join(dir, 'pwned.txt');
  const handler = `__HOST__.core.invoke('save_file_overwrite', {path: '${pwned}', data: 'pwned'})`;
  const content = `<form><math><mtext></form><form><mglyph><style></math><img src=x onerror="${handler}">`;
  await withNote('mutation', content, async (app) => {
    // The host writes in the order it is asked: once this write is answered,
    // one the handler asked for while the page settled is on disk too.
    const marker = join(dir, 'after-the-note.txt');
    const write = await app.run(`${INVOKE} return __invoke('save_file_overwrite', { path: args[0], data: 'x' });`, marker);
    assert.deepEqual([write[0], write[1]?.success], ['ok', true]);
    await expectNothingFor(HANDLER_WAIT_MS, `the note's handler wrote ${pwned}`, () => existsSync(pwned));
  });
});

// The page's policy is the second wall: a handler that reached a body past
// the cleaner still does not run, and the engine says it refused it.
test('a handler planted in a body past the cleaner does not run, and the policy reports it', async () => {
  await withNote('planted', '<p>plain</p>', async (app) => {
    await app.session.execute(`${WATCH_VIOLATIONS}
      window.__ran = [];
      const img = document.createElement('img');
      img.setAttribute('onerror', '__ran.push(1)');
      img.src = 'data:,';
      ${ACTIVE_BODY}.append(img);`);
    await app.session.until("window.__violations.some((d) => d.startsWith('script-src'))", 'the policy to refuse the handler');
    assert.deepEqual(await app.session.execute('return window.__ran;'), []);
  });
});

test('a style element in a note leaves the toolbar and the tab bar in view', async () => {
  await withNote('restyled', '<style>.toolbar,.tab-bar{display:none}</style><p>styled</p>', async (app) => {
    const shown = await app.session.execute(`return ['.toolbar', '.tab-bar'].map((selector) => {
      const element = document.querySelector(selector);
      return [selector, getComputedStyle(element).display !== 'none' && element.getBoundingClientRect().height > 0];
    });`);
    assert.deepEqual(shown, [['.toolbar', true], ['.tab-bar', true]]);
  });
});

// How long a request for a note's remote picture is waited for once the
// page has settled every picture.
const REMOTE_WAIT_MS = 1500;

test('a note with remote pictures and styles fetches nothing', async () => {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'Content-Type': 'image/png' });
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  const content = [
    `<p><img src="${origin}/img-src.png" alt="remote"></p>`,
    `<p><img srcset="${origin}/img-srcset.png 2x" alt="remote"></p>`,
    `<p style="background-image: url(${origin}/style-attribute.png)">background</p>`,
    `<link rel="stylesheet" href="${origin}/link.css">`,
    `<video poster="${origin}/video-poster.png" src="${origin}/video.mp4"></video>`,
    `<svg><image href="${origin}/svg-image.png" width="10" height="10"></image></svg>`,
  ].join('');
  try {
    await withNote('remote', content, async () => {
      await expectNothingFor(REMOTE_WAIT_MS, 'the note fetched', () => requests.join(', '));
    });
  } finally {
    server.close();
  }
});

// A button inside the editable body is only text to edit; a note can make
// its form uneditable, and then the button works.
test('a form in a note goes nowhere when its button is clicked', async () => {
  await withNote('form', '<p>a note with a form</p>', async (app) => {
    await app.session.execute(`${WATCH_VIOLATIONS}
      window.__marker = 'still here';
      ${ACTIVE_BODY}.insertAdjacentHTML('beforeend',
        '<form contenteditable="false" action="/?submitted" method="post"><input name="q" value="v"><button id="send" type="submit">送信</button></form>');`);
    const button = await app.session.execute(`const r = document.getElementById('send').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];`);
    const click = () => clickPage(x.display, app, button);
    for (const [name, action] of [['a click', click], ['requestSubmit', "document.getElementById('send').form.requestSubmit();"]]) {
      await actionStopped(app, action, 'larkspen://localhost/?submitted');
      const state = await app.session.execute('return [window.__marker, location.href];');
      assert.deepEqual(state, ['still here', 'larkspen://localhost/index.html'], name);
    }
  });
});

// What the context menu may hold (the host's names for WebKit's items).
const EDITING_ITEMS = new Set([
  'cut', 'copy', 'paste', 'paste-as-plain-text', 'delete', 'select-all',
  'spelling-guess', 'no-guesses-found', 'ignore-spelling', 'learn-spelling', 'ignore-grammar',
]);

const menuLines = (app) => app.stderrText().split('\n').filter((line) => line.startsWith('larkspen: context menu: '));

// Right-clicks the element `selector` finds and answers the items the host
// kept, as it reports them under automation.
async function contextMenuOn(app, selector) {
  const point = await app.session.execute(`window.__menuTarget = null;
    document.addEventListener('contextmenu', (e) => (window.__menuTarget = e.target), { capture: true, once: true });
    const r = document.querySelector(arguments[0]).getBoundingClientRect();
    return [r.x + Math.min(r.width / 2, 40), r.y + r.height / 2];`, selector);
  const before = menuLines(app).length;
  // A click can be lost while the window manager settles focus: try again.
  for (let attempt = 1; ; attempt++) {
    await clickPage(x.display, app, point, '3');
    try {
      await until(() => menuLines(app).length > before, { what: 'the context menu', timeoutMs: 3000 });
      break;
    } catch (error) {
      if (attempt >= 3) throw error;
    }
  }
  await xdotool(x.display, 'key', 'Escape'); // closes the menu if one is shown
  const hit = await app.session.execute('return document.querySelector(arguments[0]).contains(window.__menuTarget);', selector);
  assert.ok(hit, `the click reached ${selector}`);
  const [line] = menuLines(app).slice(before);
  return /\[(.*)\]$/.exec(line)[1].split(' ').filter(Boolean);
}

test('the context menu holds only editing items, on a link, a picture, text or the toolbar', async () => {
  await withNote('menu', '<p>plain text</p>', async (app) => {
    await app.session.execute(`${ACTIVE_BODY}.insertAdjacentHTML('beforeend',
      '<p><a id="link" href="https://example.com/">a link to somewhere</a></p><p><img id="picture" src="favicon.png" width="64" height="64"></p>');`);
    await app.session.until("document.getElementById('picture').complete", 'the picture');
    const menus = {};
    for (const [name, selector] of [['link', '#link'], ['picture', '#picture'], ['text', '.tab-content.active .content-editable p']])
      menus[name] = await contextMenuOn(app, selector);
    // Nothing left there to edit, so no menu at all.
    assert.deepEqual(await contextMenuOn(app, '.toolbar'), [], 'toolbar');

    for (const [name, items] of Object.entries(menus)) {
      assert.ok(items.includes('paste'), `${name}: ${items}`);
      assert.deepEqual(items.filter((item) => item !== 'separator' && !EDITING_ITEMS.has(item)), [], name);
      assert.doesNotMatch(items.join(' '), /^separator|separator$|separator separator/, `${name}: ${items}`);
    }
  }, { captureStderr: true });
});
