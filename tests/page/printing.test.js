// Printing and PDF export in the page: what goes on the print sheet (the
// title and the whole body, also of a large note, nothing of the page's
// chrome, in the light look), what the host is asked and told, and the
// plain browser's own print dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, prepareNote } from '../support/page-suite.js';

const suite = pageSuite();

const calls = (page, name) => page.evaluate((name) => window.__fakeHost.calls.filter((c) => c.name === name), name);
const sheet = (page) => page.evaluate(() => {
  const found = document.getElementById('printSheet');
  return found && {
    title: found.querySelector('.print-title')?.textContent ?? null,
    body: found.querySelector('.print-body').innerHTML,
  };
});

const NOTE = {
  title: '旅の計画',
  body: '<h2>一日目</h2><p>駅で <a href="https://example.com/map">地図</a> を見る</p><p>同じ <a href="mailto:a@example.com">同じ</a>'
    + ' と <a href="javascript:alert(1)">動かない</a> と <a href="relative/page">相対</a></p>',
};

test('Ctrl+P asks the host for its print dialog; the sheet of the note stands until the host answers', async () => {
  await suite.withEditor({ host: { commands: { 'print.dialog': { deferred: true } } } }, async (page) => {
    const id = await prepareNote(page, NOTE);
    const bodyBefore = await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, id);
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => window.__fakeHost.calls.some((c) => c.name === 'print.dialog'));
    const shown = await sheet(page);
    assert.equal(shown.title, '旅の計画');
    // The heading goes with the paragraph after it, so no page break falls between them.
    assert.equal(shown.body, '<div class="print-keep"><h2>一日目</h2><p>駅で <a href="https://example.com/map">地図</a> を見る</p></div>'
      + '<p>同じ <a href="mailto:a@example.com">同じ</a> と <a>動かない</a> と <a href="relative/page">相対</a></p>');
    await page.keyboard.press('Control+p');
    assert.equal((await calls(page, 'print.dialog')).length, 1, 'no second print while one is under way');
    await page.evaluate(() => window.__fakeHost.settleDeferred('print.dialog', { value: { printed: true } }));
    await page.waitForFunction(() => !document.getElementById('printSheet'));
    assert.equal(await page.evaluate((id) => document.getElementById(`contentEditable-${id}`).innerHTML, id), bodyBefore);
  });
});

test('Ctrl+Shift+E and the toolbar button ask for a PDF by a name from the title, with the live links and their places', async () => {
  const host = { commands: { 'print.pdf': { value: { success: true, path: '/home/me/旅の計画.pdf' } } } };
  await suite.withEditor({ host }, async (page) => {
    await prepareNote(page, NOTE);
    for (const press of [() => page.keyboard.press('Control+Shift+E'), () => page.click('#exportPdfBtn')]) {
      const before = (await calls(page, 'print.pdf')).length;
      await press();
      await page.waitForFunction((n) => window.__fakeHost.calls.filter((c) => c.name === 'print.pdf').length > n, before);
      await page.waitForFunction(() => document.getElementById('autoSaveIndicator').textContent === 'PDF に書き出しました');
      await page.waitForFunction(() => !document.getElementById('printSheet'));
    }
    const [{ args }] = await calls(page, 'print.pdf');
    assert.equal(args.defaultName, '旅の計画.pdf');
    assert.equal(args.near, undefined, 'no file to start beside');
    // Non-blank characters before each: the title's 4, "一日目駅で" 5; then "地図を見る" 5 more.
    assert.deepEqual(args.links, [
      { uri: 'https://example.com/map', text: '地図', at: 9 },
      { uri: 'mailto:a@example.com', text: '同じ', at: 16 },
    ]);
  });
});

test('a failed print or export is shown in words, and nothing says it succeeded', async () => {
  const host = { commands: { 'print.pdf': { error: 'No space left on device (os error 28)' }, 'print.dialog': { error: 'no printer' } } };
  await suite.withEditor({ host }, async (page) => {
    await prepareNote(page, NOTE);
    await page.keyboard.press('Control+Shift+E');
    await page.waitForFunction(() => window.__fakeHost.alerts.length === 1);
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => window.__fakeHost.alerts.length === 2);
    assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), [
      'PDF を書き出せませんでした: No space left on device (os error 28)',
      '印刷できませんでした: no printer',
    ]);
    assert.notEqual(await page.evaluate(() => document.getElementById('autoSaveIndicator').textContent), 'PDF に書き出しました');
    assert.equal(await sheet(page), null);
  });
});

