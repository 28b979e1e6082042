// Drafts on the real program: work in tabs survives kill -9 and is offered
// back at the next start (restore brings it back; later, the default,
// keeps it for the next start; discard, asked twice, lets it go), a clean close
// leaves nothing to offer, and a running instance's drafts are never
// offered by another.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { freshProfile, isAlive, programPidWith } from '../../support/program.js';
import { closeLikeAUser, closeUntilDialog, visibleWindows, windowGone, xdotool } from '../../support/xdotool.js';
import { openProgram, useScreenAndFolder } from './session.js';
import { READ_TABS } from '../support/tabs.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-drafts-', (display, folder) => {
  x = display;
  dir = folder;
});

const note = noteFileText;

const draftsRoot = (profile) => join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts');

// The instances' folders under the drafts root.
function instanceFolders(profile) {
  const root = draftsRoot(profile);
  if (!existsSync(root)) return [];
  return readdirSync(root).filter((name) => /^\d+-[0-9a-f]+$/.test(name)).map((name) => join(root, name));
}

// The drafts in one instance's folder: each file's header line and body.
function draftsIn(folder) {
  const drafts = [];
  for (const name of readdirSync(folder).filter((n) => n.endsWith('.draft'))) {
    let text;
    try {
      text = readFileSync(join(folder, name), 'utf8');
    } catch {
      continue; // replaced or discarded meanwhile
    }
    const end = text.indexOf('\n');
    drafts.push({ ...JSON.parse(text.slice(0, end)), body: text.slice(end + 1) });
  }
  return drafts;
}

const allDrafts = (profile) => instanceFolders(profile).flatMap(draftsIn);

// Started by the driver with `name` in its environment, to be told apart
// from other instances in the same profile.
async function start(profile, name, args = []) {
  const app = await openProgram(x.display, args, { profile, env: { LARKSPEN_TEST_INSTANCE: name } });
  app.pid = programPidWith(`LARKSPEN_TEST_INSTANCE=${name}`);
  return app;
}

async function killHard(app) {
  process.kill(app.pid, 'SIGKILL');
  await until(() => !isAlive(app.pid), { what: 'the program to die' });
}

// Start-up has settled: the drafts question was answered or never asked.
const settled = (app, tabs) => app.session.until(`window.app.drafts.checked
  && document.querySelectorAll('.tab-item').length === ${tabs}
  && document.activeElement?.classList.contains('content-editable')`, 'start-up to settle', 20000);

// The question over the window: the one visible window smaller than the
// main window's minimum size (both carry the program's name).
async function question() {
  let found;
  await until(async () => {
    found = (await visibleWindows(x.display)).find((w) => w.width > 50 && w.width < 800);
    return Boolean(found);
  }, { what: 'the drafts question', timeoutMs: 20000 });
  return found;
}

async function answer(key) {
  const box = await question();
  await xdotool(x.display, 'windowactivate', '--sync', box.id);
  await xdotool(x.display, 'key', key);
  await windowGone(x.display, box.id);
}

async function typeKeys(app, ...keys) {
  await xdotool(x.display, 'windowactivate', '--sync', app.mainWindow);
  for (const key of keys) {
    if (key.startsWith('key:')) await xdotool(x.display, 'key', '--clearmodifiers', ...key.slice(4).split(' '));
    else await xdotool(x.display, 'type', '--delay', '20', key);
  }
}

// Keys reach the page a moment after xdotool has sent them.
const bodyHolds = (app, id, text) => app.session.until(
  `document.getElementById('contentEditable-${id}').textContent.includes(${JSON.stringify(text)})`, `"${text}" typed`);

const switchTo = (app, id) => app.session.execute('window.app.editorManager.switchTab(arguments[0]);', id);

// Title, body, tie and unsaved state of every tab, in order.
const tabsShown = (app) => app.session.execute(READ_TABS);

// A picture of a few megabytes (noise does not compress) at the caret of a
// new tab, as an insert from the page does it.
const NEW_TAB_WITH_PICTURE = `
  const [title] = args;
  const editor = window.app.editorManager;
  const id = editor.createNewTab();
  const titleField = document.getElementById('titleInput-' + id);
  titleField.value = title;
  titleField.dispatchEvent(new Event('input', { bubbles: true }));
  const canvas = document.createElement('canvas');
  canvas.width = 1000; canvas.height = 1000;
  const context = canvas.getContext('2d');
  const pixels = context.createImageData(1000, 1000);
  for (let i = 0; i < pixels.data.length; i++) pixels.data[i] = i % 4 === 3 ? 255 : Math.random() * 256;
  context.putImageData(pixels, 0, 0);
  editor.insertHtmlAt(editor.caretTarget(), '<p>noise <img src="' + canvas.toDataURL('image/png') + '" alt="noise"></p>');
  return id;`;

