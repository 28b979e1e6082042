// The static page document in Chromium: the toolbar table, the hidden inputs,
// and icons that render with no network at all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';
import { openPage } from '../../support/browser.js';
import { repoRoot } from '../../support/program.js';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { openFind } from '../support/find-bar.js';
import { iconSheet, iconSheetPath } from '../../scripts/icon-sheet.mjs';

const suite = pageSuite();

const TOOLBAR = [
  // group, command, value, tooltip, icon, id/class
  [1, 'bold', null, '太字 (Ctrl+B)', 'fa-bold'],
  [1, 'italic', null, '斜体 (Ctrl+I)', 'fa-italic'],
  [1, 'underline', null, '下線 (Ctrl+U)', 'fa-underline'],
  [1, null, null, '段落（スタイル除去）', 'fa-paragraph', '.remove-style-btn'],
  [2, 'formatBlock', 'H1', '見出し1', 'fa-heading'],
  [2, 'formatBlock', 'H2', '見出し2', 'fa-heading'],
  [2, 'formatBlock', 'H3', '見出し3', 'fa-heading'],
  [2, 'formatBlock', 'H4', '見出し4', 'fa-heading'],
  [3, 'insertUnorderedList', null, '箇条書きリスト', 'fa-list-ul'],
  [3, 'insertOrderedList', null, '番号付きリスト', 'fa-list-ol'],
  [3, 'formatBlock', 'BLOCKQUOTE', '引用', 'fa-quote-right'],
  [4, 'justifyLeft', null, '左寄せ', 'fa-align-left'],
  [4, 'justifyCenter', null, '中央寄せ', 'fa-align-center'],
  [4, 'justifyRight', null, '右寄せ', 'fa-align-right'],
  [5, null, null, '画像を挿入', 'fa-image', '#insertImageBtn'],
  [6, null, null, 'スペルチェック', 'fa-spell-check', '#spellingBtn'],
  [7, null, null, '保存 (Ctrl+S)', 'fa-download', '#saveFileBtn'],
  [7, null, null, 'ファイルを開く (Ctrl+O)', 'fa-folder-open', '#uploadFileBtn'],
  [7, null, null, '新規ファイル (Ctrl+N)', 'fa-file', '#newFileBtn'],
];

test('the toolbar holds the nineteen buttons in their groups, in order', async () => {
  const { page, context } = await openPage(suite.browser, suite.origin);
  try {
    const buttons = await page.$$eval('.toolbar > .toolbar-group', (groups) =>
      groups.flatMap((group, g) =>
        [...group.querySelectorAll('button')].map((b) => ({
          group: g + 1,
          type: b.type,
          isToolbarButton: b.classList.contains('toolbar-btn'),
          command: b.dataset.command ?? null,
          value: b.dataset.value ?? null,
          title: b.title,
          icon: [...b.querySelector('i').classList].join(' '),
          digit: b.querySelector('span')?.textContent ?? null,
          id: b.id,
          cls: b.className,
          rightMost: group.classList.contains('right-most'),
        })),
      ),
    );
    assert.equal(buttons.length, TOOLBAR.length);
    TOOLBAR.forEach(([group, command, value, title, icon, ident], i) => {
      const b = buttons[i];
      assert.deepEqual(
        [b.group, b.type, b.isToolbarButton, b.command, b.value, b.title, b.icon],
        [group, 'button', true, command, value, title, `fas ${icon}`],
        `button ${i + 1}`,
      );
      if (ident?.startsWith('#')) assert.equal(b.id, ident.slice(1));
      if (ident?.startsWith('.')) assert.ok(b.cls.includes(ident.slice(1)));
      assert.equal(b.rightMost, group === 7);
      if (value?.startsWith('H')) assert.equal(b.digit, value.slice(1));
    });
  } finally {
    await context.close();
  }
});

