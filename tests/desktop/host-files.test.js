// What the host does to files on the real program: a save changes only the
// bytes (hard links kept), refuses what it cannot write, survives notes it
// cannot read, will not overwrite another instance's save unasked, and a
// save killed at any moment leaves the old note or the new one whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { linkSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { freshProfile, isAlive, programPidWith, repoRoot, startProgram } from '../../support/program.js';
import { sleep, until } from '../../support/timing.js';
import { dragBetweenWindows, findWindow } from '../../support/xdotool.js';
import { typeIntoFileDialog } from '../support/file-dialog.js';
import { openProgram, INVOKE, useScreenAndFolder, withProgram as withProgramOn } from './session.js';
import { ERROR } from '../../src/edit/js/protocol.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-host-files-', (display, folder) => {
  x = display;
  dir = folder;
});

// The host's own commands need no page beyond the bridge.
const withProgram = (args, fn) => withProgramOn(x.display, args, fn, { waitForPage: false });

const invoke = (app, name, args) => app.run(`${INVOKE} return __invoke(args[0], args[1]);`, name, args);

const note = noteFileText;

// The program the driver started for `app`: the one whose environment
// carries this session's own profile folder.
const programPid = (app) => programPidWith(`XDG_DATA_HOME=${app.profile.env.XDG_DATA_HOME}`);

// Bytes the program's file worker has put into files so far, counted by the
// kernel for its thread as each page is written (so it grows during one
// large write), or null once the program has gone.
function workerBytesWritten(pid) {
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      if (readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim() !== 'larkspen-io') continue;
      return Number(/write_bytes: (\d+)/.exec(readFileSync(`/proc/${pid}/task/${tid}/io`, 'utf8'))[1]);
    }
    return 0;
  } catch {
    return null;
  }
}

test('a note with a second hard link keeps both names after a save from the page', async () => {
  const path = join(dir, 'linked.lkp');
  const other = join(dir, 'linked-too.lkp');
  const original = note('二つの名前', '<p>from disk</p>');
  writeFileSync(path, original);
  linkSync(path, other);
  const inode = statSync(path).ino;
  await withProgram([path], async (app) => {
    await app.session.until(`document.querySelectorAll('.tab-item').length === 2`, 'the note opened', 15000);
    await app.run(`
      const id = window.app.currentTabId;
      const body = document.getElementById('contentEditable-' + id);
      body.innerHTML = '<p>saved through one name</p>';
      body.dispatchEvent(new Event('input', { bubbles: true }));
      await window.app.editorManager.saveCurrentTab();`);
    await until(() => readFileSync(path, 'utf8') !== original, { what: 'the save', timeoutMs: 10000 });
  });
  const saved = JSON.parse(readFileSync(path, 'utf8'));
  assert.equal(saved.content, '<p>saved through one name</p>');
  assert.equal(readFileSync(other, 'utf8'), readFileSync(path, 'utf8'));
  assert.equal(statSync(path).ino, inode);
  assert.equal(statSync(path).nlink, 2);
});

test('a save to a named pipe is refused at once and the next read still works', async () => {
  const pipe = join(dir, 'pipe.lkp');
  execFileSync('mkfifo', [pipe]);
  writeFileSync(join(dir, 'after-pipe.txt'), 'まだ読める');
  await withProgram([], async (app) => {
    // Bounded by the driver's script timeout: a worker stuck on the pipe
    // would never answer.
    const saved = await invoke(app, 'save_file_overwrite', { path: pipe, data: '{}' });
    assert.deepEqual(saved, ['err', 'not a regular file: devices, pipes and sockets cannot be opened', ERROR.notRegularFile, null]);
    assert.deepEqual(await invoke(app, 'read_file_content', { path: join(dir, 'after-pipe.txt') }), ['ok', 'まだ読める']);
  });
});

test('a note holding a number beyond a double is refused by the open dialog and the program goes on', async () => {
  const path = join(dir, 'huge-number.lkp');
  writeFileSync(path, '{"title":"t","content":"<p>c</p>","imageData":{"scale":1e400}}');
  await withProgram([], async (app) => {
    const pid = programPid(app);
    await app.session.execute(`${INVOKE}
      window.__result = undefined;
      __invoke('show_open_dialog').then((r) => (window.__result = r));`);
    await typeIntoFileDialog(x.display, app.mainWindow, path, { open: true });
    const [outcome, message, code] = await app.session.until('window.__result', 'the open answer');
    assert.equal(outcome, 'err');
    assert.equal(code, ERROR.notJson);
    assert.match(message, /number overflow parsing '1e400'/);
    assert.ok(isAlive(pid));
    assert.deepEqual(await invoke(app, 'app.name'), ['ok', 'Larkspen']);
  });
});

