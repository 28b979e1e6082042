// The real program under Xvfb + openbox: window, page skeleton, storage
// across restarts, closing, minimum size, and who may attach.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXDisplay } from '../../support/x-display.js';
import { expectNothingFor, until } from '../../support/timing.js';
import { startDriver } from '../../support/webdriver.js';
import { binary, freshProfile, startProgram } from '../../support/program.js';
import { findDialog, findWindow, geometry, closeLikeAUser, windowGone, xdotool } from '../../support/xdotool.js';

// How long a zoom of the whole page by keyboard or wheel is given to show: it must not.
const ZOOM_WAIT_MS = 300;

const SCREEN = { width: 1600, height: 1000 };
let x;
before(async () => {
  x = await startXDisplay(SCREEN);
});
after(() => x?.stop());

async function withDriver(profile, body, extraEnv = { LARKSPEN_AUTOMATION: '1' }) {
  const driver = await startDriver({ ...process.env, DISPLAY: x.display, ...profile.env, ...extraEnv });
  try {
    return await body(driver);
  } finally {
    await driver.stop();
  }
}

test('opens a centred 1200 × 800 window titled Larkspen showing the page with its first tab', async () => {
  const profile = freshProfile();
  try {
    await withDriver(profile, async (driver) => {
      const session = await driver.newSession(binary);
      assert.equal(await session.title(), 'Larkspen');

      const id = await findWindow(x.display, 'Larkspen');
      const g = await geometry(x.display, id);
      assert.deepEqual([g.width, g.height], [1200, 800]);
      // Centred within what the frame's title bar takes.
      assert.ok(Math.abs(g.x + g.width / 2 - SCREEN.width / 2) <= 10, `x=${g.x}`);
      assert.ok(Math.abs(g.y + g.height / 2 - SCREEN.height / 2) <= 50, `y=${g.y}`);

      const page = await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        document.fonts.ready.then(() => {
          const bar = document.getElementById('tabBar');
          const icons = [...document.querySelectorAll('.toolbar-btn i.fas')];
          const hidden = (id) => {
            const el = document.getElementById(id);
            return getComputedStyle(el).display === 'none' && el.getClientRects().length === 0;
          };
          done({
            origin: location.origin,
            tabBar: [...bar.children].map((el) => el.id || el.className),
            buttons: document.querySelectorAll('.toolbar .toolbar-btn').length,
            glyphs: icons.filter((i) => getComputedStyle(i, '::before').content.length > 2 &&
                                        i.getBoundingClientRect().width > 8).length,
            fontLoaded: [...document.fonts].some((f) => f.family.includes('Font Awesome') && f.status === 'loaded'),
            inputsHidden: hidden('imageInput') && hidden('uploadFileInput'),
          });
        });`);
      assert.deepEqual(page, {
        origin: 'larkspen://localhost',
        tabBar: ['tab-item active', 'newTabBtn'], // the first tab, then "+" last
        buttons: 19,
        glyphs: 19,
        fontLoaded: true,
        inputsHidden: true,
      });

      // The zoom keys and Ctrl with the wheel zoom only the note area (the
      // page's own zoom): the web view's zoom of the whole page stays off.
      await xdotool(x.display, 'windowactivate', '--sync', id);
      await xdotool(x.display, 'key', 'ctrl+plus', 'ctrl+equal', 'ctrl+plus');
      await xdotool(x.display, 'keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl');
      await expectNothingFor(ZOOM_WAIT_MS, 'a zoom', async () => {
        const [width, ratio] = await session.execute('return [innerWidth, devicePixelRatio];');
        return width !== 1200 || ratio !== 1;
      });
      assert.deepEqual(await session.execute('return [innerWidth, devicePixelRatio];'), [1200, 1]);
      await session.delete();
    });
  } finally {
    profile.remove();
  }
});

test('page storage survives closing the window and starting again', async () => {
  const profile = freshProfile();
  try {
    await withDriver(profile, async (driver) => {
      const stamp = `kept-${Date.now()}`;
      const first = await driver.newSession(binary);
      await first.execute('localStorage.setItem("larkspen-test", arguments[0]);', stamp);
      await closeLikeAUser(x.display, await findWindow(x.display, 'Larkspen'));
      await first.delete();

      const second = await driver.newSession(binary);
      assert.equal(await second.execute('return localStorage.getItem("larkspen-test");'), stamp);
      await second.delete();
    });
  } finally {
    profile.remove();
  }
});

test('closing the window as a user would ends the program with status 0', async () => {
  const profile = freshProfile();
  const program = startProgram(x.display, profile);
  try {
    const id = await findWindow(x.display, 'Larkspen');
    await closeLikeAUser(x.display, id);
    const { code, signal, stderr } = await program.exited;
    assert.deepEqual({ code, signal }, { code: 0, signal: null }, stderr);
  } finally {
    program.child.kill('SIGKILL');
    profile.remove();
  }
});

// The engine hands its file choosers to a driver when one is attached, so
// this runs without one, as a person starts the program; the button's
// place is where the page lays it out in a 1200 × 800 window.
const PICTURE_BUTTON = [729, 103];

test('the picture button\'s chooser is titled in the page\'s words', async () => {
  const profile = freshProfile();
  const program = startProgram(x.display, profile);
  try {
    const id = await findWindow(x.display, 'Larkspen');
    let dialog = null;
    // Clicked until the page, loading, has its button there to answer.
    for (let attempt = 0; !dialog && attempt < 10; attempt++) {
      await xdotool(x.display, 'mousemove', '--window', id, ...PICTURE_BUTTON.map(String), 'click', '1');
      dialog = await findDialog(x.display, id, 3000).catch(() => null);
    }
    assert.ok(dialog, 'a chooser opened');
    assert.equal(dialog.name, '画像を選択');
    await xdotool(x.display, 'windowactivate', '--sync', dialog.id);
    await xdotool(x.display, 'key', 'Escape');
    await windowGone(x.display, dialog.id);
  } finally {
    // Gone before the next test looks for a window of that title.
    program.child.kill('SIGTERM');
    await program.exited;
    profile.remove();
  }
});

test('the window cannot be made smaller than 800 × 600', async () => {
  const profile = freshProfile();
  const program = startProgram(x.display, profile);
  try {
    const id = await findWindow(x.display, 'Larkspen');
    await xdotool(x.display, 'windowsize', '--sync', id, '300', '200').catch(() => {});
    // The window manager settles the size the program allows.
    let g;
    await until(async () => {
      g = await geometry(x.display, id);
      return g.width === 800 && g.height === 600;
    }, { what: 'the window at its minimum size', timeoutMs: 5000 }).catch(() => {});
    assert.deepEqual([g.width, g.height], [800, 600]);
  } finally {
    program.child.kill('SIGTERM');
    await program.exited;
    profile.remove();
  }
});

test('a start-up failure is one line on standard error and status 101', async () => {
  const profile = freshProfile();
  try {
    const program = startProgram('', profile, [], { DISPLAY: '', WAYLAND_DISPLAY: '' });
    const { code, stderr } = await program.exited;
    assert.equal(code, 101);
    assert.match(stderr, /^error while running the application: .+\n$/);
  } finally {
    profile.remove();
  }
});

test('without LARKSPEN_AUTOMATION no driver can attach', async () => {
  const profile = freshProfile();
  try {
    await withDriver(
      profile,
      async (driver) => {
        await assert.rejects(driver.newSession(binary, [], { timeoutMs: 8000 }));
        // The program itself did start: the refusal is the automation's, not a crash.
        await findWindow(x.display, 'Larkspen');
      },
      { LARKSPEN_AUTOMATION: '' },
    );
  } finally {
    profile.remove();
  }
});
