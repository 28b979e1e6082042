// The page's look in Chromium: computed styles of the skeleton, the tab
// headers, the toolbar and the note text in their states; layout under many
// tabs, short and long notes and narrow windows; motion and reduced motion;
// and fonts that come from the page's own origin.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, settle } from '../support/page-suite.js';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openPage } from '../../support/browser.js';
import { repoRoot } from '../../support/program.js';
import { fontFaces, sheetPath } from '../../scripts/font-faces.mjs';

const suite = pageSuite();

async function withEditor(options, fn) {
  const opened = await openPage(suite.browser, suite.origin, options);
  try {
    await opened.page.waitForFunction(() => window.app && document.querySelector('.tab-item.active'));
    await fn(opened.page, opened);
  } finally {
    await opened.context.close();
  }
}

// Computed values of the first element matching each selector.
function computed(page, selector, props, pseudo = null) {
  return page.$eval(
    selector,
    (el, [names, pseudoElt]) => {
      const style = getComputedStyle(el, pseudoElt);
      return Object.fromEntries(names.map((n) => [n, style.getPropertyValue(n)]));
    },
    [props, pseudo],
  );
}

function assertStyles(actual, expected, label) {
  for (const [prop, value] of Object.entries(expected)) {
    if (value instanceof RegExp) assert.match(actual[prop], value, `${label} ${prop}`);
    else assert.equal(actual[prop], value, `${label} ${prop}`);
  }
}

const activeBody = '.tab-content.active .content-editable';

async function setBody(page, html) {
  await page.$eval(activeBody, (body, markup) => {
    body.innerHTML = markup;
    body.dispatchEvent(new Event('input', { bubbles: true }));
  }, html);
}

const SHADOW = 'rgba(15, 23, 42, 0.06) 0px 10px 30px 0px';

