// The page talks to the real host: commands on real files, refusals, native
// boxes, file dialogs driven with xdotool, dropped files, the close question.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, existsSync, linkSync, statSync, symlinkSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { repoRoot } from '../../support/program.js';
import { expectNothingFor } from '../../support/timing.js';
import { closeLikeAUser, closeUntilDialog, dragBetweenWindows, findDialog, findWindow, visibleWindows, windowGone, xdotool } from '../../support/xdotool.js';
import { typeIntoFileDialog as typeIntoFileDialogOf, cancelFileDialog as cancelFileDialogOf } from '../support/file-dialog.js';
import { openProgram, INVOKE, WATCH_VIOLATIONS, actionStopped, useScreenAndFolder } from './session.js';
import { ERROR } from '../../src/edit/js/protocol.js';

// "<device>:<inode>" of the file a path names now, links followed: what the
// host answers as a file's identity.
const identityOf = (path) => {
  const { dev, ino } = statSync(path, { bigint: true });
  return `${dev}:${ino}`;
};

let x;
let dir;
useScreenAndFolder('larkspen-files-', (display, folder) => {
  x = display;
  dir = folder;
});

test('the page reaches the program\'s commands and only the granted built-ins', async () => {
  const note = join(dir, 'Memo.LKP');
  const app = await openProgram(x.display, ['--flag', note, 'other.txt']);
  try {
    writeFileSync(join(dir, 'sjis.txt'), Buffer.from([0x83, 0x81, 0x83, 0x82]));
    writeFileSync(join(dir, 'long.lkp'), 'x'.repeat(5000));
    const results = await app.run(
      `${INVOKE}
       const [dir, note] = args;
       return {
         hostType: typeof __HOST__.core.invoke + typeof __HOST__.event.listen + typeof __HOST__.dialog.confirm,
         cli: await __invoke('get_cli_args', { ignored: 1 }),
         write: await __invoke('save_file_overwrite', { path: dir + '/long.lkp', data: '短い' }),
         read: await __invoke('read_file_content', { path: dir + '/long.lkp' }),
         missing: await __invoke('read_file_content', { path: dir + '/missing.lkp' }),
         folder: await __invoke('read_file_content', { path: dir }),
         sjis: await __invoke('read_file_content', { path: dir + '/sjis.txt' }),
         noData: await __invoke('save_file_overwrite', { path: dir + '/never.lkp' }),
         numberPath: await __invoke('read_file_content', { path: 5 }),
         unknown: await __invoke('Get_cli_args'),
         refused: await __invoke('window.set_title', { title: 'hacked' }),
         title: await __invoke('window.title'),
         size: await __invoke('window.inner_size'),
         version: await __invoke('app.version'),
       };`,
      dir,
      note,
    );
    assert.equal(results.hostType, 'functionfunctionfunction');
    assert.deepEqual(results.cli, ['ok', note]);
    assert.deepEqual(results.write, ['ok', { identity: identityOf(join(dir, 'long.lkp')), success: true }]);
    assert.deepEqual(results.read, ['ok', '短い']);
    assert.deepEqual(results.missing, ['err', 'No such file or directory (os error 2)', ERROR.system, { errno: 2 }]);
    assert.deepEqual(results.folder, ['err', 'Is a directory (os error 21)', ERROR.system, { errno: 21 }]);
    assert.deepEqual(results.sjis, ['err', 'stream did not contain valid UTF-8', ERROR.notUtf8, null]);
    assert.match(results.noData[1], /`data`.*save_file_overwrite/);
    assert.equal(results.noData[2], ERROR.invalidArgs);
    assert.match(results.numberPath[1], /`path`.*read_file_content/);
    assert.equal(results.numberPath[2], ERROR.invalidArgs);
    assert.deepEqual(results.unknown, ['err', 'command Get_cli_args not found', ERROR.unknownCommand, null]);
    assert.deepEqual(results.refused, ['err', 'Command window.set_title not allowed by ACL', ERROR.notAllowed, null]);
    assert.deepEqual(results.title, ['ok', 'Larkspen']);
    assert.deepEqual(results.size, ['ok', { width: 1200, height: 800 }]);
    assert.deepEqual(results.version, ['ok', '0.1.0']);
    assert.equal(readFileSync(join(dir, 'long.lkp'), 'utf8'), '短い');
    assert.equal(existsSync(join(dir, 'never.lkp')), false);
    assert.equal(await app.session.title(), 'Larkspen');
  } finally {
    await app.close();
  }
});

