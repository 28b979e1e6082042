// The light and dark looks in Chromium: every colour of the page is a token
// that the dark look gives a value of its own, the page follows a change of
// the colour scheme without reloading, and what people read or aim at keeps
// its contrast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { pageSuite, settle } from '../support/page-suite.js';
import { openPageIn } from '../../support/browser.js';
import { repoRoot } from '../../support/program.js';

const suite = pageSuite();

async function withScheme(colorScheme, fn) {
  const context = await suite.browser.newContext({ viewport: { width: 1200, height: 800 }, colorScheme });
  try {
    const { page } = await openPageIn(context, suite.origin);
    await page.waitForFunction(() => window.app && document.querySelector('.tab-item.active'));
    await fn(page);
  } finally {
    await context.close();
  }
}

// Custom properties declared on :root, outside any media rule and inside
// the dark colour-scheme one, from the page's own sheets.
function declaredTokens(page) {
  return page.evaluate(() => {
    const found = { base: [], dark: [] };
    const walk = (rules, where) => {
      for (const rule of rules) {
        if (rule.styleSheet) walk(rule.styleSheet.cssRules, where);
        else if (rule.media) walk(rule.cssRules, rule.media.mediaText.includes('prefers-color-scheme: dark') ? 'dark' : 'other');
        else if (rule.selectorText === ':root' && where !== 'other') {
          for (const name of rule.style) if (name.startsWith('--')) found[where].push(name);
        }
      }
    };
    for (const sheet of document.styleSheets) {
      if (sheet.href?.includes('/css/')) walk(sheet.cssRules, 'base');
    }
    return found;
  });
}

function computedTokens(page, names) {
  return page.evaluate((names) => {
    const style = getComputedStyle(document.documentElement);
    return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n).trim()]));
  }, names);
}

// The light look's tokens keep the values the light look always had.
const LIGHT_TOKENS = {
  '--bg-color': '#f6f8fc',
  '--text-color': '#1e293b',
  '--hover-color': '#eef2f8',
  '--border-color': '#e6ebf2',
  '--surface-color': '#ffffff',
  '--tab-bg': '#f1f3f5',
  '--tab-text': '#64748b',
  '--tab-close-hover': 'rgb(255, 0, 0)',
  '--footer-text': '#888',
  '--body-placeholder': '#adcfff',
  '--title-placeholder': '#94a3b8',
};

test('every colour token is given a dark value; the light values stay', async () => {
  await withScheme('dark', async (page) => {
    const { base, dark } = await declaredTokens(page);
    assert.ok(base.length > 30, `tokens found: ${base}`);
    assert.deepEqual(base.filter((n) => !dark.includes(n)), [], 'tokens without a dark value');
    assert.deepEqual(dark.filter((n) => !base.includes(n)), ['--link-color'],
      'the dark look colours links, which the light one leaves to the engine');
  });
  await withScheme('light', async (page) => {
    assert.deepEqual(await computedTokens(page, Object.keys(LIGHT_TOKENS)), LIGHT_TOKENS);
  });
});