// selector -> expected computed values, at rest, with two tabs open (the
// second active) in a 1200 x 800 window.
const AT_REST = [
  ['body', {
    display: 'flex', 'flex-direction': 'row', height: '800px', overflow: 'hidden', 'min-width': '400px',
    'background-color': 'rgb(246, 248, 252)', 'background-attachment': 'fixed, fixed',
    'background-repeat': 'no-repeat, no-repeat',
    'background-image': 'radial-gradient(1200px 600px at 10% 10%, rgba(14, 165, 255, 0.06), rgba(0, 0, 0, 0) 8%), ' +
      'radial-gradient(800px 400px at 90% 80%, rgba(99, 102, 241, 0.04), rgba(0, 0, 0, 0) 6%)',
    color: 'rgb(30, 41, 59)', 'font-size': '16px', 'font-family': 'Lato, "Noto Sans JP"', 'letter-spacing': '1.6px',
    margin: '0px', 'transition-property': 'background, color', 'transition-duration': '0.3s, 0.25s',
    'transition-timing-function': 'ease, ease',
  }],
  ['.editor-container', {
    display: 'flex', 'flex-direction': 'column', 'flex-grow': '1', height: '800px', 'min-width': '0px',
    overflow: 'hidden', width: '1200px',
  }],
  ['.tab-bar', {
    margin: '12px 12px 0px', padding: '0px', display: 'flex', 'align-items': 'center', gap: '12px',
    'flex-wrap': 'nowrap', 'overflow-x': 'auto', 'flex-shrink': '0', 'background-color': 'rgba(0, 0, 0, 0)',
    'min-width': '300px',
  }],
  // inline-flex, made block-level by standing in a flex container
  ['.tab-item:not(.active)', {
    display: 'flex', 'align-items': 'center', padding: '8px 8px 8px 16px', 'font-size': '12px',
    color: 'rgb(100, 116, 139)', 'background-color': 'rgb(241, 243, 245)', border: '1px solid rgb(226, 232, 240)',
    'border-radius': '12px', cursor: 'pointer', 'user-select': 'none', 'min-width': '50px', 'max-width': '180px',
    'flex-shrink': '0', position: 'relative', 'font-weight': '400', 'box-shadow': 'none', transform: 'none',
    'transition-property': 'background, color, border-color, box-shadow, transform',
    'transition-duration': '0.3s, 0.3s, 0.3s, 0.3s, 0.18s',
  }],
  ['.tab-item.active', {
    'background-color': 'rgb(255, 255, 255)', color: 'rgb(26, 26, 46)', 'font-weight': '600',
    'box-shadow': 'rgba(0, 0, 0, 0.04) 0px -2px 8px 0px',
  }],
  ['.tab-title', {
    'white-space': 'nowrap', overflow: 'hidden', 'text-overflow': 'ellipsis', 'max-width': '120px',
    'font-size': '13px', 'line-height': '18.2px', 'letter-spacing': '1.3px',
  }],
  ['.tab-close', {
    width: '24px', height: '24px', display: 'flex', 'align-items': 'center', 'justify-content': 'center',
    padding: '0px', 'border-style': 'none', 'background-color': 'rgba(0, 0, 0, 0)', color: 'rgb(148, 163, 184)',
    'font-size': '18px', cursor: 'pointer', 'margin-left': '8px', 'margin-bottom': '2px', 'flex-shrink': '0',
    'transition-property': 'background-color, color, transform', 'transition-duration': '0.3s, 0.3s, 0.3s',
  }],
  ['.tab-new-btn', {
    width: '30px', height: '30px', 'border-radius': '15px', display: 'flex', 'align-items': 'center',
    'justify-content': 'center', padding: '0px', 'border-style': 'none', 'background-color': 'rgb(220, 252, 231)',
    color: 'rgb(22, 163, 74)', 'font-size': '12px', 'font-weight': '700', cursor: 'pointer', 'flex-shrink': '0',
    'transition-property': 'background, color, transform, box-shadow',
  }],
  ['.toolbar', {
    width: '1176px', margin: '12px', padding: '16px 40px', 'background-color': 'rgb(255, 255, 255)',
    border: '1px solid rgb(230, 235, 242)', 'border-radius': '16px', 'box-shadow': SHADOW, 'z-index': '12',
    display: 'flex', 'align-items': 'center', gap: '10px', 'flex-wrap': 'wrap', 'flex-shrink': '0',
    'min-width': '0px', 'overflow-x': 'auto',
  }],
  ['.toolbar-group', {
    display: 'flex', 'align-items': 'center', gap: '5px', 'padding-right': '15px',
    'border-right': '1px solid rgb(230, 235, 242)', 'flex-shrink': '0', 'margin-left': '0px',
  }],
  ['.toolbar-group:nth-child(5)', { 'border-right-style': 'solid' }],
  ['.toolbar-group.right-most', { 'margin-left': /^[1-9]\d*(\.\d+)?px$/, gap: '6px', 'border-right-style': 'none' }],
  ['.toolbar-btn', {
    width: '36px', height: '36px', padding: '8px', 'border-radius': '8px', 'background-color': 'rgba(0, 0, 0, 0)',
    'border-style': 'none', 'font-size': '16px', color: 'rgb(30, 41, 59)', display: 'flex', 'align-items': 'center',
    'justify-content': 'center', cursor: 'pointer', 'touch-action': 'manipulation', transform: 'none',
    'transition-property': 'background-color, color, transform', 'transition-duration': '0.2s, 0.2s, 0.1s',
  }],
  ['.editor', {
    'flex-grow': '1', 'min-height': '0px', width: '1176px', margin: '0px 12px 12px',
    'background-color': 'rgb(255, 255, 255)', border: '1px solid rgb(230, 235, 242)', 'border-radius': '16px',
    'box-shadow': SHADOW, 'z-index': '12', display: 'flex', 'flex-direction': 'column', 'overflow-x': 'hidden',
    'overflow-y': 'auto',
  }],
  ['.editor-content', {
    'margin-left': '137px', 'margin-right': '137px', width: '900px', 'max-width': '900px', 'min-width': '300px',
    'flex-grow': '1', padding: '24px', 'box-sizing': 'border-box', 'background-color': 'rgba(0, 0, 0, 0)',
    'border-style': 'none', 'border-radius': '0px', 'box-shadow': 'none', 'outline-style': 'none',
    color: 'rgb(30, 41, 59)', 'font-size': '16px', position: 'relative', display: 'flex', 'flex-direction': 'column',
  }],
  ['.tab-content:not(.active)', { display: 'none' }],
  ['.tab-content.active', {
    display: 'flex', 'flex-direction': 'column', width: '852px', 'animation-name': 'larkspen-fade-in',
    'animation-duration': '0.18s', 'animation-timing-function': 'ease', 'animation-fill-mode': 'both',
  }],
  ['.tab-content.active .title-input', {
    'font-weight': '900', 'font-size': '24px', 'line-height': '28.8px', 'border-style': 'none',
    'outline-style': 'none', padding: '0px', 'background-color': 'rgba(0, 0, 0, 0)', width: '852px',
    margin: '24px 24px 0px', 'flex-shrink': '0', 'font-family': 'Lato, "Noto Sans JP"', 'letter-spacing': '2.4px',
  }],
  [activeBody, {
    margin: '24px 24px 0px', 'min-height': '120px', 'flex-grow': '1', 'flex-shrink': '0', 'flex-basis': 'auto',
    cursor: 'text', 'overflow-y': 'visible', 'outline-style': 'none',
  }],
  ['.tab-content.active .editor-footer', {
    display: 'flex', 'justify-content': 'flex-end', 'align-items': 'center', gap: '24px', 'flex-wrap': 'wrap',
    padding: '24px', 'font-size': '14.4px', color: 'rgb(136, 136, 136)', 'text-align': 'right', 'flex-shrink': '0',
    'background-color': 'rgb(255, 255, 255)', 'z-index': '1',
  }],
  ['.tab-content.active .char-counter', {
    color: 'rgb(136, 136, 136)', 'font-size': '13.248px', 'white-space': 'nowrap',
  }],
  ['.tab-content.active .last-edited', { color: 'rgb(136, 136, 136)', 'font-size': '14.4px' }],
];