test('a refusal is a HostError: the host\'s code, details and words, its text the words alone', async () => {
  const app = await openProgram(x.display);
  try {
    const results = await app.run(`
      const refusal = async (name, args) => {
        try {
          return ['answered', await __HOST__.core.invoke(name, args)];
        } catch (e) {
          return [e instanceof Error, e.name, e.code, e.details, e.message, String(e) === e.message && \`\${e}\` === e.message];
        }
      };
      return {
        host: await refusal('read_file_content', { path: args[0] }),
        builtIn: await refusal('window.set_title', { title: 'x' }),
        // Arguments that cannot be packed never leave the page.
        unpacked: await refusal('read_file_content', { path: 1n }),
      };`, join(dir, 'missing.lkp'));
    assert.deepEqual(results.host,
      [true, 'HostError', ERROR.system, { errno: 2 }, 'No such file or directory (os error 2)', true]);
    assert.deepEqual(results.builtIn,
      [true, 'HostError', ERROR.notAllowed, null, 'Command window.set_title not allowed by ACL', true]);
    assert.deepEqual(results.unpacked.slice(0, 4), [true, 'HostError', ERROR.invalidArgs, null]);
    assert.match(results.unpacked[4], /^invalid arguments for read_file_content: /);
  } finally {
    await app.close();
  }
});

test('open_file knows a file under each of its names, and asks first about one over the limit', async () => {
  const real = join(dir, 'identity.lkp');
  writeFileSync(real, '{}');
  writeFileSync(join(dir, 'identity-twin.lkp'), '{}');
  symlinkSync(real, join(dir, 'identity-symlink.lkp'));
  linkSync(real, join(dir, 'identity-hardlink.lkp'));
  // Sparse: its size is past the limit without its bytes on the disk.
  const big = join(dir, 'over-the-limit.lkp');
  writeFileSync(big, '');
  truncateSync(big, 100 * 2 ** 20 + 1);
  const app = await openProgram(x.display);
  try {
    const answers = await app.run(`${INVOKE}
      const answers = {};
      for (const name of ['identity', 'identity-symlink', 'identity-hardlink', 'identity-twin', 'over-the-limit'])
        answers[name] = await __invoke('open_file', { path: args[0] + '/' + name + '.lkp' });
      return answers;`, dir);
    const identity = (name) => answers[name][1]?.identity;
    assert.equal(identity('identity'), identityOf(real));
    assert.equal(identity('identity-symlink'), identity('identity'));
    assert.equal(identity('identity-hardlink'), identity('identity'));
    assert.notEqual(identity('identity-twin'), identity('identity'));
    const [outcome, , code, details] = answers['over-the-limit'];
    assert.deepEqual([outcome, code, details], ['err', ERROR.tooLarge, { path: big, size: 100 * 2 ** 20 + 1 }]);
  } finally {
    await app.close();
  }
});

// The host's refusal of a request without the run's token, on either road:
// the failure value's JSON, whose code the bridge script reads.
const REFUSED = JSON.stringify({ code: ERROR.refused, message: "request refused: only Larkspen's own page may call the host" });

// Every kind of character a note holds, repeated to megabytes.
const LARGE_UNIT = 'ノート 📝 \u0000 "quoted" \\ line\r\n';
const largeText = (bytes) => LARGE_UNIT.repeat(Math.ceil(bytes / LARGE_UNIT.length));

