// The profile holds unsaved text twice over (the drafts and the engine's page
// storage): no one but the user may read any of it, also what an earlier
// version left open.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chmodSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { freshProfile } from '../../support/program.js';
import { PAGE_READY, openProgram, typeText, useScreenAndFolder } from './session.js';

let x;
useScreenAndFolder('larkspen-private-', (display) => {
  x = display;
});

const PROFILE_NAME = 'app.larkspen.Larkspen';

// Every folder and file under `root`, links left unfollowed.
function everythingUnder(root) {
  const found = [];
  const walk = (path) => {
    const stat = lstatSync(path, { throwIfNoEntry: false });
    if (!stat) return; // removed by the engine meanwhile
    found.push({ path, stat });
    if (stat.isDirectory()) for (const name of readdirSync(path)) walk(join(path, name));
  };
  walk(root);
  return found;
}

// What others could read or enter: a folder other than 0700, a file with
// any group or other bit.
function readableByOthers(root) {
  return everythingUnder(root)
    .filter(({ stat }) => (stat.isDirectory() ? (stat.mode & 0o777) !== 0o700 : !stat.isSymbolicLink() && stat.mode & 0o077))
    .map(({ path, stat }) => `${path} ${(stat.mode & 0o777).toString(8)}`);
}

// What an earlier version left: open folders and readable files.
function leaveAnOldProfile(profile) {
  for (const base of [profile.env.XDG_DATA_HOME, profile.env.XDG_CACHE_HOME]) {
    const folder = join(base, PROFILE_NAME, 'left-by-an-earlier-version');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'page-storage.localstorage'), 'unsaved words');
    chmodSync(join(folder, 'page-storage.localstorage'), 0o644);
    chmodSync(folder, 0o755);
    chmodSync(join(base, PROFILE_NAME), 0o755);
  }
}

const filesNamed = (root, pattern) => everythingUnder(root).filter(({ path, stat }) => stat.isFile() && pattern.test(path));

test('what Larkspen and the engine keep in the profile is the user\'s alone, what earlier versions left included', async () => {
  const profile = freshProfile();
  const data = join(profile.env.XDG_DATA_HOME, PROFILE_NAME);
  const cache = join(profile.env.XDG_CACHE_HOME, PROFILE_NAME);
  leaveAnOldProfile(profile);
  try {
    const app = await openProgram(x.display, [], { profile });
    try {
      await app.session.until(`${PAGE_READY} && document.activeElement?.classList.contains('content-editable')`, 'the page ready', 15000);
      await typeText(app, 'words nobody else may read');
      await until(() => filesNamed(data, /\.localstorage$/).some(({ path }) => !path.includes('earlier-version')),
        { what: 'the engine\'s page storage', timeoutMs: 20000 });
      await until(() => filesNamed(join(data, 'drafts'), /\.draft$/)
        .some(({ path }) => existsSync(path) && readFileSync(path, 'utf8').includes('nobody else may read')),
      { what: 'the untied tab\'s draft', timeoutMs: 20000 });

      assert.ok(existsSync(cache), 'the cache folder exists');
      assert.deepEqual([...readableByOthers(data), ...readableByOthers(cache)], []);
    } finally {
      await app.close();
    }
  } finally {
    profile.remove();
  }
});
