// The real program on the desktop it runs on: the page is dark when GTK
// prefers dark, from the start or when the desktop switches while it runs
// (through an XSETTINGS daemon, as desktops do), LARKSPEN_THEME overrides
// the desktop, the window shows the page's background before the page
// paints, and notes opened or saved land in the recently-used list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { until } from '../../support/timing.js';
import { freshProfile, startProgram } from '../../support/program.js';
import { findWindow, xdotool } from '../../support/xdotool.js';
import { typeIntoFileDialog } from '../support/file-dialog.js';
import { useScreenAndFolder, withProgram as withProgramOn } from './session.js';

let x;
let dir;
useScreenAndFolder('larkspen-desktop-', (display, folder) => {
  x = display;
  dir = folder;
});

// Whatever the machine running the tests prefers stays out of it. Unset,
// not empty: a GTK_THEME that is set at all hides the theme name from WebKit.
const NEUTRAL = { GTK_THEME: undefined, LARKSPEN_THEME: undefined };

const withProgram = (args, options, fn) =>
  withProgramOn(x.display, args, fn, { waitForPage: false, ...options, env: { ...NEUTRAL, ...options.env } });

const LOOK = `return {
  dark: matchMedia('(prefers-color-scheme: dark)').matches,
  background: getComputedStyle(document.body).backgroundColor,
};`;
const LIGHT = { dark: false, background: 'rgb(246, 248, 252)' };
const DARK = { dark: true, background: 'rgb(15, 23, 42)' };

function gtkSettings(values) {
  return (profile) => {
    const folder = join(profile.env.XDG_CONFIG_HOME, 'gtk-3.0');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'settings.ini'), `[Settings]\n${values}\n`);
  };
}

// what, environment, GTK settings file, the look expected
const STARTS = [
  ['no preference', {}, null, LIGHT],
  ['the dark preference in settings.ini', {}, 'gtk-application-prefer-dark-theme=1', DARK],
  ['a dark theme named in settings.ini', {}, 'gtk-theme-name=Adwaita-dark', DARK],
  ['GTK_THEME=Adwaita:dark', { GTK_THEME: 'Adwaita:dark' }, null, DARK],
  ['LARKSPEN_THEME=dark on a light desktop', { LARKSPEN_THEME: 'dark' }, null, DARK],
  ['LARKSPEN_THEME=light over a dark preference', { LARKSPEN_THEME: 'light' }, 'gtk-application-prefer-dark-theme=1', LIGHT],
  ['LARKSPEN_THEME=light over GTK_THEME=Adwaita:dark', { LARKSPEN_THEME: 'light', GTK_THEME: 'Adwaita:dark' }, null, LIGHT],
];

for (const [what, env, settings, expected] of STARTS) {
  test(`the page's look at start-up with ${what}`, async () => {
    await withProgram([], { env, prepare: settings ? gtkSettings(settings) : undefined }, async (app) => {
      const look = await app.session.until(`(() => {
        const transitions = document.body.getAnimations().length;
        return transitions === 0 && (() => { ${LOOK} })();
      })()`, 'the body at rest');
      assert.deepEqual(look, expected);
    });
  });
}