test('megabyte strings cross the bridge intact; its body road serves only the page\'s own requests', async () => {
  const app = await openProgram(x.display);
  try {
    const path = join(dir, 'large.lkp');
    const results = await app.run(
      `${INVOKE}
       const [path, unit] = args;
       const data = unit.repeat(Math.ceil(3e6 / unit.length));
       const write = await __invoke('save_file_overwrite', { path, data });
       const read = await __invoke('read_file_content', { path });
       const noToken = await fetch('/.bridge', { method: 'POST', body: '{}' });
       const wrongToken = await fetch('/.bridge', { method: 'POST', headers: { 'X-Larkspen-Bridge': 'guess' }, body: '{}' });
       const get = await fetch('/.bridge');
       return {
         write,
         readBack: read[0] === 'ok' && read[1] === data,
         noToken: [noToken.status, await noToken.text()],
         wrongToken: wrongToken.status,
         get: get.status,
         tokenLeftOnWindow: '__LARKSPEN_BRIDGE_TOKEN__' in window,
       };`,
      path,
      LARGE_UNIT,
    );
    assert.deepEqual(results, {
      write: ['ok', { identity: identityOf(path), success: true }],
      readBack: true,
      noToken: [403, REFUSED],
      wrongToken: 403,
      get: 405,
      tokenLeftOnWindow: false,
    });
    assert.ok(readFileSync(path, 'utf8') === largeText(3e6), 'the file holds exactly what the page sent');
  } finally {
    await app.close();
  }
});

test('a file\'s text arrives exactly, a leading byte-order mark included, small or large', async () => {
  const app = await openProgram(x.display);
  try {
    // Large strings take the body road, small ones travel inside the JSON.
    for (const [name, size] of [['small', 10], ['large', 100 * 1024]]) {
      const text = `\uFEFF${'bom テキスト\n'.repeat(Math.ceil(size / 10))}`;
      const path = join(dir, `bom-${name}.txt`);
      writeFileSync(path, text);
      const read = await app.run(`${INVOKE}
        const [answer, text] = await __invoke('read_file_content', { path: args[0] });
        return [answer, text.charCodeAt(0).toString(16), text.length, text === args[1]];`, path, text);
      assert.deepEqual(read, ['ok', 'feff', text.length, true], name);
    }
  } finally {
    await app.close();
  }
});

// What a message to the host needs besides the run's token.
const BARE_MESSAGE = `({ json: JSON.stringify({ cmd: 'read_file_content', args: { path: '/etc/hostname' } }), nonce: 'n', blobs: [] })`;
// How long a frame that did load has to answer before the test moves on.
const FRAME_WAIT_MS = 3000;

test('only the bridge script holds the run\'s token: frames and bare script messages are refused', async () => {
  const app = await openProgram(x.display);
  try {
    const results = await app.run(`
      const post = (target, message) => target.webkit.messageHandlers.larkspen.postMessage(message)
        .then((r) => ['answered', r], (e) => ['refused', String(e?.message ?? e)]);
      // A frame the page builds by script shares the origin and the message
      // handler, but not the bridge script.
      const frame = document.createElement('iframe');
      document.body.append(frame);
      const results = {
        bare: await post(window, ${BARE_MESSAGE}),
        guessed: await post(window, { ...${BARE_MESSAGE}, token: 'guess' }),
        frame: await post(frame.contentWindow, ${BARE_MESSAGE}),
        frameHasHost: '__HOST__' in frame.contentWindow,
        bridge: await __HOST__.core.invoke('app.name'),
        tokenOnWindow: Object.getOwnPropertyNames(window).filter((name) => /^__.*TOKEN/i.test(name)),
      };
      // Frames with addresses of their own try too, and report back.
      for (const kind of ['data', 'blob']) {
        const script = '<script>webkit.messageHandlers.larkspen.postMessage(' + ${JSON.stringify(BARE_MESSAGE)} + ')' +
          '.then((r) => parent.postMessage(["answered", r], "*"), (e) => parent.postMessage(["refused", String(e)], "*"));<' + '/script>';
        const src = kind === 'data' ? 'data:text/html,' + encodeURIComponent(script)
          : URL.createObjectURL(new Blob([script], { type: 'text/html' }));
        results[kind] = await new Promise((resolve) => {
          const done = (value) => { clearTimeout(timer); removeEventListener('message', onMessage); resolve(value); };
          const onMessage = (e) => done(e.data);
          const timer = setTimeout(() => done(['no answer within ${FRAME_WAIT_MS} ms']), ${FRAME_WAIT_MS});
          addEventListener('message', onMessage);
          document.addEventListener('securitypolicyviolation', (e) => e.blockedURI.startsWith(kind) && done(['blocked by ' + e.violatedDirective]), { once: true });
          const f = document.createElement('iframe');
          f.src = src;
          document.body.append(f);
        });
      }
      return results;`);
    assert.deepEqual(results.bare, ['refused', REFUSED]);
    assert.deepEqual(results.guessed, ['refused', REFUSED]);
    assert.deepEqual(results.frame, ['refused', REFUSED]);
    assert.equal(results.frameHasHost, false);
    assert.equal(results.bridge, 'Larkspen');
    assert.deepEqual(results.tokenOnWindow, []);
    for (const kind of ['data', 'blob']) assert.notEqual(results[kind][0], 'answered', `${kind}: ${results[kind]}`);
  } finally {
    await app.close();
  }
});