test('design tokens and the resting style of every part of the page', async () => {
  await withEditor({}, async (page) => {
    await page.click('#newTabBtn');
    await page.mouse.move(5, 795);
    await settle(page, '.editor-container');
    const tokens = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      return ['--bg-color', '--text-color', '--hover-color', '--border-color'].map((t) =>
        root.getPropertyValue(t).trim(),
      );
    });
    assert.deepEqual(tokens, ['#f6f8fc', '#1e293b', '#eef2f8', '#e6ebf2']);

    for (const [selector, expected] of AT_REST) {
      assertStyles(await computed(page, selector, Object.keys(expected)), expected, selector);
    }
    const placeholder = await computed(page, '.tab-content.active .title-input', ['color'], '::placeholder');
    assert.equal(placeholder.color, 'rgb(148, 163, 184)');

    // Every element takes the two families, the wide spacing and no margin or
    // padding of its own unless given one.
    const universal = await page.$$eval('.toolbar-btn span, .tab-title, .char-counter, .toolbar-group', (els) =>
      els.map((el) => {
        const s = getComputedStyle(el);
        return [s.fontFamily, (parseFloat(s.letterSpacing) / parseFloat(s.fontSize)).toFixed(2), s.boxSizing];
      }),
    );
    for (const row of universal) assert.deepEqual(row, ['Lato, "Noto Sans JP"', '0.10', 'border-box']);
    const lastGroupBorder = await page.$eval('.toolbar-group:last-child', (el) => getComputedStyle(el).borderRightStyle);
    assert.equal(lastGroupBorder, 'none');
  });
});

