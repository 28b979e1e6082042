// The page for people who use the keyboard or assistive technology, in
// Chromium: axe-core's rules in both looks, names of the controls, the tab
// bar as a tab list driven by the arrow keys, and a keyboard path through
// every control.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pageSuite, settle } from '../support/page-suite.js';
import { openPageIn } from '../../support/browser.js';
import { repoRoot } from '../../support/program.js';

const suite = pageSuite();
const axeSource = readFileSync(join(repoRoot, 'node_modules/axe-core/axe.min.js'), 'utf8');

// A toolbar tooltip less the shortcut it names, e.g. 「保存 (Ctrl+S)」.
function labelOf(title) {
  return title.replace(/ \((Ctrl|Alt)\+[^)]+\)$/, '');
}

async function withEditor(colorScheme, fn) {
  const context = await suite.browser.newContext({ viewport: { width: 1200, height: 800 }, colorScheme });
  try {
    const { page } = await openPageIn(context, suite.origin);
    await page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    await fn(page);
  } finally {
    await context.close();
  }
}

// axe-core from node_modules, evaluated in the page (its policy refuses
// inline script tags); the serious and critical violations, by rule.
async function seriousViolations(page) {
  await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => ({ rule: v.id, nodes: v.nodes.map((n) => n.target.join(' ')) }));
  });
}