test('the private scheme answers GET and HEAD on localhost only, and refuses other methods and NUL paths', async () => {
  const app = await openProgram(x.display);
  try {
    const results = await app.run(`
      const ask = async (url, init) => {
        try {
          const r = await fetch(url, init);
          return [r.status, r.headers.get('Content-Type'), r.headers.get('Allow'), await r.text()];
        } catch (error) {
          return ['failed', String(error)];
        }
      };
      return {
        head: await ask('/index.html', { method: 'HEAD' }),
        put: await ask('/index.html', { method: 'PUT', body: 'x' }),
        post: await ask('/index.html', { method: 'POST', body: 'x' }),
        nul: await ask('/index.html%00.png'),
        elsewhere: await ask('larkspen://elsewhere/index.html'),
        get: (await ask('/index.html')).slice(0, 2),
      };`);
    assert.deepEqual(results.head, [200, 'text/html', null, '']);
    assert.deepEqual(results.put, [405, 'text/plain; charset=utf-8', 'GET, HEAD', 'method not allowed: PUT']);
    assert.deepEqual(results.post, [405, 'text/plain; charset=utf-8', 'GET, HEAD', 'method not allowed: POST']);
    assert.deepEqual(results.nul, [400, 'text/plain; charset=utf-8', null, 'bad request: the path holds NUL']);
    // The page's own policy stops this before the host sees it; the host's
    // rule for other hosts is covered by the host's unit tests.
    assert.ok(results.elsewhere[0] === 'failed' || results.elsewhere[0] === 403, String(results.elsewhere));
    assert.deepEqual(results.get, [200, 'text/html']);
  } finally {
    await app.close();
  }
});

test('alert returns at once while its box is on screen; confirm answers through a promise', async () => {
  const app = await openProgram(x.display);
  try {
    // alert is back before its box is even found on screen, let alone closed.
    const alertMs = await app.run(`
      await __HOST__.core.invoke('app.name'); // the channel's first use costs a little
      const t0 = performance.now(); alert('お知らせ'); return performance.now() - t0;`);
    assert.ok(alertMs < 50, `alert took ${alertMs} ms`);
    const box = await findDialog(x.display, app.mainWindow);
    await xdotool(x.display, 'windowactivate', '--sync', box.id);
    await xdotool(x.display, 'key', 'Return');
    await windowGone(x.display, box.id);

    for (const [key, expected] of [['Return', true], ['Escape', false]]) {
      await app.session.execute(`
        window.__answer = undefined;
        const p = window.confirm('続けますか？');
        window.__isPromise = p instanceof Promise;
        p.then((v) => (window.__answer = v));`);
      assert.equal(await app.session.execute('return window.__isPromise;'), true);
      const question = await findDialog(x.display, app.mainWindow);
      await xdotool(x.display, 'windowactivate', '--sync', question.id);
      await xdotool(x.display, 'key', key);
      assert.equal(await app.session.until('window.__answer !== undefined && window.__answer', `answer`, 5000).catch(() => false), expected);
    }
  } finally {
    await app.close();
  }
});