test('note text styles: headings, paragraphs, lists, quotations and pictures', async () => {
  await withEditor({}, async (page) => {
    await setBody(page, [
      '<h2 id="top">Top</h2><p id="p">Paragraph</p>',
      '<h1 id="h1">One</h1><h2 id="h2">Two</h2><h3 id="h3">Three</h3><h4 id="h4">Four</h4>',
      '<ul id="ul"><li>a</li></ul><ol id="ol"><li>b</li></ol>',
      '<blockquote id="q">Quoted</blockquote><h5 id="h5">Five</h5>',
      '<p><img id="wide" class="rounded-image"></p>',
    ].join(''));
    // A picture much wider than the body, made on the spot.
    await page.$eval('#wide', (img) => {
      const canvas = Object.assign(document.createElement('canvas'), { width: 2400, height: 300 });
      canvas.getContext('2d').fillRect(0, 0, 2400, 300);
      img.src = canvas.toDataURL();
      return img.decode();
    });
    const TEXT = [
      ['#h1', { 'font-size': '24px', 'font-weight': '900', margin: '20px 0px 24px' }],
      ['#h2', { 'font-size': '20px', 'font-weight': '900', margin: '20px 0px 10px' }],
      ['#h3', { 'font-size': '18px', 'font-weight': '900', margin: '20px 0px 10px' }],
      ['#h4', { 'font-size': '16px', 'font-weight': '900', margin: '20px 0px 10px' }],
      ['#p', { 'font-size': '16px', 'line-height': '25.6px', margin: '10px 0px', 'word-break': 'break-word' }],
      ['#ul', { margin: '10px 0px', 'padding-left': '24px' }],
      ['#ol', { margin: '10px 0px', 'padding-left': '24px' }],
      ['#q', {
        'background-color': 'rgb(245, 247, 250)', padding: '16px 24px', margin: '16px 0px',
        color: 'rgb(71, 85, 105)', 'word-break': 'break-word', 'border-style': 'none',
      }],
      // No rule of its own: the universal one leaves it without margins.
      ['#h5', { margin: '0px', 'letter-spacing': /px$/ }],
      ['#wide', {
        display: 'block', 'margin-top': '24px', 'margin-bottom': '24px', 'max-width': '100%', height: /px$/,
        'border-radius': '8px', 'vertical-align': 'middle',
      }],
      // The first block stands flush at the top of the body.
      ['#top', { 'margin-top': '0px', 'margin-bottom': '10px' }],
    ];
    for (const [selector, expected] of TEXT) {
      assertStyles(await computed(page, selector, Object.keys(expected)), expected, selector);
    }
    await settle(page, '.editor-container');
    const geometry = await page.evaluate((sel) => {
      const body = document.querySelector(sel).getBoundingClientRect();
      const img = document.getElementById('wide').getBoundingClientRect();
      const top = document.getElementById('top').getBoundingClientRect();
      return { body: [body.left, body.top, body.width], img: [img.left, img.width, img.height], top: top.top };
    }, activeBody);
    assert.equal(geometry.top, geometry.body[1], 'the first heading starts at the top of the body');
    // Shrunk to the body's width, keeping its proportions, and centred.
    assert.equal(geometry.img[1], geometry.body[2]);
    assert.equal(geometry.img[0], geometry.body[0]);
    assert.ok(Math.abs(geometry.img[2] - (geometry.body[2] * 300) / 2400) < 1, `height ${geometry.img[2]}`);

    const small = await page.evaluate(async (sel) => {
      const body = document.querySelector(sel);
      body.insertAdjacentHTML('beforeend', '<p><img id="small" class="rounded-image"></p>');
      const img = document.getElementById('small');
      const canvas = Object.assign(document.createElement('canvas'), { width: 100, height: 50 });
      img.src = canvas.toDataURL();
      await img.decode();
      const b = body.getBoundingClientRect();
      const r = img.getBoundingClientRect();
      return { left: r.left - b.left, right: b.right - r.right, width: r.width };
    }, activeBody);
    assert.equal(small.width, 100);
    assert.ok(Math.abs(small.left - small.right) < 1, `centred: ${JSON.stringify(small)}`);
  });
});

test('pointer, press and keyboard-focus states', async () => {
  await withEditor({}, async (page) => {
    await page.click('#newTabBtn');
    await settle(page, '.tab-bar');
    const LIFT = 'matrix(1, 0, 0, 1, 0, -1)';
    const STATES = [
      // what, action, selector, expected
      ['an inactive header under the pointer', 'hover', '.tab-item:not(.active)', {
        'background-color': 'rgb(233, 236, 239)', color: 'rgb(26, 26, 46)', transform: LIFT,
      }],
      ['the active header under the pointer', 'hover', '.tab-item.active', {
        'background-color': 'rgb(255, 255, 255)', color: 'rgb(26, 26, 46)', transform: LIFT, 'font-weight': '600',
      }],
      ['a close button under the pointer', 'hover', '.tab-item.active .tab-close', {
        color: 'rgb(255, 0, 0)', transform: 'matrix(1.15, 0, 0, 1.15, 0, 0)',
      }],
      ['a close button pressed', 'press', '.tab-item.active .tab-close', {
        color: 'rgb(255, 0, 0)', transform: 'matrix(0.9, 0, 0, 0.9, 0, 0)',
      }],
      ['the "+" button under the pointer', 'hover', '.tab-new-btn', {
        'background-color': 'rgb(187, 247, 208)', color: 'rgb(21, 128, 61)',
        transform: 'matrix(1.08, 0, 0, 1.08, 0, 0)', 'box-shadow': 'rgba(34, 197, 94, 0.25) 0px 4px 12px 0px',
      }],
      ['the "+" button pressed', 'press', '.tab-new-btn', {
        'background-color': 'rgb(134, 239, 172)', color: 'rgb(13, 107, 43)',
        transform: 'matrix(0.92, 0, 0, 0.92, 0, 0)', 'box-shadow': 'rgba(22, 163, 74, 0.3) 0px 2px 8px 0px',
      }],
      ['a toolbar button under the pointer', 'hover', '.toolbar-btn[data-command="bold"]', {
        'background-color': 'rgb(238, 242, 248)', 'outline-style': 'none', transform: 'none',
      }],
      ['a toolbar button pressed', 'press', '.toolbar-btn[data-command="italic"]', {
        'background-color': 'rgb(238, 242, 248)', transform: 'matrix(0.94, 0, 0, 0.94, 0, 0)',
      }],
    ];
    for (const [what, action, selector, expected] of STATES) {
      const box = await page.locator(selector).first().boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      if (action === 'press') await page.mouse.down();
      await settle(page, '.editor-container');
      assertStyles(await computed(page, selector, Object.keys(expected)), expected, what);
      if (action === 'press') {
        // Let go away from the button, so nothing is clicked.
        await page.mouse.move(5, 790);
        await page.mouse.up();
      }
    }
    await page.mouse.move(5, 790);
    await settle(page, '.editor-container');
    const rested = await computed(page, '.tab-item:not(.active)', ['background-color', 'transform']);
    assert.deepEqual(rested, { 'background-color': 'rgb(241, 243, 245)', transform: 'none' });
    assert.equal(await page.locator('.tab-item').count(), 2, 'no press turned into a click');

    // Keyboard focus: back from the title onto the last toolbar button (in
    // the body, Shift+Tab belongs to the note).
    await page.focus('.tab-content.active .title-input');
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'newFileBtn');
    await settle(page, '#newFileBtn');
    assertStyles(await computed(page, '#newFileBtn', ['background-color', 'outline-style']), {
      'background-color': 'rgb(238, 242, 248)', 'outline-style': 'none',
    }, 'focus-visible');
  });
});