// One pixel of a window, as "#rrggbb".
async function pixel(id, left, top) {
  const { stdout } = await promisify(execFile)('import', ['-window', id, '-crop', `1x1+${left}+${top}`, '-depth', '8', 'txt:-'], {
    env: { ...process.env, DISPLAY: x.display },
  });
  return stdout.match(/#[0-9A-F]{6}/i)[0].toLowerCase();
}

const hex = (rgb) => `#${rgb.match(/\d+/g).map((n) => Number(n).toString(16).padStart(2, '0')).join('')}`;

for (const [what, env, settings, expected] of STARTS) {
  // From the moment it is on screen the window shows the page's background:
  // one that waited for the page would show black or the GTK theme's grey.
  test(`the window's colour before its page paints, with ${what}`, async () => {
    const profile = freshProfile();
    if (settings) gtkSettings(settings)(profile);
    const app = startProgram(x.display, profile, [], { ...NEUTRAL, ...env, LARKSPEN_STARTUP_TIMES: '1' });
    try {
      const listening = app.printed('larkspen: startup page-listening', 30000);
      let done = false;
      listening.then(() => (done = true), () => (done = true));
      const window = await findWindow(x.display, 'Larkspen');
      // A point of the tab bar, where the page too shows its background.
      const seen = new Set();
      do seen.add(await pixel(window, 600, 30));
      while (!done);
      await listening;
      assert.deepEqual([...seen], [hex(expected.background)]);
    } finally {
      app.child.kill();
      await app.exited;
      profile.remove();
    }
  });
}

// An XSETTINGS daemon owning the screen's settings, as a desktop session
// runs one; its theme is rewritten and announced while the program runs.
// The daemon's own log lines say when it owns the screen and has reloaded.
async function startXSettings(file, theme) {
  writeFileSync(file, `Net/ThemeName "${theme}"\n`);
  const daemon = spawn('xsettingsd', ['-c', file], { env: { ...process.env, DISPLAY: x.display }, stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  daemon.stderr.on('data', (chunk) => (log += chunk));
  const loads = () => log.split('\n').filter((line) => line.includes('Loaded')).length;
  await until(() => log.includes('Took ownership of selection _XSETTINGS_S0'), { what: 'xsettingsd to own the screen' });
  return {
    async switchTo(next) {
      const before = loads();
      writeFileSync(file, `Net/ThemeName "${next}"\n`);
      daemon.kill('SIGHUP');
      await until(() => loads() > before, { what: 'xsettingsd to reload' });
    },
    stop() {
      daemon.kill();
      return new Promise((resolve) => (daemon.exitCode !== null ? resolve() : daemon.once('exit', resolve)));
    },
  };
}

test('the page turns dark and back while it runs when the desktop switches its theme', async () => {
  const xsettings = await startXSettings(join(dir, 'xsettingsd.conf'), 'Adwaita');
  try {
    await withProgram([], {}, async (app) => {
      const look = () => app.session.execute(LOOK);
      await app.session.until('matchMedia("(prefers-color-scheme: dark)").matches === false', 'the light look');
      await app.session.execute(`window.__changes = [];
        matchMedia('(prefers-color-scheme: dark)').addEventListener('change', (e) => window.__changes.push(e.matches));`);
      await xsettings.switchTo('Adwaita-dark');
      await app.session.until('window.__changes.length === 1', 'the page to hear of the dark theme', 15000);
      await app.session.until(`getComputedStyle(document.body).backgroundColor === '${DARK.background}'`, 'the dark body');
      assert.deepEqual(await look(), DARK);
      await xsettings.switchTo('Adwaita');
      await app.session.until('window.__changes.length === 2', 'the page to hear of the light theme', 15000);
      await app.session.until(`getComputedStyle(document.body).backgroundColor === '${LIGHT.background}'`, 'the light body');
      assert.deepEqual(await app.session.execute('return window.__changes;'), [true, false]);
    });
  } finally {
    await xsettings.stop();
  }
});

// The desktop's list, as GtkRecentManager keeps it in the user's data folder.
function recentList(profile) {
  try {
    return readFileSync(join(profile.env.XDG_DATA_HOME, 'recently-used.xbel'), 'utf8');
  } catch {
    return '';
  }
}

function bookmark(xbel, path) {
  const href = pathToFileURL(path).href;
  const start = xbel.indexOf(`href="${href}"`);
  if (start < 0) return null;
  const end = xbel.indexOf('</bookmark>', start);
  const entry = xbel.slice(start, end);
  return {
    type: entry.match(/<mime:mime-type type="([^"]+)"/)?.[1],
    apps: [...entry.matchAll(/<bookmark:application name="([^"]+)"/g)].map((m) => m[1]),
  };
}

test('a note saved through the save dialog, typed without its extension, and a text file opened at start-up are in the recently-used list as written', async () => {
  const text = join(dir, 'recent start.txt');
  writeFileSync(text, 'one\ntwo\n');
  // Typed without its extension, as people do: the note is written with it.
  const typed = join(dir, 'recent-saved');
  const saved = `${typed}.lkp`;
  await withProgram([text], {}, async (app) => {
    await app.session.until(`document.querySelectorAll('.tab-item').length === 2
      && document.activeElement?.classList.contains('content-editable')`, 'the text file open', 15000);
    let xbel = '';
    await until(() => bookmark((xbel = recentList(app.profile)), text) !== null, { what: 'the text file in the list' });
    assert.deepEqual(bookmark(xbel, text), { type: 'text/plain', apps: ['Larkspen'] });

    await app.session.execute('window.app.editorManager.createNewTab();');
    await xdotool(x.display, 'windowactivate', '--sync', app.mainWindow);
    await xdotool(x.display, 'key', '--clearmodifiers', 'ctrl+s');
    await typeIntoFileDialog(x.display, app.mainWindow, typed);
    // The file chooser lists its choice at once, as a file of unknown type;
    // the program lists it again as a note once it is written.
    await until(() => bookmark((xbel = recentList(app.profile)), saved)?.type === 'application/json', { what: 'the saved note listed as a note' });
    assert.deepEqual(bookmark(xbel, saved), { type: 'application/json', apps: ['Larkspen'] });
    assert.equal(bookmark(xbel, typed), null, 'the name as typed, which is no file, is not listed');
    assert.ok(JSON.parse(readFileSync(saved, 'utf8')).title !== undefined, 'the note itself was written');
    assert.ok(!xbel.includes('app.larkspen.Larkspen'), 'nothing of the program\'s own folders');
  });
});