const typeIntoFileDialog = (app, path, options) => typeIntoFileDialogOf(x.display, app.mainWindow, path, options);
const cancelFileDialog = (app) => cancelFileDialogOf(x.display, app.mainWindow);

const START_SAVE = `${INVOKE}
  window.__result = undefined;
  __invoke('show_save_dialog', { defaultName: arguments[0], data: arguments[1] }).then((r) => (window.__result = r));`;
const START_OPEN = `${INVOKE}
  window.__result = undefined;
  __invoke('show_open_dialog').then((r) => (window.__result = r));`;

test('the save dialog writes the chosen file, adds .lkp to a bare name, and can be cancelled', async () => {
  const app = await openProgram(x.display);
  try {
    const data = JSON.stringify({ title: '無題', content: '<p><br></p>' });
    await app.session.execute(START_SAVE, '無題.lkp', data);
    await typeIntoFileDialog(app, join(dir, 'saved-by-dialog'));
    const result = await app.session.until('window.__result', 'save answer');
    const saved = join(dir, 'saved-by-dialog.lkp');
    assert.deepEqual(result, ['ok', { identity: identityOf(saved), path: saved, success: true }]);
    assert.equal(readFileSync(join(dir, 'saved-by-dialog.lkp'), 'utf8'), data);

    await app.session.execute(START_SAVE, 'cancelled.lkp', 'x');
    await cancelFileDialog(app);
    assert.deepEqual(await app.session.until('window.__result', 'cancel answer'), ['ok', { success: false }]);
  } finally {
    await app.close();
  }
});

test('the open dialog answers a note as parsed data and a text file as text, as open_file does', async () => {
  const app = await openProgram(x.display);
  const openFile = (path) => app.run(`${INVOKE} return __invoke('open_file', { path: args[0] });`, path);
  try {
    const note = join(dir, 'note-to-open.lkp');
    const text = join(dir, 'text-to-open.txt');
    writeFileSync(note, '{"title":"t","content":"<p>c</p>"}');
    writeFileSync(text, 'line 1\r\nline 2');
    await app.session.execute(START_OPEN);
    await typeIntoFileDialog(app, note, { open: true });
    const noteAnswer = await app.session.until('window.__result', 'open answer');
    assert.deepEqual(noteAnswer, [
      'ok',
      { data: { content: '<p>c</p>', title: 't' }, identity: identityOf(note), path: note, success: true },
    ]);
    assert.deepEqual(await openFile(note), noteAnswer, 'one shape for a file opened, on every road');

    await app.session.execute(START_OPEN);
    await typeIntoFileDialog(app, text, { open: true });
    const textAnswer = await app.session.until('window.__result', 'open answer');
    assert.deepEqual(textAnswer, [
      'ok',
      {
        baseName: 'text-to-open',
        encoding: 'UTF-8',
        fileName: 'text-to-open.txt',
        identity: identityOf(text),
        path: text,
        success: true,
        txtContent: 'line 1\r\nline 2',
      },
    ]);
    assert.deepEqual(await openFile(text), textAnswer);

    await app.session.execute(START_OPEN);
    await cancelFileDialog(app);
    assert.deepEqual(await app.session.until('window.__result', 'cancel answer'), ['ok', { success: false }]);
  } finally {
    await app.close();
  }
});