test('a long tab title ends in an ellipsis at 120px', async () => {
  await withEditor({}, async (page) => {
    await page.fill('.tab-content.active .title-input', 'とても長いタイトルが入ったメモの見出しです Long title');
    const facts = await page.$eval('.tab-item.active', (header) => {
      const title = header.querySelector('.tab-title');
      return {
        text: title.textContent,
        titleWidth: title.getBoundingClientRect().width,
        clipped: title.scrollWidth > title.clientWidth,
        headerWidth: header.getBoundingClientRect().width,
        closeInside: header.querySelector('.tab-close').getBoundingClientRect().right <= header.getBoundingClientRect().right,
      };
    });
    assert.match(facts.text, /Long title$/, 'the whole title stays in the header; only the view is cut');
    assert.equal(facts.titleWidth, 120);
    assert.ok(facts.clipped);
    assert.ok(facts.headerWidth <= 180, `header ${facts.headerWidth}px`);
    assert.ok(facts.closeInside, 'the close button stays inside the header');
  });
});

test('with more headers than fit, the tab bar scrolls on its own and nothing else moves', async () => {
  await withEditor({}, async (page) => {
    const toolbarTop = await page.$eval('.toolbar', (el) => el.getBoundingClientRect().top);
    for (let i = 0; i < 14; i += 1) await page.click('#newTabBtn');
    // Measure the "+" at rest, not half-way through its hover or press motion.
    await page.mouse.move(5, 700);
    await page.waitForFunction(() => document.getElementById('newTabBtn').getAnimations().every((a) => a.playState !== 'running'));
    const facts = await page.$eval('#tabBar', (bar) => ({
      scrolls: bar.scrollWidth > bar.clientWidth,
      barWidth: bar.getBoundingClientRect().width,
      scrollbar: bar.offsetHeight - bar.clientHeight,
      scrollbarPart: getComputedStyle(bar, '::-webkit-scrollbar').height,
      widths: [...bar.querySelectorAll('.tab-item')].map((h) => h.getBoundingClientRect().width),
      lastIsPlus: bar.lastElementChild.id === 'newTabBtn',
      plus: [bar.lastElementChild.getBoundingClientRect().width, bar.lastElementChild.getBoundingClientRect().height],
      pageScrolls: document.documentElement.scrollWidth > innerWidth,
      toolbarTop: document.querySelector('.toolbar').getBoundingClientRect().top,
    }));
    assert.equal(facts.widths.length, 15);
    assert.ok(facts.scrolls);
    assert.equal(facts.barWidth, 1176);
    assert.ok(facts.widths.every((w) => w >= 50 && w <= 180), `widths ${facts.widths}`);
    assert.equal(new Set(facts.widths).size, 1, 'headers keep their width rather than shrink');
    assert.ok(facts.lastIsPlus);
    assert.deepEqual(facts.plus, [30, 30]);
    // Headless Chromium draws no scrollbars, so the bar may take no height.
    assert.equal(facts.scrollbarPart, '4px', 'a thin scrollbar');
    assert.ok([0, 4].includes(facts.scrollbar), `scrollbar ${facts.scrollbar}px`);
    assert.equal(facts.pageScrolls, false);
    assert.equal(facts.toolbarTop, toolbarTop + facts.scrollbar, 'only the scrollbar pushes the toolbar down');

    const scrollbar = await page.evaluate(() => {
      const part = (p) => getComputedStyle(document.getElementById('tabBar'), p);
      return [part('::-webkit-scrollbar-track').backgroundColor, part('::-webkit-scrollbar-thumb').borderRadius];
    });
    assert.deepEqual(scrollbar, ['rgb(241, 241, 241)', '4px']);
  });
});

