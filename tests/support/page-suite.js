// One page server and one headless Chromium shared by a test file's tests,
// and a fresh editor page per test.
import { before, after } from 'node:test';
import { startPageServer } from '../../support/page-server.js';
import { launchChromium } from '../../support/browser.js';
import { openEditor } from './fake-host.js';

export function editorReady(page) {
  return page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
}

// Fills the active tab as a loaded note would be (its content the saved
// state unless `saved` is false) and puts the caret in its body: just after
// the first text `caretAfter`, or else at `at`: 'start', 'end', or 'all' (the
// whole body selected). Returns the tab's id.
export function prepareNote(page, { title = '', body, caretAfter = null, at = 'start', saved = true }) {
  return page.evaluate(({ title, body, caretAfter, at, saved }) => {
    const { editorManager } = window.app;
    const id = window.app.currentTabId;
    editorManager.setTabData(id, { title, content: body });
    if (saved) window.app.updateLastSavedSnapshot(id);
    const el = editorManager.getActiveEditor();
    el.focus();
    const range = document.createRange();
    range.selectNodeContents(el);
    if (at !== 'all') range.collapse(at === 'start');
    if (caretAfter !== null) {
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        const found = text.data.indexOf(caretAfter);
        if (found >= 0) {
          range.setStart(text, found + caretAfter.length);
          range.collapse(true);
          break;
        }
      }
    }
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    return id;
  }, { title, body, caretAfter, at, saved });
}

// Opens a file by path as the start-up and drop roads do; returns the new
// tab's id once its body has the focus, with the caret after the content.
export async function loadFile(page, path) {
  const tabId = await page.evaluate(async (path) => {
    await window.app.loadFileFromPath(path);
    return window.app.currentTabId;
  }, path);
  await page.waitForFunction((id) => document.activeElement?.id === `contentEditable-${id}`, tabId);
  return tabId;
}

// Waits until no transition or animation under `selector` is running, so
// that styles are read at rest rather than half-way. One that is replaced
// mid-way rejects its promise; the loop then waits for its replacement.
export function settle(page, selector = 'html') {
  return page.$eval(selector, async (el) => {
    for (;;) {
      const running = el.getAnimations({ subtree: true }).filter((a) => a.playState === 'running');
      if (running.length === 0) return;
      await Promise.all(running.map((a) => a.finished.catch(() => {})));
    }
  });
}

// Installs the test clock and pauses it, so time moves only when the test
// says so, however slowly the machine runs. The pause must lie ahead of the
// page's clock; on a busy machine a few milliseconds can pass between reading
// it and pausing, so the pause is retried from a fresh reading.
export async function pauseClock(page) {
  await page.clock.install();
  for (let lead = 10; ; lead *= 2) {
    try {
      await page.clock.pauseAt(await page.evaluate(() => Date.now()) + lead);
      return;
    } catch (error) {
      if (lead >= 640 || !/fast-forward to the past/.test(error.message)) throw error;
    }
  }
}

// Real key presses at the end of a tab's body, the tab chosen by a click.
export async function typeInto(page, id, text) {
  await page.click(`.tab-item[data-tab-id="${id}"] .tab-title`);
  await page.focus(`#contentEditable-${id}`);
  await page.keyboard.press('End');
  await page.keyboard.type(text);
}

// Calls a function of the page's own js/utils.js module inside the page.
export function callUtil(page, name, ...args) {
  return page.evaluate(async ({ name, args }) => {
    const utils = await import(new URL('./js/utils.js', location.href));
    return utils[name](...args);
  }, { name, args });
}

// With `shared`, one editor page is opened for all the file's tests
// (suite.editor); `shared: 'focused'` also waits for its first tab's focus.
export function pageSuite({ shared = false } = {}) {
  let server;
  let browser;
  let editor;
  before(async () => {
    server = await startPageServer();
    browser = await launchChromium();
    if (shared) editor = await openEditor(browser, server.origin);
    if (shared === 'focused') await editorReady(editor.page);
  });
  after(async () => {
    await editor?.context.close();
    await browser?.close();
    await server?.close();
  });
  return {
    get editor() {
      return editor;
    },
    get origin() {
      return server.origin;
    },
    get browser() {
      return browser;
    },
    // Opens the editor (with a fake desktop host when options.host is given),
    // by default waits until its first tab has the focus, runs fn, closes it.
    async withEditor(options, fn, { waitForFocus = true } = {}) {
      const editor = await openEditor(browser, server.origin, options);
      try {
        if (waitForFocus) await editorReady(editor.page);
        await fn(editor.page, editor);
      } finally {
        await editor.context.close();
      }
    },
  };
}