test('the head, the tab bar and the hidden file inputs are as the page expects', async () => {
  const { page, context } = await openPage(suite.browser, suite.origin);
  try {
    const facts = await page.evaluate(() => {
      const input = (id) => {
        const el = document.getElementById(id);
        return { accept: el.accept, hidden: el.getClientRects().length === 0, parent: el.previousElementSibling.id };
      };
      return {
        lang: document.documentElement.lang,
        head: [...document.head.children].map((el) => el.outerHTML.replace(/\s+/g, ' ')),
        bodyChildren: [...document.body.children].map((el) => el.className),
        containerChildren: [...document.querySelector('.editor-container').children].map((el) => el.className),
        tabBar: [...document.getElementById('tabBar').children].map((el) => [el.id, el.className, el.title]),
        editor: [document.getElementById('editor').className, document.getElementById('editor').getAttribute('style')],
        imageInput: input('imageInput'),
        uploadFileInput: input('uploadFileInput'),
        uploadNext: document.getElementById('uploadFileInput').nextElementSibling.id,
      };
    });
    assert.equal(facts.lang, 'ja');
    // The page's own policy comes first, so that it covers everything after it.
    assert.match(facts.head[0], /http-equiv="Content-Security-Policy"/);
    assert.match(facts.head[0], /script-src 'self';.*connect-src 'self';.*frame-src 'none';.*form-action 'none'/);
    assert.match(facts.head[1], /rel="icon" href="\.\/favicon\.png"/);
    assert.match(facts.head[2], /charset="UTF-8"/);
    assert.match(facts.head[3], /content="width=device-width,initial-scale=1\.0,maximum-scale=1,user-scalable=no"/);
    assert.equal(facts.head[4], '<title>Larkspen</title>');
    // The icon font is fetched before the sheet that names it: the editor shows only once it is ready.
    assert.match(facts.head[5], /rel="preload" href="\.\/vendor\/fontawesome\/webfonts\/fa-solid-900\.woff2" as="font" type="font\/woff2" crossorigin/);
    assert.match(facts.head[6], /rel="stylesheet" href="\.\/vendor\/fontawesome\/css\/all\.min\.css"/);
    // The page's sheets in their cascade order, each fetched at once rather
    // than one import after another; then the module graph, all preloaded.
    const sheets = ['fonts', 'global', 'tab', 'toolbar', 'edit', 'find', 'dark'];
    sheets.forEach((name, i) => assert.match(facts.head[7 + i], new RegExp(`rel="stylesheet" href="\\./css/${name}\\.css"`)));
    assert.match(facts.head[7 + sheets.length], /<script type="module" src="\.\/js\/app\.js">/);
    const preloaded = facts.head.slice(8 + sheets.length).map((tag) => /rel="modulepreload" href="\.\/js\/(\w+\.js)"/.exec(tag)?.[1]);
    const modules = readdirSync(join(repoRoot, 'src/edit/js')).filter((name) => name.endsWith('.js') && name !== 'app.js');
    assert.deepEqual(preloaded.sort(), modules.sort(), 'every module is preloaded');
    // The narrow-window notice sits outside the hidden container, and the
    // spelling menu outside the toolbar, which would clip it.
    assert.deepEqual(facts.bodyChildren, ['editor-container', 'spelling-menu', 'mobile-blocker']);
    assert.deepEqual(facts.containerChildren, ['tab-bar', 'toolbar', 'editor']);
    assert.deepEqual(facts.tabBar.at(-1), ['newTabBtn', 'tab-new-btn', '新規タブ (Ctrl+T)']);
    assert.deepEqual(facts.editor, ['editor-content', 'position:relative;']);
    assert.deepEqual(facts.imageInput, { accept: 'image/*', hidden: true, parent: 'insertImageBtn' });
    assert.deepEqual(facts.uploadFileInput, {
      accept: '.lkp,application/json,.txt,text/plain',
      hidden: true,
      parent: 'uploadFileBtn',
    });
    assert.equal(facts.uploadNext, 'newFileBtn');
  } finally {
    await context.close();
  }
});

test('icons render from the page origin alone', async () => {
  const { page, context, outside } = await openPage(suite.browser, suite.origin);
  try {
    await page.evaluate(() => document.fonts.ready);
    const widths = await page.$$eval('.toolbar-btn i, .tab-new-btn i', (icons) =>
      icons.map((i) => i.getBoundingClientRect().width),
    );
    assert.equal(widths.length, 20);
    assert.ok(widths.every((w) => w > 8), `icon widths ${widths}`);
    const solid = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.family.includes('Font Awesome 6 Free')).map((f) => [f.weight, f.status]),
    );
    assert.ok(solid.some(([weight, status]) => weight === '900' && status === 'loaded'), JSON.stringify(solid));
    assert.deepEqual(outside, []);
  } finally {
    await context.close();
  }
});

// The icon sheet holds only the rules of the classes the page names; an icon
// class set some other way than named in full would show nothing.
test('every icon the page shows, the find bar\'s included, has its rule in the icon sheet', async () => {
  const { page, context } = await openPage(suite.browser, suite.origin);
  try {
    await page.waitForFunction(() => window.app && document.querySelector('.tab-item.active'));
    await openFind(page, undefined, { replace: true });
    const icons = await page.$$eval('i[class*="fa"]', (list) =>
      list.map((i) => {
        const glyph = getComputedStyle(i, '::before');
        return { classes: i.className, content: glyph.content, family: glyph.fontFamily, weight: glyph.fontWeight };
      }),
    );
    assert.ok(icons.length >= 24, `${icons.length} icons`);
    for (const icon of icons) {
      assert.match(icon.content, /^"."$/u, `${icon.classes}: ${icon.content}`);
      assert.equal(icon.family, '"Font Awesome 6 Free"', icon.classes);
      assert.equal(icon.weight, '900', icon.classes);
    }
  } finally {
    await context.close();
  }
});

test('the icon sheet matches the icon package and the classes the page names', () => {
  assert.equal(readFileSync(iconSheetPath, 'utf8'), iconSheet(), 'run scripts/icon-sheet.mjs');
});