test('after kill -9 the next start asks; OK brings back the three tabs, titles, bodies, ties and line ends', async () => {
  const profile = freshProfile();
  const notePath = join(dir, 'tied.lkp');
  const textPath = join(dir, 'crlf.txt');
  writeFileSync(notePath, note('tied', '<p>on disk</p>'));
  writeFileSync(textPath, 'one\r\ntwo\r\n');
  let before;
  try {
    const first = await start(profile, 'first');
    try {
      await settled(first, 1);
      await first.run('await window.app.loadFileFromPath(args[0]); await window.app.loadFileFromPath(args[1]);', notePath, textPath);
      // Another program changes both files: their auto-saves hold off, and
      // the work typed below lives only in the tabs and their drafts.
      writeFileSync(notePath, note('tied', '<p>changed elsewhere</p>'));
      writeFileSync(textPath, 'changed\r\nelsewhere\r\n');
      const [, noteTab, textTab] = (await tabsShown(first)).map((t) => t.id);
      await switchTo(first, noteTab);
      await typeKeys(first, 'key:ctrl+End');
      await typeKeys(first, ' typed in the note');
      await bodyHolds(first, noteTab, 'on disk typed in the note');
      await switchTo(first, textTab);
      await typeKeys(first, 'key:ctrl+Home');
      await typeKeys(first, 'zero ');
      await bodyHolds(first, textTab, 'zero one');
      const pictureTab = await first.run(NEW_TAB_WITH_PICTURE, '絵のタブ');
      await until(async () => {
        const drafts = allDrafts(profile);
        if (drafts.length !== 3) return false;
        before = await tabsShown(first);
        return before.slice(1).every((tab) => drafts.some((d) => d.tab === tab.id && d.body === tab.body));
      }, { what: 'the three drafts on disk, as the tabs show them', timeoutMs: 20000 });
      const byTab = Object.fromEntries(allDrafts(profile).map((d) => [d.tab, d]));
      assert.deepEqual([byTab[noteTab].path, byTab[noteTab].kind], [notePath, 'note']);
      assert.deepEqual([byTab[textTab].path, byTab[textTab].kind, byTab[textTab].lineEnding], [textPath, 'text', '\r\n']);
      assert.deepEqual([byTab[pictureTab].path, byTab[pictureTab].title], [null, '絵のタブ']);
      assert.ok(byTab[pictureTab].body.length > 3e6, `a picture of a few megabytes: ${byTab[pictureTab].body.length}`);
      await killHard(first);
    } finally {
      await first.close();
    }
    const killedFolders = instanceFolders(profile);

    const second = await start(profile, 'second');
    try {
      await answer('alt+r'); // restore
      await settled(second, 4);
      const after = await tabsShown(second);
      const shape = (tabs) => tabs.map(({ title, body, path }) => ({ title, body, path }));
      assert.deepEqual(shape(after.slice(1)), shape(before.slice(1)));
      assert.deepEqual(after.map((t) => t.unsaved), [false, true, true, true]);
      assert.ok(killedFolders.every((folder) => !existsSync(folder)), 'the old drafts are gone');
      await until(() => allDrafts(profile).length === 3, { what: 'the restored tabs\' own drafts', timeoutMs: 20000 });
      assert.equal(readFileSync(textPath, 'utf8'), 'changed\r\nelsewhere\r\n', 'nothing written unasked');

      await switchTo(second, after.find((tab) => tab.path === textPath).id);
      await typeKeys(second, 'key:ctrl+s');
      await until(() => readFileSync(textPath, 'utf8') !== 'changed\r\nelsewhere\r\n', { what: 'the text file saved' });
      assert.equal(readFileSync(textPath, 'utf8'), 'zero one\r\ntwo\r\n');
    } finally {
      await second.close();
    }
  } finally {
    profile.remove();
  }
});

// Starts, types into the first tab and waits for its draft, then kills.
async function leaveADraft(profile, name, text) {
  const app = await start(profile, name);
  try {
    await settled(app, 1);
    await typeKeys(app, text);
    await until(() => allDrafts(profile).some((d) => d.body.includes(text)), { what: `the draft of "${text}"`, timeoutMs: 20000 });
    await killHard(app);
  } finally {
    await app.close();
  }
}