test('a reload is refused: the page and its marker stay, and an open dialog answers that same page', async () => {
  const app = await openProgram(x.display, [], { captureStderr: true });
  try {
    await app.session.execute(WATCH_VIOLATIONS);
    await app.session.execute(START_OPEN);
    await findDialog(x.display, app.mainWindow);
    await app.session.execute('window.__marker = "before";');
    const page = await app.session.execute('return location.href;');
    assert.equal(await actionStopped(app, 'location.reload();', page), 'host');
    await cancelFileDialog(app);
    assert.deepEqual(await app.session.until('window.__result', 'cancel answer'), ['ok', { success: false }]);
    assert.deepEqual(await app.session.execute('return [window.__marker, location.href];'), ['before', page]);
  } finally {
    await app.close();
  }
});

test('a file dragged onto the window arrives as a file-drop event, never as a page drop', async () => {
  const dropped = join(dir, 'dropped note.lkp');
  writeFileSync(dropped, '{}');
  const app = await openProgram(x.display);
  const source = spawn(join(repoRoot, 'build/tests/larkspen_drag_source'), [dropped], {
    env: { ...process.env, DISPLAY: x.display },
    stdio: 'ignore',
  });
  try {
    await app.run(`
      window.__drops = [];
      window.__pageSawDrop = false;
      for (const type of ['dragenter', 'dragover', 'drop'])
        document.addEventListener(type, () => (window.__pageSawDrop = true), true);
      await __HOST__.event.listen('file-drop', (e) => window.__drops.push(e.payload));`);
    const sourceWindow = await findWindow(x.display, 'drag-source');
    await dragBetweenWindows(x.display, sourceWindow, app.mainWindow);
    const drops = await app.session.until('window.__drops.length && window.__drops', 'file-drop event');
    assert.deepEqual(drops, [[dropped]]);
    assert.equal(await app.session.execute('return window.__pageSawDrop;'), false);
  } finally {
    source.kill();
    await app.close();
  }
});