test('two instances on one note: the second cannot overwrite the first one\'s save unasked', async () => {
  const path = join(dir, 'shared.lkp');
  writeFileSync(path, note('共有', '<p>original</p>'));
  const first = await openProgram(x.display);
  try {
    const second = await openProgram(x.display);
    try {
      for (const app of [first, second]) assert.equal((await invoke(app, 'read_file_content', { path }))[0], 'ok');
      const firsts = note('共有', '<p>the first window saved this</p>');
      assert.equal((await invoke(first, 'save_file_overwrite', { path, data: firsts }))[1]?.success, true);

      const refused = await invoke(second, 'save_file_overwrite', { path, data: note('共有', '<p>second</p>') });
      assert.deepEqual([refused[0], refused[2]], ['err', ERROR.changedOnDisk], String(refused));
      assert.equal(readFileSync(path, 'utf8'), firsts);

      const seconds = note('共有', '<p>the second window, asked, saved this</p>');
      const forced = await invoke(second, 'save_file_overwrite', { path, data: seconds, force: true });
      assert.equal(forced[1]?.success, true, String(forced));
      assert.equal(readFileSync(path, 'utf8'), seconds);
      // Now the first one is behind.
      assert.equal((await invoke(first, 'save_file_overwrite', { path, data: firsts }))[0], 'err');
    } finally {
      await second.close();
    }
  } finally {
    await first.close();
  }
});

test('a dropped file whose name is not UTF-8 is left out of the drop, the others arrive', async () => {
  const good = join(dir, 'dropped-good.lkp');
  writeFileSync(good, '{}');
  const latin1 = Buffer.concat([Buffer.from(join(dir, 'caf')), Buffer.from([0xe9]), Buffer.from('.lkp')]);
  writeFileSync(latin1, '{}');
  await withProgram([], async (app) => {
    const source = spawn(join(repoRoot, 'build/tests/larkspen_drag_source'),
      [`file://${encodeURI(dir)}/caf%E9.lkp`, good], { env: { ...process.env, DISPLAY: x.display }, stdio: 'ignore' });
    try {
      await app.run(`
        window.__drops = [];
        await __HOST__.event.listen('file-drop', (e) => window.__drops.push(e.payload));`);
      const sourceWindow = await findWindow(x.display, 'drag-source');
      await dragBetweenWindows(x.display, sourceWindow, app.mainWindow);
      assert.deepEqual(await app.session.until('window.__drops.length && window.__drops', 'file-drop event'), [[good]]);
    } finally {
      source.kill();
    }
  });
});

// How long the program may take to end after a signal before the test says it did not.
const SIGNAL_EXIT_WAIT_MS = 10000;

test('SIGTERM and SIGINT close the program through its main loop, status 0', async () => {
  for (const signal of ['SIGTERM', 'SIGINT']) {
    const profile = freshProfile();
    const program = startProgram(x.display, profile);
    try {
      await findWindow(x.display, 'Larkspen');
      program.child.kill(signal);
      const ended = await Promise.race([program.exited, sleep(SIGNAL_EXIT_WAIT_MS).then(() => null)]);
      assert.ok(ended, `still running ${SIGNAL_EXIT_WAIT_MS} ms after ${signal}`);
      assert.deepEqual({ code: ended.code, signal: ended.signal }, { code: 0, signal: null }, `${signal}: ${ended.stderr}`);
    } finally {
      program.child.kill('SIGKILL');
      profile.remove();
    }
  }
});

test('a save of tens of megabytes killed at any moment leaves the old note or the new one, whole', async (t) => {
  const path = join(dir, 'killed.lkp');
  const oldNote = note('古い', `<p>${'古'.repeat(6e6)}</p>`);
  const newNote = note('新しい', `<p>${'n'.repeat(30e6)}</p>`);
  const newBytes = Buffer.byteLength(newNote);
  // Kill points by how far the save had gone: before the request reached
  // the file worker, as it began to write, half-way, with every byte
  // written (the flush and the rename still to come), and once answered.
  const moments = [
    { name: 'before the write' },
    { name: 'as the write begins', written: 1 },
    { name: 'half-way', written: newBytes / 2 },
    { name: 'with every byte written', written: newBytes },
    { name: 'once answered', answered: true },
  ];
  const outcomes = [];
  for (const moment of moments) {
    writeFileSync(path, oldNote);
    await withProgram([], async (app) => {
      const pid = programPid(app);
      const before = workerBytesWritten(pid);
      await app.session.execute(`${INVOKE}
        const [path, title, length] = arguments;
        const data = JSON.stringify({ title, content: '<p>' + 'n'.repeat(length) + '</p>', imageData: {},
          date: '2024-01-01T00:00:00.000Z', lastEdited: 'then' });
        window.__saved = undefined;
        __invoke('save_file_overwrite', { path, data }).then((r) => (window.__saved = r));`, path, '新しい', 30e6);
      if (moment.written) {
        // Polled closely: a save of megabytes takes milliseconds.
        await until(() => {
          const written = workerBytesWritten(pid);
          return written === null || written - before >= moment.written;
        }, { what: `the worker to write ${moment.written} bytes`, timeoutMs: 60000, intervalMs: 1 });
      }
      if (moment.answered) {
        const [outcome, answer] = await app.session.until('window.__saved', 'the answer', 60000);
        assert.deepEqual([outcome, answer.success], ['ok', true]);
      }
      process.kill(pid, 'SIGKILL');
      await until(() => !isAlive(pid), { what: 'the program to die' });
    });
    const text = readFileSync(path, 'utf8');
    assert.ok(text === oldNote || text === newNote, `${moment.name}: the note is neither the old nor the new one whole`);
    JSON.parse(text);
    outcomes.push(`${moment.name}: ${text === oldNote ? 'old' : 'new'}`);
    assert.deepEqual(readdirSync(dir).filter((name) => name.startsWith('.larkspen-save')), [], `${moment.name}: left behind`);
  }
  assert.ok(outcomes.at(-1).endsWith('new'), 'an answered save is on disk');
  t.diagnostic(outcomes.join('; '));
});
