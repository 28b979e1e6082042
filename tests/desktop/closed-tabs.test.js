// The bin of closed tabs on the real program: an unsaved tab closed with OK
// to the question is on disk in the bin, and comes back with Ctrl+Shift+T
// after a restart as it was, caret and all; the list under the + button
// brings back the one chosen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile } from '../../support/program.js';
import { until } from '../../support/timing.js';
import { findDialog, windowGone, xdotool } from '../../support/xdotool.js';
import { PAGE_READY, openProgram, pressKeys, typeText, useScreenAndFolder } from './session.js';
import { READ_TABS } from '../support/tabs.js';

let x;
useScreenAndFolder('larkspen-closed-tabs-', (display) => {
  x = display;
});

const binFolder = (profile) => join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts', 'closed');
const binned = (profile) => (existsSync(binFolder(profile)) ? readdirSync(binFolder(profile)).filter((n) => n.endsWith('.closed')) : []);

async function start(profile) {
  const app = await openProgram(x.display, [], { profile });
  await app.session.until(`${PAGE_READY} && document.activeElement?.classList.contains('content-editable')`,
    'the page ready', 20000);
  return app;
}

const tabCount = (app, count, what) => app.session.until(`document.querySelectorAll('.tab-item').length === ${count}`, what);

// A new tab with `text` typed in, then the caret moved `left` characters back.
async function typedTab(app, text, left = 0) {
  await pressKeys(app, 'ctrl+t');
  await app.session.until("document.activeElement?.classList.contains('content-editable') && window.app.editorManager.getActiveEditor().textContent === ''", 'a new tab');
  await typeText(app, text);
  await app.session.until(`window.app.editorManager.getActiveEditor().textContent === ${JSON.stringify(text)}`, 'the typing');
  for (let n = 0; n < left; n += 1) await pressKeys(app, 'Left');
}

// Ctrl+W, and the question's 保存せずに閉じる.
async function closeWithoutSaving(app, tabsLeft) {
  await pressKeys(app, 'ctrl+w');
  const question = await findDialog(x.display, app.mainWindow);
  await xdotool(x.display, 'windowactivate', '--sync', question.id);
  await xdotool(x.display, 'key', 'alt+w');
  await windowGone(x.display, question.id);
  await tabCount(app, tabsLeft, 'the tab closed');
}

test('an unsaved tab closed with OK comes back with Ctrl+Shift+T after a restart, as it was', async () => {
  const profile = freshProfile();
  try {
    let app = await start(profile);
    try {
      await typedTab(app, 'abcdef', 3);
      await closeWithoutSaving(app, 1);
      const [entry] = binned(profile);
      assert.ok(entry, 'the bin holds it on disk');
      assert.equal(statSync(join(binFolder(profile), entry)).mode & 0o777, 0o600);
      assert.equal(statSync(binFolder(profile)).mode & 0o777, 0o700);
    } finally {
      await app.close();
    }

    app = await start(profile);
    try {
      await pressKeys(app, 'ctrl+shift+t');
      await tabCount(app, 2, 'the tab back');
      await app.session.until("document.activeElement?.classList.contains('content-editable')", 'the caret in it');
      await typeText(app, 'X');
      await app.session.until("window.app.editorManager.getActiveEditor().textContent === 'abcXdef'", 'X typed at the caret');
      const [, back] = await app.session.execute(READ_TABS);
      assert.deepEqual([back.active, back.unsaved, back.path, back.marked], [true, true, null, true]);
      // Its draft holds it now; the bin let it go.
      await until(() => binned(profile).length === 0, { what: 'the entry to leave the bin' });
    } finally {
      await app.close();
    }
  } finally {
    profile.remove();
  }
});

test('the list of closed tabs opens by key and brings back the one chosen', async () => {
  const profile = freshProfile();
  const app = await start(profile);
  try {
    await typedTab(app, 'first');
    await closeWithoutSaving(app, 1);
    await typedTab(app, 'second');
    await closeWithoutSaving(app, 1);
    await pressKeys(app, 'ctrl+shift+l');
    await app.session.until("document.activeElement?.classList.contains('closed-tabs-item')", 'the list with the focus');
    await pressKeys(app, 'Down', 'Return');
    await tabCount(app, 2, 'the chosen tab back');
    assert.equal(await app.session.execute('return window.app.editorManager.getActiveEditor().textContent;'), 'first');
    assert.equal(await app.session.execute("return document.getElementById('closedTabsMenu');"), null);
  } finally {
    await app.close();
    profile.remove();
  }
});
