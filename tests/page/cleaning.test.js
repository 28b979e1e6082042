// Markup cleaning and escaping, run in the page's own module, and hostile
// markup pasted into a body without anything running or loading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { callUtil, pageSuite } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const suite = pageSuite({ shared: true });

// How long a handler that came alive is given to run: none may.
const HANDLER_WAIT_MS = 200;

const COLOUR_CASES = [
  // what it shows, input, expected
  ['keeps other declarations with their spacing', '<span style="font-size: 14px; color: red; margin: 0 2px">x</span>',
    '<span style="font-size: 14px; margin: 0 2px">x</span>'],
  ['drops a style left with only a colour', '<b style="color:red;">x</b>', '<b>x</b>'],
  ['keeps the trailing ";" of a surviving style', '<b style="font-weight:bold;">x</b>', '<b style="font-weight:bold;">x</b>'],
  ['drops any declaration holding #, rgb(, rgba or hsl',
    '<p style="outline:1px solid #000;caret-color:rgb(1,2,3);fill:RGBA(0,0,0,0);stroke:hsl(0,0%,0%);text-decoration-color:red">x</p>',
    '<p style="text-decoration-color:red">x</p>'],
  ['drops listed prefixes, whatever the letter case', '<p style="COLOR:Red; Border-Radius:4px;background-image:none;margin-left:2px">x</p>',
    '<p style="margin-left:2px">x</p>'],
  ['drops every effect property', '<p style="opacity:.5;filter:blur(1px);box-shadow:none;text-shadow:none;bgcolor:x">x</p>', '<p>x</p>'],
  ['judges each piece of a value cut at ";"', '<p style="background-image:url(data:image/png;base64,AAA);font-style:italic">x</p>',
    '<p style="base64,AAA);font-style:italic">x</p>'],
  ['removes colour attributes and keeps the rest', '<font color="red" face="Arial" size="3">x</font><div bgcolor="#fff" background="a.png" align="center">y</div>',
    '<font face="Arial" size="3">x</font><div align="center">y</div>'],
  ['drops theme class names', '<p class="text-center highlight shadow-sm lead note Dark-Mode BG-red">x</p>', '<p class="lead note">x</p>'],
  ['removes a class left empty', '<p class="white-text fill-blue">x</p>', '<p>x</p>'],
  ['splits class names only at single spaces', '<p class="a\tdark b  c">x</p>', '<p class="b  c">x</p>'],
  ['cleans nested elements at every depth', '<div style="color:red"><p class="dark"><span style="background:red;font-size:9px">t</span></p></div>',
    '<div><p><span style="font-size:9px">t</span></p></div>'],
  ['leaves plain text and comments alone apart from serialisation', 'a & b < c<!-- color:red -->', 'a &amp; b &lt; c<!-- color:red -->'],
];

test('removeColorStyles strips colours, effects and theme classes and keeps the rest', async () => {
  for (const [what, input, expected] of COLOUR_CASES) {
    assert.equal(await callUtil(suite.editor.page, 'removeColorStyles', input), expected, what);
  }
});

// Each handler would record its number in window.__ran if it ever ran.
const HOSTILE = [
  ['image error handler', '<img src="/probe/img" onerror="__ran.push(1)">', '<img src="/probe/img">'],
  ['handlers in any letter case', '<p ONCLICK="__ran.push(2)" OnMouseOver="__ran.push(2)">t</p>', '<p>t</p>'],
  ['a handler that fires by itself', '<details open="" ontoggle="__ran.push(3)"><summary>s</summary></details>',
    '<details open=""><summary>s</summary></details>'],
  ['javascript: link', '<a href="javascript:__ran.push(4)">x</a>', '<a>x</a>'],
  ['javascript: link with spaces and capitals', '<a href="  JavaScript:__ran.push(5)">x</a>', '<a>x</a>'],
  ['javascript: link with a tab inside', '<a href="java&#x09;script:__ran.push(6)">x</a>', '<a>x</a>'],
  ['javascript: link with a line break inside', '<a href="jav&#x0A;a&#x0D;script:__ran.push(7)">x</a>', '<a>x</a>'],
  ['javascript: link behind control characters', '<a href="&#x01;&#x1F; javascript:__ran.push(8)">x</a>', '<a>x</a>'],
  ['javascript: link written with entities', '<a href="&#106;avascript&colon;__ran.push(9)">x</a>', '<a>x</a>'],
  ['form action', '<form><button formaction="javascript:__ran.push(10)">b</button></form>', '<form><button>b</button></form>'],
  ['script', '<script>__ran.push(11)</script><p>x</p>', '<p>x</p>'],
  ['frames, objects and embeds', '<iframe src="/probe/frame" srcdoc="<script>parent.__ran.push(12)</script>"></iframe>'
    + '<object data="/probe/object"></object><embed src="/probe/embed"><p>x</p>', '<p>x</p>'],
  ['SVG script and handler', '<svg><script>__ran.push(13)</script><circle r="1" onload="__ran.push(13)"></circle></svg>',
    '<svg><circle r="1"></circle></svg>'],
  ['SVG javascript: link', '<svg><a xlink:href="javascript:__ran.push(14)"><text>x</text></a></svg>', '<svg><a><text>x</text></a></svg>'],
  ['a refresh or base that would steer the page', '<meta http-equiv="refresh" content="0;url=/probe/refresh"><base href="/probe/"><p>x</p>', '<p>x</p>'],
  ['noscript, whose content changes meaning in a live page', '<noscript><p>x</p></noscript><p>y</p>', '<p>y</p>'],
  ['javascript: link in src, whose data: addresses are read without a copy', '<img src=" javascript:__ran.push(16)">', '<img>'],
  ['a data: address that opens behind a space is read too', '<a href=" data:x" onclick="__ran.push(17)">x</a>', '<a href=" data:x">x</a>'],
  ['attributes named like what every object has', '<p constructor="a" __proto__="b" onclick="__ran.push(18)">x</p>',
    '<p constructor="a" __proto__="b">x</p>'],
  ['markup inside a nested template', '<template><img src="/probe/t" onerror="__ran.push(15)"></template>',
    '<template><img src="/probe/t"></template>'],
];