test('the footer stands at the bottom of a short note and after the end of a long one', async () => {
  await withEditor({}, async (page) => {
    // The pane's fade-in moves it; measure once it has come to rest.
    const layout = async () => {
      await settle(page, '.editor-container');
      return page.evaluate((sel) => {
        const rect = (el) => el.getBoundingClientRect();
        const card = document.querySelector('.editor');
        const body = document.querySelector(sel);
        const footer = document.querySelector('.tab-content.active .editor-footer');
        return {
          cardBottom: rect(card).bottom - parseFloat(getComputedStyle(card).borderBottomWidth),
          cardScrolls: card.scrollHeight > card.clientHeight,
          bodyBottom: rect(body).bottom,
          footerTop: rect(footer).top,
          footerBottom: rect(footer).bottom,
          tabBarTop: rect(document.getElementById('tabBar')).top,
          toolbarTop: rect(document.querySelector('.toolbar')).top,
        };
      }, activeBody);
    };

    await setBody(page, '<p>短いメモ</p>');
    const short = await layout();
    assert.equal(short.cardScrolls, false);
    assert.equal(short.footerBottom, short.cardBottom - 24, 'the footer sits on the card, above its padding');
    assert.equal(short.footerTop, short.bodyBottom, 'the body fills the space above the footer');

    await setBody(page, '<p>長いメモの一行</p>'.repeat(80));
    const long = await layout();
    assert.ok(long.cardScrolls);
    assert.equal(long.footerTop, long.bodyBottom);
    assert.ok(long.footerTop > long.cardBottom, 'the footer is below the visible part of the card');

    await page.$eval('.editor', (card) => card.scrollTo(0, card.scrollHeight));
    const scrolled = await layout();
    assert.ok(Math.abs(scrolled.footerBottom - scrolled.cardBottom) < 1, 'reached by scrolling to the end');
    assert.equal(scrolled.tabBarTop, long.tabBarTop, 'the tab bar stays in place');
    assert.equal(scrolled.toolbarTop, long.toolbarTop, 'the toolbar stays in place');
  });
});

test('the empty body shows its placeholder in pale blue until it has content', async () => {
  await withEditor({}, async (page) => {
    const after = () => computed(page, activeBody, ['content', 'color', 'pointer-events', 'position'], '::after');
    const empty = await after();
    assert.deepEqual(empty, {
      content: '"内容を入力..."', color: 'rgb(173, 207, 255)', 'pointer-events': 'none', position: 'absolute',
    });
    // The hint lies over the empty first line, not below it.
    const lines = await page.$eval(activeBody, (body) => [body.getBoundingClientRect().top, body.firstElementChild.getBoundingClientRect().top]);
    assert.equal(lines[0], lines[1]);

    await page.click(activeBody);
    await page.keyboard.type('あ');
    assert.equal((await after()).content, 'none');
    await page.keyboard.press('Backspace');
    assert.equal((await after()).content, '"内容を入力..."');
  });
});

test('the save indicator is a small message at the bottom left, shown only while it has "show"', async () => {
  await withEditor({}, async (page) => {
    await settle(page, '.editor-container');
    const facts = () =>
      page.evaluate(() => {
        const el = document.getElementById('autoSaveIndicator');
        const s = getComputedStyle(el);
        const r = el.getBoundingClientRect();
        const counter = document.querySelector('.tab-content.active .char-counter').getBoundingClientRect();
        const card = document.querySelector('.editor').getBoundingClientRect();
        return {
          display: s.display, position: s.position, pointerEvents: s.pointerEvents, fontSize: s.fontSize,
          inCard: r.left >= card.left && r.bottom <= card.bottom && r.top >= card.top,
          clearOfCounter: r.right <= counter.left || r.bottom <= counter.top || r.top >= counter.bottom,
          height: r.height,
        };
      });
    assert.equal((await facts()).display, 'none');
    await page.evaluate(() => window.app._showAutoSaveIndicator('✅ 自動保存しました'));
    const shown = await facts();
    assert.equal(shown.display, 'block');
    assert.equal(shown.position, 'fixed');
    assert.equal(shown.pointerEvents, 'none', 'it never takes a click meant for the note');
    assert.equal(shown.fontSize, '13px');
    assert.ok(shown.inCard && shown.clearOfCounter && shown.height < 40, JSON.stringify(shown));
    await page.$eval('#autoSaveIndicator', (el) => el.classList.remove('show'));
    assert.equal((await facts()).display, 'none');
  });
});