// A colour written straight into a rule would stay light in the dark look.
test('the style sheets name colours only in token declarations', () => {
  const dir = join(repoRoot, 'src/edit/css');
  const colour = /#[0-9a-f]{3,8}\b|rgba?\(|hsla?\(|(?<![\w-])(?:white|black|red|blue|green|gr[ae]y)(?![\w-])/i;
  const stray = [];
  for (const file of readdirSync(dir).filter((f) => f.endsWith('.css') && f !== 'fonts.css')) {
    const code = readFileSync(join(dir, file), 'utf8').replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, ' '));
    code.split('\n').forEach((line, i) => {
      if (colour.test(line) && !/^\s*--[\w-]+:/.test(line)) stray.push(`${file}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(stray, []);
});

test('the page turns dark and back when the colour scheme changes, without reloading', async () => {
  await withScheme('light', async (page) => {
    const look = () => page.evaluate(() => {
      const css = (sel, prop) => getComputedStyle(document.querySelector(sel)).getPropertyValue(prop);
      return {
        page: css('body', 'background-color'),
        card: css('.editor', 'background-color'),
        text: css('.editor-content', 'color'),
        title: css('.tab-content.active .title-input', 'color'),
        tab: css('.tab-item.active', 'background-color'),
      };
    });
    await page.evaluate(() => {
      window.__sameDocument = true;
    });
    await settle(page);
    const before = await look();
    assert.deepEqual(before, {
      page: 'rgb(246, 248, 252)', card: 'rgb(255, 255, 255)', text: 'rgb(30, 41, 59)',
      title: before.title, tab: 'rgb(255, 255, 255)',
    });
    await page.emulateMedia({ colorScheme: 'dark' });
    await settle(page);
    assert.deepEqual(await look(), {
      page: 'rgb(15, 23, 42)', card: 'rgb(30, 41, 59)', text: 'rgb(226, 232, 240)',
      title: 'rgb(226, 232, 240)', tab: 'rgb(30, 41, 59)',
    });
    await page.emulateMedia({ colorScheme: 'light' });
    await settle(page);
    assert.deepEqual(await look(), before);
    assert.equal(await page.evaluate(() => window.__sameDocument), true);
  });
});

test('pictures in a dark note are shown as they are', async () => {
  await withScheme('dark', async (page) => {
    await page.evaluate(() => {
      const body = document.querySelector('.tab-content.active .content-editable');
      body.innerHTML = '<p>x</p><img class="rounded-image" src="./favicon.png" alt="">';
    });
    await settle(page);
    const picture = await page.evaluate(() => {
      const img = document.querySelector('.tab-content.active .content-editable img');
      const chain = [];
      for (let el = img; el; el = el.parentElement) {
        const s = getComputedStyle(el);
        chain.push([s.filter, s.mixBlendMode, s.opacity]);
      }
      return chain;
    });
    assert.ok(picture.every(([filter, blend, opacity]) => filter === 'none' && blend === 'normal' && opacity === '1'),
      JSON.stringify(picture));
  });
});

// Contrast of what is read or aimed at. A side is a [selector, property,
// pseudo-element] read from the page at rest, or a token for a state the
// test does not put the page in (pointer hover, press).
const TEXT = 4.5;
const GRAPHIC = 3;
const PAIRS = [
  ['note text', ['.tab-content.active .content-editable', 'color'], ['.editor', 'background-color'], TEXT],
  ['note title', ['.tab-content.active .title-input', 'color'], ['.editor', 'background-color'], TEXT],
  ['title placeholder', ['.tab-content.active .title-input', 'color', '::placeholder'], ['.editor', 'background-color'], TEXT],
  ['body placeholder', ['.tab-content.active .content-editable', 'color', '::after'], ['.editor', 'background-color'], TEXT],
  // The active body stays empty for its placeholder; the quotation and the
  // link wait in the other tab's pane, whose colours are those it will show.
  ['quotation', ['.tab-content:not(.active) blockquote', 'color'], ['.tab-content:not(.active) blockquote', 'background-color'], TEXT],
  ['link in a note', ['.tab-content:not(.active) a', 'color'], ['.editor', 'background-color'], TEXT],
  ['character count', ['.tab-content.active .char-counter', 'color'], ['.tab-content.active .editor-footer', 'background-color'], TEXT],
  ['last-edited line', ['.tab-content.active .editor-footer', 'color'], ['.tab-content.active .editor-footer', 'background-color'], TEXT],
  ['save indicator', ['#autoSaveIndicator', 'color'], ['#autoSaveIndicator', 'background-color'], TEXT],
  ['inactive tab label', ['.tab-item:not(.active)', 'color'], ['.tab-item:not(.active)', 'background-color'], TEXT],
  ['active tab label', ['.tab-item.active', 'color'], ['.tab-item.active', 'background-color'], TEXT],
  ['tab label under the pointer', '--tab-strong-text', '--tab-hover-bg', TEXT],
  ['toolbar icon', ['.toolbar-btn', 'color'], ['.toolbar', 'background-color'], GRAPHIC],
  ['toolbar icon under the pointer', ['.toolbar-btn', 'color'], '--hover-color', GRAPHIC],
  ['close button on an inactive tab', ['.tab-item:not(.active) .tab-close', 'color'], ['.tab-item:not(.active)', 'background-color'], GRAPHIC],
  ['close button on the active tab', ['.tab-item.active .tab-close', 'color'], ['.tab-item.active', 'background-color'], GRAPHIC],
  ['close button under the pointer', '--tab-close-hover', '--tab-hover-bg', GRAPHIC],
  ['"+" button', ['.tab-new-btn', 'color'], ['.tab-new-btn', 'background-color'], GRAPHIC],
  ['"+" button under the pointer', '--new-tab-hover-text', '--new-tab-hover-bg', GRAPHIC],
  ['"+" button pressed', '--new-tab-press-text', '--new-tab-press-bg', GRAPHIC],
  ['focus ring round a tab, against the bar', ['.tab-item.active', 'outline-color'], ['body', 'background-color'], GRAPHIC],
  ['focus ring round a tab, against the tab', ['.tab-item.active', 'outline-color'], ['.tab-item.active', 'background-color'], GRAPHIC],
];

// What the light look fixes below the mark: it stays as it always was.
const LIGHT_EXCEPTIONS = {
  'title placeholder': 'rgb(148, 163, 184)',
  'body placeholder': 'rgb(173, 207, 255)',
  'character count': 'rgb(136, 136, 136)',
  'last-edited line': 'rgb(136, 136, 136)',
  'inactive tab label': 'rgb(100, 116, 139)',
  'close button on an inactive tab': 'rgb(148, 163, 184)',
  'close button on the active tab': 'rgb(148, 163, 184)',
};

function readColours(page, pairs) {
  return page.evaluate((pairs) => {
    const probe = document.createElement('div');
    document.body.append(probe);
    const read = (side) => {
      if (typeof side === 'string') {
        probe.style.color = `var(${side})`;
        return getComputedStyle(probe).color;
      }
      const [selector, prop, pseudo] = side;
      const el = document.querySelector(selector);
      if (!el) throw new Error(`nothing matches ${selector}`);
      return getComputedStyle(el, pseudo ?? null).getPropertyValue(prop);
    };
    const colours = pairs.map(([label, fg, bg]) => [label, read(fg), read(bg)]);
    probe.remove();
    return colours;
  }, pairs);
}

function luminance(colour) {
  const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

function opaque(colour) {
  const alpha = colour.match(/[\d.]+/g)[3];
  return alpha === undefined || Number(alpha) === 1;
}

// Puts every element of the table on the page: a second tab (so one is
// inactive) whose body holds a quotation and a link, the save indicator, and
// keyboard focus on the active tab, whose body is empty.
async function stageEverything(page) {
  const first = await page.evaluate(() => window.app.currentTabId);
  await page.click('#newTabBtn');
  await page.evaluate((tabId) => {
    const body = document.getElementById(`contentEditable-${tabId}`);
    body.innerHTML = '<blockquote>引用</blockquote><p><a href="https://example.com/">リンク</a></p>';
    window.app._showAutoSaveIndicator('✅ 自動保存しました');
  }, first);
  // Back from the toolbar with the keyboard, so the focus shows.
  await page.focus('.toolbar-btn');
  await page.keyboard.press('Shift+Tab');
  await settle(page);
}

for (const scheme of ['light', 'dark']) {
  test(`contrast of text, icons and focus rings in the ${scheme} look`, async () => {
    await withScheme(scheme, async (page) => {
      await stageEverything(page);
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'tab');
      const colours = await readColours(page, PAIRS);
      const failures = [];
      colours.forEach(([label, fg, bg], i) => {
        const min = PAIRS[i][3];
        assert.ok(opaque(bg), `${label}: background ${bg} is not opaque`);
        const ratio = contrast(fg, bg);
        if (scheme === 'light' && label in LIGHT_EXCEPTIONS) {
          assert.equal(fg, LIGHT_EXCEPTIONS[label], `${label} keeps its light colour`);
          return;
        }
        if (ratio < min) failures.push(`${label}: ${fg} on ${bg} is ${ratio.toFixed(2)}:1, below ${min}:1`);
      });
      assert.deepEqual(failures, []);
    });
  });
}
