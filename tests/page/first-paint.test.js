// The first frame that shows the editor shows its icons: the page waits for
// the icon font before it shows the editor, and gives up waiting on a font
// that fails or never comes. The page's clock is paused throughout, so only
// the font (or the test moving the clock) can end the wait.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, editorReady } from '../support/page-suite.js';
import { expectNothingFor, until } from '../../support/timing.js';

const suite = pageSuite();
const LONGEST_ICON_WAIT_MS = 10000;

// Records, when the editor stops being hidden, whether the icon font was
// ready at that moment.
function watchTheReveal() {
  window.__reveal = null;
  // The script runs before the document has its root: watch the document.
  new MutationObserver((records, observer) => {
    if (!records.some((r) => r.target === document.documentElement)) return;
    if (document.documentElement.classList.contains('icons-pending')) return;
    window.__reveal = { iconsReady: document.fonts.check('900 16px "Font Awesome 6 Free"', '\uf032') };
    observer.disconnect();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
}

const toolbarDrawn = (page) => page.evaluate(() => getComputedStyle(document.querySelector('.toolbar')).visibility === 'visible');

// Opens the editor with its clock paused and the icon font's request given
// to `onFont(route)`; resolves once the font has been asked for.
async function withFontRoute(onFont, fn) {
  let asked = false;
  const beforeLoad = async (page) => {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
    await page.route('**/fa-solid-900.woff2', (route) => {
      asked = true;
      return onFont(route);
    });
  };
  // The page's load event waits for the preloaded font.
  await suite.withEditor({ initScript: watchTheReveal, beforeLoad, waitUntil: 'domcontentloaded' }, async (page) => {
    await until(() => asked, { what: 'the icon font to be asked for' });
    await fn(page);
  }, { waitForFocus: false });
}

test('the editor stays hidden while the icon font loads and shows with it', async () => {
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await withFontRoute(async (route) => {
    await held;
    await route.continue();
  }, async (page) => {
    await expectNothingFor(500, 'the toolbar drawn before its icon font', () => toolbarDrawn(page));
    assert.equal(await page.evaluate(() => window.__reveal), null);
    release();
    await editorReady(page);
    assert.deepEqual(await page.evaluate(() => window.__reveal), { iconsReady: true });
    assert.equal(await toolbarDrawn(page), true);
  });
});

test('a font that fails or never comes does not keep the editor from the user', async (t) => {
  await t.test('failed: the editor shows at once, without its icons', async () => {
    await withFontRoute((route) => route.abort(), async (page) => {
      await editorReady(page);
      assert.deepEqual(await page.evaluate(() => window.__reveal), { iconsReady: false });
    });
  });
  await t.test('never answered: the editor shows once the wait is given up', async () => {
    await withFontRoute(() => new Promise(() => {}), async (page) => {
      await page.clock.runFor(LONGEST_ICON_WAIT_MS - 100);
      assert.equal(await toolbarDrawn(page), false);
      await page.clock.runFor(200);
      await editorReady(page);
      assert.deepEqual(await page.evaluate(() => window.__reveal), { iconsReady: false });
    });
  });
});