test('switching tabs fades the pane in, and reduced motion shows it at once', async () => {
  for (const reduce of [false, true]) {
    await withEditor({}, async (page) => {
      if (reduce) await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.click('#newTabBtn');
      await settle(page, '.editor-container');
      // Back to the first tab: the fade must replay on a pane shown before.
      const facts = await page.evaluate(() => {
        document.querySelector('.tab-item:not(.active) .tab-title').click();
        const pane = document.querySelector('.tab-content.active');
        const running = pane.getAnimations().map((a) => [a.animationName, a.effect.getComputedTiming().duration]);
        const header = getComputedStyle(document.querySelector('.tab-item'));
        const after = getComputedStyle(document.querySelector('.content-editable'), '::after');
        return {
          running,
          opacity: getComputedStyle(pane).opacity,
          transitions: header.transitionDuration,
          pseudo: [after.transitionDuration, after.animationDuration],
        };
      });
      if (reduce) {
        assert.deepEqual(facts.running, [['larkspen-fade-in', 0.001]]);
        await page.evaluate(() => new Promise(requestAnimationFrame));
        assert.equal(await page.$eval('.tab-content.active', (pane) => getComputedStyle(pane).opacity), '1');
        assert.equal(facts.transitions, '1e-06s');
        assert.deepEqual(facts.pseudo, ['1e-06s', '1e-06s']);
      } else {
        assert.deepEqual(facts.running, [['larkspen-fade-in', 180]]);
        assert.equal(facts.opacity, '0', 'the fade starts from transparent');
        assert.equal(facts.transitions, '0.3s, 0.3s, 0.3s, 0.3s, 0.18s');
      }
    });
  }
});

test('the fade-in rises from 4px below', async () => {
  await withEditor({}, async (page) => {
    const frames = await page.evaluate(() => {
      for (const sheet of document.styleSheets) {
        const stack = [sheet];
        while (stack.length) {
          const s = stack.pop();
          for (const rule of s.cssRules) {
            if (rule.styleSheet) stack.push(rule.styleSheet);
            if (rule instanceof CSSKeyframesRule && rule.name === 'larkspen-fade-in') {
              return [...rule.cssRules].map((k) => [k.keyText, k.style.opacity, k.style.transform]);
            }
          }
        }
      }
      return null;
    });
    assert.deepEqual(frames, [['0%', '0', 'translateY(4px)'], ['100%', '1', 'none']]);
  });
});

const WIDTHS = [
  // viewport width, editor-content min-width, editor shown
  [1025, '300px', true],
  [1024, '200px', true],
  [901, '200px', true],
  [900, '150px', true],
  [769, '150px', true],
  [768, null, false],
  [500, null, false],
];

test('width thresholds: narrower columns, then the editor gives way to a notice at 768px', async () => {
  for (const [width, minWidth, shown] of WIDTHS) {
    await withEditor({ viewport: { width, height: 700 } }, async (page) => {
      const facts = await page.evaluate(() => {
        const body = getComputedStyle(document.body);
        const blocker = document.querySelector('.mobile-blocker');
        return {
          container: getComputedStyle(document.querySelector('.editor-container')).display,
          minWidth: getComputedStyle(document.getElementById('editor')).minWidth,
          bodyBackground: [body.backgroundColor, body.backgroundImage],
          bodyMinWidth: body.minWidth,
          blocker: blocker.checkVisibility(),
          blockerText: blocker.innerText,
          pageWidth: document.documentElement.scrollWidth,
        };
      });
      const label = `${width}px`;
      if (shown) {
        assert.equal(facts.container, 'flex', label);
        assert.equal(facts.minWidth, minWidth, label);
        assert.equal(facts.bodyBackground[0], 'rgb(246, 248, 252)', label);
        assert.match(facts.bodyBackground[1], /^radial-gradient/, label);
        assert.equal(facts.blocker, false, label);
      } else {
        assert.equal(facts.container, 'none', label);
        assert.deepEqual(facts.bodyBackground, ['rgb(255, 255, 255)', 'none'], label);
        assert.equal(facts.bodyMinWidth, '0px', label);
        assert.equal(facts.blocker, true, label);
        assert.match(facts.blockerText, /ウィンドウを広げてください/, label);
        assert.equal(facts.pageWidth, width, `${label}: nothing wider than the window`);
      }
    });
  }
});