test('a large note goes on the sheet whole while its body keeps only the blocks near the screen', async () => {
  const count = 9000;
  const content = Array.from({ length: count }, (_, i) => `<p>段落 ${i} は長いメモの一部です。The quick brown fox jumps over the lazy dog.</p>`).join('');
  await suite.withEditor({ host: { commands: { 'print.dialog': { deferred: true } } } }, async (page) => {
    await page.evaluate((record) => window.app.loadLarkspenFileData(record), { title: '大きい', content });
    await page.waitForFunction(() => document.querySelector('.content-editable .note-gap'));
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => document.getElementById('printSheet'));
    const state = await page.evaluate(() => ({
      sheet: [...document.querySelectorAll('#printSheet .print-body > p')].map((p) => p.textContent),
      body: document.querySelector('.content-editable:has(.note-gap)').children.length,
    }));
    assert.equal(state.sheet.length, count);
    assert.equal(state.sheet.at(-1), `段落 ${count - 1} は長いメモの一部です。The quick brown fox jumps over the lazy dog.`);
    assert.ok(state.body < count / 2, `the body holds ${state.body} blocks`);
    await page.evaluate(() => window.__fakeHost.settleDeferred('print.dialog', { value: { printed: false } }));
    await page.waitForFunction(() => !document.getElementById('printSheet'));
  });
});

test('on paper only the sheet shows, dark text on white under a dark desktop', async () => {
  await suite.withEditor({ host: { commands: { 'print.dialog': { deferred: true } } } }, async (page) => {
    await prepareNote(page, NOTE);
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => document.getElementById('printSheet'));
    await page.emulateMedia({ media: 'print', colorScheme: 'dark' });
    const paper = await page.evaluate(() => {
      const shown = (el) => el.getClientRects().length > 0;
      const style = (el) => getComputedStyle(el);
      const sheetEl = document.getElementById('printSheet');
      return {
        sheet: shown(sheetEl),
        chrome: ['.tab-bar', '.toolbar', '.find-bar', '.editor-footer', '.auto-save-indicator', '.mobile-blocker']
          .filter((selector) => [...document.querySelectorAll(selector)].some(shown)),
        text: style(sheetEl.querySelector('p')).color,
        heading: style(sheetEl.querySelector('h2')).color,
        page: style(document.body).backgroundColor,
      };
    });
    assert.deepEqual(paper.chrome, []);
    assert.equal(paper.sheet, true);
    assert.equal(paper.text, 'rgb(30, 41, 59)');
    assert.equal(paper.heading, 'rgb(30, 41, 59)');
    assert.equal(paper.page, 'rgb(255, 255, 255)');
    // On screen the sheet is never seen.
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.evaluate(() => document.getElementById('printSheet').getClientRects().length), 0);
  });
});

test('in a plain browser Ctrl+P and Ctrl+Shift+E open the browser\'s own print dialog over the sheet', async () => {
  const initScript = () => {
    window.__printed = [];
    window.print = () => window.__printed.push(document.getElementById('printSheet')?.textContent ?? null);
  };
  await suite.withEditor({ initScript }, async (page) => {
    await prepareNote(page, { title: '紙', body: '<p>本文</p>' });
    await page.keyboard.press('Control+p');
    await page.waitForFunction(() => window.__printed.length === 1 && !document.getElementById('printSheet'));
    await page.keyboard.press('Control+Shift+E');
    await page.waitForFunction(() => window.__printed.length === 2 && !document.getElementById('printSheet'));
    assert.deepEqual(await page.evaluate(() => window.__printed), ['紙本文', '紙本文']);
  });
});

test('on the sheet a run of headings goes with the block after it, and nothing changes places', async () => {
  const cases = [
    ['<h2>A</h2><p>B</p>', '<div class="print-keep"><h2>A</h2><p>B</p></div>'],
    ['<h2>A</h2>\n<h3>B</h3><p>C</p><p>D</p>', '<div class="print-keep"><h2>A</h2>\n<h3>B</h3><p>C</p></div><p>D</p>'],
    ['<h2>A</h2>loose text<p>B</p>', '<div class="print-keep"><h2>A</h2></div>loose text<p>B</p>'],
    ['<p>A</p><h4>last</h4>', '<p>A</p><div class="print-keep"><h4>last</h4></div>'],
  ];
  await suite.withEditor({}, async (page) => {
    const results = await page.evaluate(async (cases) => {
      const { keepHeadingsWithNext } = await import('./js/engineQuirks.js');
      return cases.map(([markup]) => {
        const container = document.createElement('div');
        container.innerHTML = markup;
        keepHeadingsWithNext(container);
        return container.innerHTML;
      });
    }, cases);
    assert.deepEqual(results, cases.map(([, kept]) => kept));
  });
});
