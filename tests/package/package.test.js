// The package a desktop installs: the desktop entry and the AppStream
// metainfo pass their validators, `cmake --install` and the .deb carry the
// program with its entry, icons and metainfo, the .deb declares what it
// needs and passes lintian, and the program taken out of it starts on a
// virtual screen and shows its page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { repoRoot, freshProfile } from '../../support/program.js';
import { startXDisplay } from '../../support/x-display.js';
import { startDriver } from '../../support/webdriver.js';

const run = promisify(execFile);
const build = join(repoRoot, 'build');
const packaging = join(repoRoot, 'host/packaging');

// What both the install tree and the package must hold, under the prefix.
const INSTALLED = [
  'bin/larkspen',
  'share/applications/app.larkspen.Larkspen.desktop',
  'share/metainfo/app.larkspen.Larkspen.metainfo.xml',
  'share/man/man1/larkspen.1.gz',
  'share/doc/larkspen/copyright',
  'share/doc/larkspen/changelog.gz',
  ...[16, 24, 32, 48, 64, 128, 256].map((s) => `share/icons/hicolor/${s}x${s}/apps/app.larkspen.Larkspen.png`),
];

let scratch;
let deb;
before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'larkspen-package-'));
  await run('cpack', ['-G', 'DEB', '--config', join(build, 'CPackConfig.cmake'), '-B', join(scratch, 'out')]);
  const out = join(scratch, 'out');
  deb = join(out, readdirSync(out).find((name) => name.endsWith('.deb')));
  await run('dpkg-deb', ['-x', deb, join(scratch, 'root')]);
});
after(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

test('the desktop entry and the metainfo pass their validators; the entry claims no file types', async () => {
  const entry = join(scratch, 'root/usr/share/applications/app.larkspen.Larkspen.desktop');
  const metainfo = join(scratch, 'root/usr/share/metainfo/app.larkspen.Larkspen.metainfo.xml');
  const validated = await run('desktop-file-validate', [entry]);
  assert.equal(validated.stdout.trim(), '', 'no warnings either');
  await run('appstreamcli', ['validate', '--no-net', metainfo]);
  const text = readFileSync(entry, 'utf8');
  assert.doesNotMatch(text, /^MimeType=/m);
  assert.equal(text, readFileSync(join(packaging, 'app.larkspen.Larkspen.desktop'), 'utf8'));
  const info = readFileSync(metainfo, 'utf8');
  for (const part of ['<name>Larkspen</name>', '<summary', '<description>', '<screenshot type="default">',
    '<content_rating type="oars-1.1"', '<release version="0.1.0"', '<launchable type="desktop-id">app.larkspen.Larkspen.desktop']) {
    assert.ok(info.includes(part), part);
  }
});

test('cmake --install puts the program, its entry, metainfo and icons in place', async () => {
  const prefix = join(scratch, 'prefix');
  await run('cmake', ['--install', build, '--prefix', prefix]);
  const missing = [];
  for (const path of INSTALLED) {
    try {
      readFileSync(join(prefix, path));
    } catch {
      missing.push(path);
    }
  }
  assert.deepEqual(missing, []);
});

test('the .deb holds the installed files and declares the libraries and fonts it needs', async () => {
  const { stdout: listing } = await run('dpkg-deb', ['-c', deb]);
  const files = listing.split('\n').map((line) => line.split(/\s+/).at(-1)).filter((p) => p.startsWith('./usr/'));
  assert.deepEqual(INSTALLED.filter((path) => !files.includes(`./usr/${path}`)), []);
  const field = async (name) => (await run('dpkg-deb', ['-f', deb, name])).stdout.trim();
  assert.equal(await field('Package'), 'larkspen');
  assert.equal(await field('Version'), '0.1.0');
  const depends = (await field('Depends')).split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const needed of ['libwebkit2gtk-4.1-0', 'libjavascriptcoregtk-4.1-0', 'libgtk-3-0', 'libsoup-3.0-0', 'libbrotli1', 'libuchardet0']) {
    assert.ok(depends.includes(needed), `${needed} in ${depends}`);
  }
  assert.ok(depends.includes('fonts-noto-cjk'), 'a Japanese font for the native dialogs');
  assert.ok(depends.includes('libenchant-2-2'), `the spell checker's library in ${depends}`);
  const recommends = (await field('Recommends')).split(/,\s*/);
  assert.ok(recommends.includes('hunspell-en-us'), `an English dictionary for spelling in ${recommends}`);
  const { stdout: kind } = await run('file', ['-b', join(scratch, 'root/usr/bin/larkspen')]);
  assert.match(kind, /ELF 64-bit .* executable|ELF 64-bit .* shared object/);
  assert.match(kind, /, stripped/);
});

test('lintian finds no error in the .deb', async () => {
  const { stdout } = await run('lintian', ['--no-tag-display-limit', deb]).catch((e) => e);
  const errors = stdout.split('\n').filter((line) => line.startsWith('E:'));
  assert.deepEqual(errors, []);
});

test('the program taken out of the .deb starts on a virtual screen and shows its page', async () => {
  const display = await startXDisplay();
  const profile = freshProfile();
  const driver = await startDriver({ ...process.env, DISPLAY: display.display, LARKSPEN_AUTOMATION: '1', ...profile.env });
  try {
    const session = await driver.newSession(join(scratch, 'root/usr/bin/larkspen'));
    const shown = await session.until(`document.querySelector('.tab-item.active')
      && document.activeElement?.classList.contains('content-editable')
      && [document.title, location.href, document.querySelectorAll('.toolbar-btn').length]`, 'the page', 30000);
    assert.deepEqual(shown, ['Larkspen', 'larkspen://localhost/index.html', 19]);
    await session.delete();
  } finally {
    await driver.stop();
    profile.remove();
    await display.stop();
  }
});