test('removeRunnableContent removes scripts, frames, handlers and javascript: URLs', async () => {
  for (const [what, input, expected] of HOSTILE) {
    assert.equal(await callUtil(suite.editor.page, 'removeRunnableContent', input), expected, what);
  }
  assert.equal(await callUtil(suite.editor.page, 'removeRunnableContent', '<a href="https://example.com/javascript:x" title="t">x</a>'),
    '<a href="https://example.com/javascript:x" title="t">x</a>', 'a URL that only mentions javascript: stays');
  const picture = `<img src="data:image/png;base64,${'A'.repeat(3 * 1024 * 1024)}" alt="p"><a href="DATA:text/plain,x">d</a>`;
  assert.ok(await callUtil(suite.editor.page, 'removeRunnableContent', picture) === picture, 'pictures and data: links stay as they are');
});

test('cleaning runs and loads nothing', async () => {
  const { page, context } = await openEditor(suite.browser, suite.origin);
  try {
    const probes = [];
    page.on('request', (r) => r.url().includes('/probe') && probes.push(r.url()));
    const all = HOSTILE.map(([, input]) => input).join('');
    await page.evaluate(() => (window.__ran = []));
    await callUtil(page, 'removeColorStyles', all);
    await callUtil(page, 'removeRunnableContent', all);
    await page.evaluate((ms) => new Promise((r) => setTimeout(r, ms)), HANDLER_WAIT_MS);
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
    assert.deepEqual(probes, []);
  } finally {
    await context.close();
  }
});

// Everything in the tree that could run: elements, handlers, javascript: URLs.
function runnableLeftIn(root) {
  const found = [...root.querySelectorAll('script, iframe, frame, object, embed, meta, base, noscript')].map((el) => el.tagName);
  for (const el of root.querySelectorAll('*')) {
    for (const { name, value } of el.attributes) {
      if (/^on/i.test(name) || /^\s*javascript:/i.test(value.replace(/[\t\n\r]/g, ''))) found.push(`${el.tagName}[${name}]`);
    }
  }
  return found;
}

test('hostile markup pasted into a body, then loaded again, runs nothing', async () => {
  const { page, context } = await openEditor(suite.browser, suite.origin);
  try {
    const all = HOSTILE.map(([, input]) => input).join('')
      // Reads as an attribute when cleaned, but as raw text in a live page.
      + '<noscript><p title="</noscript><img src=/probe/m onerror=__ran.push(16)>"></p></noscript>';
    const left = await page.evaluate(({ html, finder }) => {
      const runnableLeftIn = new Function(`return (${finder})`)();
      window.__ran = [];
      const body = document.querySelector('.tab-content.active .content-editable');
      body.focus();
      const data = new DataTransfer();
      data.setData('text/html', html);
      body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      const pasted = runnableLeftIn(body);
      // The pasted note goes out as markup and comes back through a load.
      const { editorManager } = window.app;
      const tabId = editorManager.createNewTab();
      editorManager.setTabData(tabId, { title: '', content: body.innerHTML });
      const reloaded = runnableLeftIn(document.getElementById(`contentEditable-${tabId}`));
      return { pasted, reloaded, hasDetails: body.innerHTML.includes('<details open="">') };
    }, { html: all, finder: runnableLeftIn.toString() });
    await page.waitForFunction(() => [...document.images].every((img) => img.complete));
    await page.evaluate((ms) => new Promise((r) => setTimeout(r, ms)), HANDLER_WAIT_MS);
    assert.deepEqual(await page.evaluate(() => window.__ran), []);
    assert.deepEqual(left, { pasted: [], reloaded: [], hasDetails: true });
  } finally {
    await context.close();
  }
});

test('escapeHtml escapes the five markup characters exactly once', async () => {
  const cases = [
    [`<a href="x">Tom & Jerry's</a>`, '&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;'],
    ['&amp;', '&amp;amp;'],
    ['日本語　テキスト', '日本語　テキスト'],
    ['', ''],
  ];
  for (const [input, expected] of cases) assert.equal(await callUtil(suite.editor.page, 'escapeHtml', input), expected, input);
});