test('Escape brings back nothing and keeps the drafts for the next start; discard, said twice, lets them go', async () => {
  const profile = freshProfile();
  try {
    await leaveADraft(profile, 'first', 'keep it for later');
    const kept = instanceFolders(profile);
    const second = await start(profile, 'second');
    try {
      await answer('Escape'); // later
      await settled(second, 1);
      assert.deepEqual((await tabsShown(second)).map((t) => t.body), ['<p><br></p>']);
      assert.ok(kept.every((folder) => existsSync(folder)), 'the old drafts stay');
    } finally {
      await second.close();
    }
    const third = await start(profile, 'third');
    try {
      await answer('alt+d'); // discard…
      await answer('Escape'); // …and not after all
      await settled(third, 1);
      assert.ok(kept.every((folder) => existsSync(folder)), 'a discard said once changes nothing');
    } finally {
      await third.close();
    }
    const fourth = await start(profile, 'fourth');
    try {
      await answer('alt+d');
      await answer('alt+d');
      await settled(fourth, 1);
      await until(() => kept.every((folder) => !existsSync(folder)), { what: 'the old drafts to go' });
    } finally {
      await fourth.close();
    }
  } finally {
    profile.remove();
  }
});

test('a clean close leaves nothing to offer: nothing unsaved, or OK to the close question', async () => {
  const profile = freshProfile();
  try {
    for (const [what, undo] of [['nothing unsaved', true], ['OK to the close question', false]]) {
      const app = await start(profile, what.replace(/\W/g, '-'));
      try {
        await settled(app, 1);
        await typeKeys(app, 'draft first');
        await until(() => allDrafts(profile).length === 1, { what: `${what}: the draft`, timeoutMs: 20000 });
        if (undo) {
          await typeKeys(app, 'key:ctrl+z ctrl+z ctrl+z ctrl+z');
          await until(() => allDrafts(profile).length === 0, { what: `${what}: undone back, the draft goes`, timeoutMs: 20000 });
          // A key press can be lost while the window manager settles the focus.
          for (let attempt = 0; attempt < 3 && isAlive(app.pid); attempt++) {
            await closeLikeAUser(x.display, app.mainWindow);
            await until(() => !isAlive(app.pid), { what: `${what}: the program to end`, timeoutMs: 5000 }).catch(() => {});
          }
        } else {
          const box = await closeUntilDialog(x.display, app.mainWindow);
          await xdotool(x.display, 'windowactivate', '--sync', box.id);
          await xdotool(x.display, 'key', 'alt+o');
        }
        await until(() => !isAlive(app.pid), { what: `${what}: the program to end` });
        assert.deepEqual(instanceFolders(profile), [], what);
      } finally {
        await app.close();
      }
      // `settled` is reached only once the question is answered, or was never asked.
      const next = await start(profile, `${what.replace(/\W/g, '-')}-next`);
      try {
        await settled(next, 1);
      } finally {
        await next.close();
      }
    }
  } finally {
    profile.remove();
  }
});

test('two instances at once: a third offers only the killed one\'s drafts while the other runs on', async () => {
  const profile = freshProfile();
  const typeInPage = (app, text) => app.session.execute(
    'window.app.editorManager.insertHtmlAt(window.app.editorManager.caretTarget(), arguments[0]);', `<p>${text}</p>`);
  try {
    const killed = await start(profile, 'killed');
    const running = await start(profile, 'running');
    try {
      await settled(killed, 1);
      await settled(running, 1);
      await typeInPage(killed, 'from the killed one');
      await typeInPage(running, 'from the running one');
      await until(() => instanceFolders(profile).length === 2 && allDrafts(profile).length === 2, { what: 'both drafts', timeoutMs: 20000 });
      const runningFolder = instanceFolders(profile).find((folder) => draftsIn(folder)[0]?.body.includes('running'));
      await killHard(killed);

      const third = await start(profile, 'third');
      try {
        await answer('alt+r');
        await settled(third, 2);
        const bodies = (await tabsShown(third)).map((t) => t.body);
        assert.ok(bodies[1].includes('from the killed one'), bodies[1]);
        assert.ok(isAlive(running.pid), 'the other instance runs on');
        assert.ok(draftsIn(runningFolder)[0].body.includes('from the running one'), 'its draft is untouched');
        assert.ok(await running.session.execute('return document.body.innerHTML.includes("from the running one");'));
      } finally {
        await third.close();
      }
    } finally {
      await killed.close();
      await running.close();
    }
  } finally {
    profile.remove();
  }
});
