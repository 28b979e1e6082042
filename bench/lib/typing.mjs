// Typing cost: the page's own work for one keystroke, with other tabs
// holding text in the tab cache, or in a large note itself.
import { inPage, inPageLong } from '../../support/webdriver.js';
import { candidates } from './candidates.mjs';
import { FORCED_COMPOSITING } from './common.mjs';
import { percentile, round } from './stats.mjs';

const FILL_CACHE = `
  const [megabytes] = args;
  const app = window.app;
  const filler = '<p>' + 'あいうえおかきくけこ'.repeat(50) + '</p>';
  const perTab = Math.max(1, Math.ceil(megabytes / 1));
  for (let i = 0; i < Math.ceil(megabytes); i++) {
    const id = app.editorManager.createNewTab();
    app.editorManager.setTabData(id, { title: 'filler ' + i, content: filler.repeat(Math.round((1024 * 1024 * megabytes / Math.ceil(megabytes)) / filler.length)) });
    app.saveCurrentTabToCache();
  }
  const typing = app.editorManager.createNewTab();
  app.editorManager.switchTab(typing);
  const stored = localStorage.getItem(app.TAB_CACHE_STORAGE_KEY) || '';
  return { tabs: document.querySelectorAll('.tab-item').length, storedMB: stored.length / 1048576, perTab };`;

// Fills the active tab with a note of about `megabytes` of text in
// paragraphs, as a loaded note would be.
const FILL_ACTIVE = `
  const [megabytes] = args;
  const app = window.app;
  const paragraph = '<p>' + 'あいうえおかきくけこ'.repeat(50) + '</p>';
  const id = app.currentTabId;
  app.editorManager.setTabData(id, { title: 'large', content: paragraph.repeat(Math.round(1024 * 1024 * megabytes / paragraph.length)) });
  app.saveCurrentTabToCache();
  app.updateLastSavedSnapshot(id);
  return { storedMB: app.tabCache.get(id).content.length / 1048576 };`;

// Words of four letters and a space: every fifth key begins a new undo step,
// as in real typing. Each key goes through the events the engine sends.
const TYPE_AND_TIME = `
  const body = document.querySelector('.tab-content.active .content-editable');
  body.focus();
  const target = body.lastElementChild;
  const times = [];
  for (let i = 0; i < 60; i++) {
    const ch = i % 5 === 4 ? ' ' : 'a';
    const t0 = performance.now();
    body.dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', data: ch }));
    target.textContent += ch;
    body.dispatchEvent(new Event('input', { bubbles: true }));
    times.push(performance.now() - t0);
    await new Promise((r) => setTimeout(r, 20));
  }
  // Work the listeners put off (a deferred cache write) counts too.
  const t0 = performance.now();
  await new Promise((r) => setTimeout(r, 0));
  return { times, tailMs: performance.now() - t0 };`;

export async function typingCost(ctx) {
  const { display, origin, quick } = ctx;
  const rows = [];
  const programs = [
    ['Larkspen', () => candidates.larkspen(display)],
    ['Larkspen, compositing forced on', () => candidates.larkspen(display, { env: FORCED_COMPOSITING })],
    ['chromium --app', () => candidates.chromiumApp(display, { origin })],
  ].filter(([label]) => !quick || !label.includes('forced'));
  for (const [label, start] of programs) {
    const sizes = quick ? (label === 'Larkspen' ? [5, 20] : [5]) : [0, 1, 5, 20];
    for (const mb of sizes) {
      const app = await start();
      try {
        const filled = mb ? await inPage(app.session, FILL_CACHE, mb) : { storedMB: 0 };
        const { times } = await inPage(app.session, TYPE_AND_TIME);
        rows.push({
          program: label,
          typedIn: 'a new tab',
          cacheMB: mb,
          storedMB: round(filled.storedMB, 1),
          p50Ms: round(percentile(times, 50), 2),
          p95Ms: round(percentile(times, 95), 2),
        });
      } finally {
        await app.stop();
      }
    }
  }
  // Typing in the large note itself.
  for (const mb of quick ? [10] : [1, 10, 50]) {
    const app = await candidates.larkspen(display);
    try {
      // Laying out megabytes of text takes the engine longer than a driver call may last.
      const filled = await inPageLong(app.session, FILL_ACTIVE, mb);
      const { times } = await inPageLong(app.session, TYPE_AND_TIME);
      rows.push({
        program: 'Larkspen',
        typedIn: `a ${mb} MB note`,
        cacheMB: 0,
        storedMB: round(filled.storedMB, 1),
        p50Ms: round(percentile(times, 50), 2),
        p95Ms: round(percentile(times, 95), 2),
      });
    } finally {
      await app.stop();
    }
  }
  return rows;
}
