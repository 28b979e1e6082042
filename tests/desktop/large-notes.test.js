// A large note in the real program keeps only the blocks near the screen in
// its body; real keys that go to its ends or select all of it act on the
// whole note, and what auto-save writes is exactly the note.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { pressKeys, typeText, useScreenAndFolder, withProgram } from './session.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-large-', (display, folder) => {
  x = display;
  dir = folder;
});

const FILLER = '今日の議題は予定表の見直しです。The quick brown <b>fox</b> jumps over the lazy dog.';
// About 800,000 characters of markup: above the size from which a note is windowed.
const LARGE = Array.from({ length: 9000 }, (_, i) => `<p>${i} ${FILLER}</p>`).join('');

const savedContent = (path) => {
  try {
    return JSON.parse(readFileSync(path, 'utf8')).content;
  } catch {
    return null;
  }
};

// Waits until auto-save has written `expected` into the file.
const fileHolds = (path, expected, what) =>
  until(() => savedContent(path) === expected, { what, timeoutMs: 20000 });

test('real keys at the ends of a large note, and over all of it, reach every block, and auto-save writes exactly the note', async () => {
  const path = join(dir, 'large.lkp');
  writeFileSync(path, noteFileText('large', LARGE));
  await withProgram(x.display, [path], async (app) => {
    const shown = await app.session.execute(`const body = window.app.editorManager.getActiveEditor();
      return { blocks: body.children.length, gaps: body.querySelectorAll(':scope > .note-gap').length };`);
    assert.ok(shown.gaps > 0 && shown.blocks < 1000, `only the blocks near the screen: ${JSON.stringify(shown)}`);

    await pressKeys(app, 'ctrl+Home');
    await typeText(app, 'A');
    await pressKeys(app, 'ctrl+End');
    await typeText(app, 'Z');
    const edited = LARGE.replace('<p>0 ', '<p>A0 ').replace(/dog\.<\/p>$/, 'dog.Z</p>');
    await fileHolds(path, edited, 'both ends edited and saved');

    await pressKeys(app, 'ctrl+shift+Home');
    await pressKeys(app, 'Delete');
    await fileHolds(path, '<p><br></p>', 'all of it deleted and saved');

    await pressKeys(app, 'ctrl+z');
    await fileHolds(path, edited, 'the deletion undone and saved');

    // A selection stretched page by page past the blocks first shown: what
    // it covered goes, and nothing else. The engine may leave a line break
    // that keeps the paragraph it merged into open.
    await pressKeys(app, 'ctrl+Home');
    await pressKeys(app, ...Array(20).fill('shift+Next'));
    await pressKeys(app, 'Delete');
    await until(() => {
      const saved = savedContent(path)?.replace(/<br><\/p>/, '</p>');
      return saved !== undefined && saved !== edited && saved.startsWith('<p>') && edited.endsWith(saved.slice(3))
        && saved.length < edited.length - 100 * FILLER.length;
    }, { what: 'twenty pages deleted from the start and saved', timeoutMs: 20000 });

    await pressKeys(app, 'ctrl+a');
    await typeText(app, 'x');
    await fileHolds(path, '<p>x</p>', 'all of it typed over and saved');
  });
});