test('the narrow-window notice is styled as a full-window panel', async () => {
  await withEditor({ viewport: { width: 600, height: 700 } }, async (page) => {
    const PANEL = [
      ['.mobile-blocker', {
        position: 'fixed', top: '0px', left: '0px', width: '600px', height: '700px', 'z-index': '9999',
        'background-color': 'rgb(255, 255, 255)', display: 'flex', 'flex-direction': 'column',
        'align-items': 'center', 'justify-content': 'center', padding: '40px 30px',
      }],
      ['.mobile-blocker .icon', { 'font-size': '64px', color: 'rgb(74, 144, 226)', 'margin-bottom': '24px' }],
      ['.mobile-blocker h2', {
        'font-size': '28px', 'font-weight': '700', color: 'rgb(26, 26, 46)', 'margin-bottom': '16px',
      }],
      ['.mobile-blocker p:not(.sub-text)', {
        'font-size': '18px', color: 'rgb(102, 102, 102)', 'line-height': '28.8px', 'max-width': '400px',
      }],
      ['.mobile-blocker .sub-text', { 'font-size': '14px', color: 'rgb(153, 153, 153)', 'margin-top': '12px' }],
      ['.mobile-blocker .device-info', {
        'margin-top': '20px', padding: '12px 20px', 'background-color': 'rgb(245, 245, 245)',
        'border-radius': '8px', 'font-size': '13px', color: 'rgb(136, 136, 136)',
      }],
    ];
    for (const [selector, expected] of PANEL) {
      assertStyles(await computed(page, selector, Object.keys(expected)), expected, selector);
    }
    const iconWidth = await page.$eval('.mobile-blocker .icon', (i) => i.getBoundingClientRect().width);
    assert.ok(iconWidth > 40, 'the icon glyph renders');
  });
});

test('fonts and icons come from the page origin: every face the sheet names is served', async () => {
  await withEditor({}, async (page, { outside, consoleErrors }) => {
    const fontResponses = [];
    page.on('response', (r) => r.request().resourceType() === 'font' && fontResponses.push([r.url(), r.status()]));
    // Text in every Lato style the page uses, and Japanese in two weights.
    await setBody(page, '<h1>見出し Heading</h1><p>本文 <i>italic</i> <b>bold</b></p>');
    await page.fill('.tab-content.active .title-input', 'タイトル Title');
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts]
        .filter((f) => f.status === 'loaded')
        .map((f) => `${f.family.replaceAll('"', '')} ${f.style} ${f.weight}`);
    });
    for (const face of ['Lato normal 400', 'Lato italic 400', 'Lato normal 700', 'Lato normal 900',
      'Noto Sans JP normal 100 900', 'Font Awesome 6 Free normal 900']) {
      assert.ok(loaded.includes(face), `${face} loaded: ${[...new Set(loaded)].join('; ')}`);
    }
    assert.ok(fontResponses.length > 0);
    for (const [url, status] of fontResponses) {
      assert.ok(url.startsWith(suite.origin) && status === 200, `${url} ${status}`);
    }
    assert.deepEqual(outside, []);
    assert.deepEqual(consoleErrors, []);

    // Each face of the sheet, not only those this text needed, is there.
    const missing = await page.evaluate(async () => {
      const sheet = await (await fetch('./css/fonts.css')).text();
      const urls = [...sheet.matchAll(/url\("([^"]+)"\)/g)].map((m) => new URL(m[1], new URL('./css/', location.href)).href);
      const results = await Promise.all(urls.map(async (u) => {
        const r = await fetch(u);
        return r.ok && r.headers.get('content-type') === 'font/woff2' ? null : u;
      }));
      return { count: urls.length, missing: results.filter(Boolean) };
    });
    assert.deepEqual(missing.missing, []);
    assert.equal(missing.count, 144);
  });
});

test('the font sheet matches the installed font packages', () => {
  assert.equal(readFileSync(sheetPath, 'utf8'), fontFaces(), 'run scripts/font-faces.mjs');
  // Every face is the embedded file alone, never a lookup among the
  // system's fonts, and swaps once the file arrives.
  const sheet = readFileSync(join(repoRoot, 'src/edit/css/fonts.css'), 'utf8');
  const faces = sheet.split('@font-face').slice(1);
  assert.ok(faces.every((f) => /font-display: swap;/.test(f) && /src: url\("[^"]+"\) format\("woff2"\);/.test(f)));
});