// Each stopped by the host, or by the page's own policy before it asks, or
// (null) by the engine itself.
const NAVIGATIONS = [
  ['another origin', "location.href = 'https://example.com/';", 'https://example.com/'],
  ['a local file', "location.href = 'file:///etc/passwd';", null],
  ['a reload', 'location.reload();', 'larkspen://localhost/index.html'],
  ['history.go(0)', 'history.go(0);', 'larkspen://localhost/index.html'],
  ['the same page', "location.href = '/index.html';", 'larkspen://localhost/index.html'],
  ['the same page, another query', "location.assign('/index.html?assigned');", 'larkspen://localhost/index.html?assigned'],
  ['another page of the origin', "location.replace('/css/edit.css');", 'larkspen://localhost/css/edit.css'],
  ['a link', "const a = document.createElement('a'); a.href = '/?link'; document.body.append(a); a.click();",
    'larkspen://localhost/?link'],
  ['a form', "const f = document.createElement('form'); f.action = '/?form'; f.method = 'post'; document.body.append(f); f.submit();",
    'larkspen://localhost/?form'],
  ['a frame aiming at the top', `const frame = document.createElement('iframe'); document.body.append(frame);
    const a = frame.contentDocument.createElement('a'); a.href = '/?from-frame'; a.target = '_top';
    frame.contentDocument.body.append(a); a.click();`, 'larkspen://localhost/?from-frame'],
  ['a refresh', "const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=/?refresh'; document.head.append(m);",
    'larkspen://localhost/?refresh'],
  ['a download link', `const a = document.createElement('a'); a.download = 'note.lkp';
    a.href = URL.createObjectURL(new Blob(['{}'])); document.body.append(a); a.click();`, /^blob:larkspen:\/\/localhost\//],
];

test('the page cannot navigate away or open windows, not even within its origin, and never asks to leave unsaved notes', async () => {
  const app = await openProgram(x.display, [], { captureStderr: true });
  try {
    // Real keys: an unsaved note, and the user activation that a page needs
    // before WebKit shows its "Leave Page?" box.
    await app.session.until("document.activeElement?.classList.contains('content-editable')", 'the note focused');
    await xdotool(x.display, 'windowactivate', '--sync', app.mainWindow);
    await xdotool(x.display, 'type', 'unsaved');
    await app.session.until('window.app.hasUnsavedTabs()', 'an unsaved note');
    // Under automation WebKit accepts the "Leave Page?" box by itself, so
    // the test watches its cause: a navigation that is asked about and
    // refused never reaches beforeunload.
    await app.session.execute(`${WATCH_VIOLATIONS}
      window.__marker = 'still here';
      window.__beforeUnload = 0;
      window.addEventListener('beforeunload', () => window.__beforeUnload++);`);
    assert.equal(await app.session.execute("return window.open('https://example.com/') === null && window.open('/') === null;"), true);

    for (const [name, action, uri] of NAVIGATIONS) {
      const by = await actionStopped(app, action, uri);
      const state = await app.session.execute('return [window.__marker, location.href, window.__beforeUnload];');
      assert.deepEqual(state, ['still here', 'larkspen://localhost/index.html', 0], `${name} (stopped by ${by})`);
    }
    assert.match(await app.session.execute('return document.activeElement.textContent;'), /unsaved/);
  } finally {
    await app.close();
  }
});

// How long a window that was told Cancel is given to close anyway: it must not.
const CLOSE_AFTER_CANCEL_WAIT_MS = 300;

test('closing asks first when the page reports unsaved work, and closes at once otherwise', async () => {
  const app = await openProgram(x.display);
  try {
    await app.session.execute('window.app = { hasUnsavedTabs: () => Promise.resolve(true) };');
    const question = await closeUntilDialog(x.display, app.mainWindow);
    await xdotool(x.display, 'windowactivate', '--sync', question.id);
    await xdotool(x.display, 'key', 'Return'); // the safe default: Cancel
    await windowGone(x.display, question.id);
    await expectNothingFor(CLOSE_AFTER_CANCEL_WAIT_MS, 'the window closed after Cancel',
      async () => !(await visibleWindows(x.display)).some((w) => w.id === app.mainWindow));
    assert.ok((await findWindow(x.display, 'Larkspen', 2000)) === app.mainWindow, 'window stayed open');

    // A page that does not answer in time is asked about too (how long the
    // host waits is the close policy's, tested in the host's own tests).
    await app.session.execute('window.app = { hasUnsavedTabs: () => new Promise(() => {}) };');
    const late = await closeUntilDialog(x.display, app.mainWindow, { waitMs: 6000 });
    await xdotool(x.display, 'windowactivate', '--sync', late.id);
    await xdotool(x.display, 'key', 'alt+o'); // OK
    await windowGone(x.display, app.mainWindow);
  } finally {
    await app.close();
  }
});

test('Ctrl+Q closes through the same question as the close button', async () => {
  const app = await openProgram(x.display);
  try {
    await app.session.execute('window.app = { hasUnsavedTabs: () => Promise.resolve(true) };');
    await xdotool(x.display, 'windowactivate', '--sync', app.mainWindow);
    await xdotool(x.display, 'key', '--clearmodifiers', 'ctrl+q');
    const question = await findDialog(x.display, app.mainWindow);
    await xdotool(x.display, 'windowactivate', '--sync', question.id);
    await xdotool(x.display, 'key', 'Return'); // the safe default: Cancel
    await windowGone(x.display, question.id);
    await expectNothingFor(CLOSE_AFTER_CANCEL_WAIT_MS, 'the window closed after Cancel',
      async () => !(await visibleWindows(x.display)).some((w) => w.id === app.mainWindow));

    await app.session.execute('window.app = { hasUnsavedTabs: () => false };');
    await xdotool(x.display, 'windowactivate', '--sync', app.mainWindow);
    await xdotool(x.display, 'key', '--clearmodifiers', 'ctrl+q');
    await windowGone(x.display, app.mainWindow);
  } finally {
    await app.close();
  }
});

test('closing with nothing unsaved asks nothing', async () => {
  const app = await openProgram(x.display);
  try {
    await app.session.execute('window.app = { hasUnsavedTabs: () => false };');
    await closeLikeAUser(x.display, app.mainWindow);
    await windowGone(x.display, app.mainWindow, 5000);
  } finally {
    await app.close();
  }
});