// Three tabs, one with a title, a note with a quotation, the save indicator.
async function busyPage(page) {
  await page.click('#newTabBtn');
  await page.fill('.tab-content.active .title-input', '買い物');
  await page.$eval('.tab-content.active .content-editable', (body) => {
    body.innerHTML = '<h2>見出し</h2><p>本文</p><blockquote>引用</blockquote><ul><li>項目</li></ul>';
    body.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.click('#newTabBtn');
  await page.evaluate(() => window.app._showAutoSaveIndicator('💾 保存完了'));
  await settle(page);
}

test('axe finds nothing serious in the dark look', async () => {
  await withEditor('dark', async (page) => {
    await busyPage(page);
    assert.deepEqual(await seriousViolations(page), []);
  });
});

// The light look keeps colours below the mark for the footer and the
// inactive tab labels; nothing else may fail.
test('in the light look axe finds only the contrast the light look keeps', async () => {
  await withEditor('light', async (page) => {
    await busyPage(page);
    const violations = await seriousViolations(page);
    assert.deepEqual(violations.map((v) => v.rule), ['color-contrast'], JSON.stringify(violations));
    const kept = /^(#charCounter-|#lastEdited-|#tabTitle-)/;
    assert.deepEqual(violations[0].nodes.filter((n) => !kept.test(n)), []);
  });
});

test('every toolbar button is named by its label; the fields and the body are named', async () => {
  await withEditor('light', async (page) => {
    const titles = await page.$$eval('.toolbar-btn', (buttons) => buttons.map((b) => b.title));
    assert.equal(titles.length, 19);
    // The tooltip may add the shortcut; the name is the label alone.
    for (const title of titles) {
      assert.equal(await page.getByRole('button', { name: labelOf(title), exact: true }).count(), 1, title);
    }
    assert.equal(await page.getByRole('textbox', { name: 'タイトル', exact: true }).count(), 1);
    assert.equal(await page.getByRole('textbox', { name: '内容', exact: true }).count(), 1);
    assert.equal(await page.getByRole('status', { includeHidden: true }).count(), 1);
  });
});

// The tab list as assistive technology sees it: [label, selected] per tab,
// which tab the Tab key reaches, and what the panes are labelled by.
function tabList(page) {
  return page.evaluate(() => {
    const list = document.querySelector('[role="tablist"]');
    const tabs = [...list.querySelectorAll('[role="tab"]')];
    return {
      list: list.id,
      tabs: tabs.map((t) => [t.textContent, t.getAttribute('aria-selected')]),
      inTabOrder: tabs.filter((t) => t.tabIndex === 0).map((t) => t.textContent),
      focused: document.activeElement.getAttribute('role') === 'tab' ? document.activeElement.textContent : null,
      shownPaneLabel: document.getElementById(
        document.querySelector('.tab-content.active').getAttribute('aria-labelledby'))?.textContent,
      controls: tabs.map((t) => document.getElementById(t.getAttribute('aria-controls'))?.getAttribute('role')),
      closeNames: [...list.querySelectorAll('.tab-close')].map((b) => b.getAttribute('aria-label')),
    };
  });
}

async function threeTabs(page) {
  for (const title of ['一', '二', '三']) {
    if (title !== '一') await page.click('#newTabBtn');
    await page.fill('.tab-content.active .title-input', title);
  }
}

test('the tab bar is a tab list whose state follows clicks, new tabs and titles', async () => {
  await withEditor('light', async (page) => {
    await threeTabs(page);
    assert.deepEqual(await tabList(page), {
      list: 'tabBar',
      tabs: [['一', 'false'], ['二', 'false'], ['三', 'true']],
      inTabOrder: ['三'],
      focused: null,
      shownPaneLabel: '三',
      controls: ['tabpanel', 'tabpanel', 'tabpanel'],
      closeNames: ['タブを閉じる: 一', 'タブを閉じる: 二', 'タブを閉じる: 三'],
    });
    await page.click('.tab-item:first-child .tab-title');
    await page.fill('.tab-content.active .title-input', '');
    const after = await tabList(page);
    assert.deepEqual(after.tabs, [['新しいタブ', 'true'], ['二', 'false'], ['三', 'false']]);
    assert.deepEqual(after.inTabOrder, ['新しいタブ']);
    assert.equal(after.closeNames[0], 'タブを閉じる: 新しいタブ');
    assert.equal(await page.getAttribute('.tab-item:first-child .tab-close', 'title'), 'タブを閉じる: 新しいタブ');
  });
});

// key, starting tab, the tab that is then focused, selected and shown.
const KEYS = [
  ['ArrowRight', '一', '二'],
  ['ArrowRight', '三', '一'],
  ['ArrowLeft', '二', '一'],
  ['ArrowLeft', '一', '三'],
  ['Home', '三', '一'],
  ['End', '一', '三'],
];

test('arrow keys, Home and End move between tabs while the bar has the focus', async () => {
  await withEditor('light', async (page) => {
    await threeTabs(page);
    for (const [key, from, to] of KEYS) {
      // A click selects the tab and hands the caret to its note; the keyboard
      // user then comes back to the bar.
      await page.getByRole('tab', { name: from }).click();
      await page.getByRole('tab', { name: from }).focus();
      await page.keyboard.press(key);
      const state = await tabList(page);
      assert.equal(state.focused, to, `${key} from ${from}`);
      assert.deepEqual(state.tabs.filter(([, selected]) => selected === 'true').map(([label]) => label), [to]);
      assert.equal(state.shownPaneLabel, to);
      assert.equal(await page.evaluate(() => window.app.currentTabId), await page.evaluate(
        (label) => [...document.querySelectorAll('.tab-item')].find((h) => h.textContent.startsWith(label)).dataset.tabId, to));
    }
  });
});

test('arrow keys typed in a note or a title stay there', async () => {
  await withEditor('light', async (page) => {
    await threeTabs(page);
    await page.focus('.tab-content.active .title-input');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('Home');
    await page.focus('.tab-content.active .content-editable');
    await page.keyboard.press('ArrowLeft');
    const state = await tabList(page);
    assert.deepEqual(state.tabs.map(([, selected]) => selected), ['false', 'false', 'true']);
    assert.equal(state.focused, null);
  });
});

test('Delete closes the focused tab and the focus stays in the tab list', async () => {
  await withEditor('light', async (page) => {
    await threeTabs(page);
    await page.getByRole('tab', { name: '三' }).click();
    await page.getByRole('tab', { name: '三' }).focus();
    // Its title is unsaved work: closing asks first, and the user agrees.
    page.once('dialog', (dialog) => dialog.accept());
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
    const state = await tabList(page);
    assert.deepEqual(state.tabs.map(([label]) => label), ['一', '二']);
    assert.equal(state.focused, state.tabs.find(([, selected]) => selected === 'true')[0]);
    assert.equal(await page.locator('.tab-content').count(), 2);
  });
});

// Back from the title with Shift+Tab: every toolbar button and the
// selected tab, each once; the hidden inputs, the other tabs and the bar's
// pointer-only buttons are never stops. Forward again from the last button,
// the title field and the body, which Tab and Shift+Tab do not leave (they
// type and indent there): F6 goes from it to the tab list.
test('the keyboard reaches every control once, in order', async () => {
  await withEditor('dark', async (page) => {
    await threeTabs(page);
    const current = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ?? document.activeElement.textContent);
    await page.focus('.tab-content.active .content-editable');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await current(), '内容', 'Shift+Tab stays in the body');
    await page.keyboard.press('F6');
    assert.equal(await current(), '三', 'F6 goes to the selected tab');
    await page.focus('.tab-content.active .title-input');
    const stops = [];
    for (let i = 0; i < 25 && stops.at(-1) !== '三'; i++) {
      await page.keyboard.press('Shift+Tab');
      stops.push(await current());
    }
    const toolbar = await page.$$eval('.toolbar-btn', (buttons) => buttons.map((b) => b.title));
    assert.deepEqual(stops.reverse(), ['三', ...toolbar.map(labelOf)]);

    await page.focus('#newFileBtn');
    await page.keyboard.press('Tab');
    assert.equal(await current(), 'タイトル');
    await page.keyboard.press('Tab');
    assert.equal(await current(), '内容');
  });
});

// In the dark look every control the keyboard reaches, besides the text
// fields with their caret, draws a ring (its contrast is in theme.test.js).
test('keyboard focus draws a ring on the tab and on toolbar buttons in the dark look', async () => {
  await withEditor('dark', async (page) => {
    const buttons = await page.$$eval('.toolbar-btn', (all) => all.map((b) => b.title));
    const rings = [];
    for (const from of [...buttons.slice(1).map((t) => `.toolbar-btn[title="${t}"]`), '.tab-content.active .title-input']) {
      await page.focus(from);
      await page.keyboard.press('Shift+Tab');
      rings.push(await page.evaluate(() => {
        const el = document.activeElement;
        const framed = el.getAttribute('role') === 'tab' ? el.closest('.tab-item') : el;
        const s = getComputedStyle(framed);
        return [el.getAttribute('aria-label') ?? el.textContent, s.outlineStyle, s.outlineWidth];
      }));
    }
    await page.focus('.toolbar-btn');
    await page.keyboard.press('Shift+Tab');
    rings.push(await page.evaluate(() => {
      const s = getComputedStyle(document.activeElement.closest('.tab-item'));
      return [document.activeElement.textContent, s.outlineStyle, s.outlineWidth];
    }));
    assert.deepEqual(rings, [...buttons.map((t) => [labelOf(t), 'solid', '2px']), ['新しいタブ', 'solid', '2px']]);
  });
});
