// Markup that parses into a different tree the second time it is parsed
// (HTML, SVG and MathML confusing one another) goes through every road into
// a body, then through a save and a reopen. Nothing may run, and the page
// may make no request: the cleaner's own tree is what goes in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { pageSuite } from '../support/page-suite.js';
import { MARKUP_ROADS } from '../support/markup-roads.js';

const suite = pageSuite();

// Every handler would record its case in window.__ran, and every picture
// would fail to load at once (an empty data URL) if it ever became live.
const run = (n) => `onerror="__ran.push(${n})" src="data:,"`;

const MUTATING = [
  ['form and MathML namespace confusion',
    `<form><math><mtext></form><form><mglyph><style></math><img ${run(1)}>`],
  ['a style inside MathML text that closes early',
    `<math><mtext><table><mglyph><style><!--</style><img title="--&gt;&lt;/mglyph&gt;&lt;img&Tab;src=data:,&Tab;onerror=__ran.push(2)&gt;">`],
  ['a paragraph end tag that leaves SVG',
    `<svg></p><style><a id="</style><img ${run(3)}>">`],
  ['a style inside SVG inside a paragraph', `<svg><p><style><a id="</style><img ${run(4)}>"></p></svg>`],
  ['noscript, raw text in a live page', `<noscript><p title="</noscript><img ${run(5)}>"></p></noscript>`],
  ['headings, links and mglyph around an SVG style',
    `<math><mtext><h1><a><h6></a></h6><mglyph><svg><mtext><style><a title="</style><img ${run(6)}>"></style></h1>`],
  ['a textarea in SVG inside mglyph',
    `<math><mi><mglyph><svg><mtext><textarea><path id="</textarea><img ${run(7)}>">`],
  ['two forms around an SVG style',
    `<form id="f"><math><mtext></form><form><mglyph><svg><mtext><style><path id="</style><img ${run(8)}>">`],
  ['an HTML element breaking out of SVG', `<svg><style><img ${run(9)}></style></svg>`],
  ['CDATA in SVG', `<svg><![CDATA[><img ${run(10)}>]]></svg>`],
  ['HTML inside foreignObject', `<svg><foreignObject><p><style><p title="</style><img ${run(11)}>"></p></style></foreignObject></svg>`],
  ['an annotation-xml integration point', `<math><annotation-xml encoding="text/html"><style><img ${run(12)}></style></annotation-xml></math>`],
  ['raw-text elements that end early', `<xmp><p title="</xmp><img ${run(13)}>"></xmp><textarea><p title="</textarea><img ${run(14)}>"></textarea>`],
  ['nested templates', `<template><template><style><a title="</style><img ${run(15)}>"></style><img ${run(16)}></template></template>`],
  ['a template holding SVG confusion', `<template><svg><p><style><a id="</style><img ${run(17)}>"></template>`],
  ['a select around a template', `<select><template><style><!--</style><a rel="--></template></select><img ${run(18)}>">`],
  ['nesting deeper than the parser keeps',
    `${'<div>'.repeat(520)}<svg><p><style><a id="</style><img ${run(19)}>"></p></svg>${'</div>'.repeat(520)}`],
  ['a comment that ends early in MathML', `<math><mi><!--</mi><img ${run(20)}>--></mi></math>`],
  ['a style and a remote sheet', `<style>.toolbar,.tab-bar{display:none}</style><link rel="stylesheet" href="/probe/21.css"><p>x</p>`],
];

// What in a body could still run or load: runnable elements, handlers,
// javascript: URLs, style sheets.
function leftoversIn(root) {
  const found = [...root.querySelectorAll('script, iframe, object, embed, meta, base, noscript, style, link')]
    .map((el) => el.localName);
  const all = [root, ...root.querySelectorAll('*')];
  for (const t of root.querySelectorAll('template')) all.push(...(t.content?.querySelectorAll('*') ?? []));
  for (const el of all) {
    for (const { name, value } of el.attributes) {
      if (/^on/i.test(name) || /^\s*javascript:/i.test(value.replace(/[\t\n\r]/g, ''))) found.push(`${el.localName}[${name}]`);
    }
  }
  return found;
}

// Watches everything that would show that hostile markup came alive.
function watch(page) {
  const requests = [];
  page.on('request', (r) => /\/probe\//.test(r.url()) && requests.push(r.url()));
  return {
    requests,
    async install() {
      await page.evaluate(() => {
        window.__ran = [];
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(e.violatedDirective));
      });
    },
    // Chromium reports a handler attribute to the policy as soon as it is
    // parsed, even in an inert document, so only handlers that ran count.
    // Pictures that became live would have been requested by now: every
    // image in the document has finished, and one more task has run.
    async settled() {
      await page.waitForFunction(() => [...document.images].every((img) => img.complete));
      await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
      return page.evaluate(() => ({ ran: window.__ran, violations: window.__violations }));
    },
  };
}

const ROADS = {
  ...MARKUP_ROADS,
  load: async (html) => {
    // A file open in a tab is switched to: each case has a file of its own.
    window.__files = (window.__files ?? 0) + 1;
    const path = `/notes/hostile-${window.__files}.lkp`;
    window.__fakeHost.files[path] = JSON.stringify({ title: 'h', content: html });
    await window.app.loadFileFromPath(path);
  },
};

// Sends the markup down one road, then saves the resulting body as a note
// and opens that note again; returns what was left in each body.
async function throughRoadAndBack(page, road, html) {
  return page.evaluate(async ({ road, html, leftovers }) => {
    const roads = new Function(`return (${road})`)();
    const find = new Function(`return (${leftovers})`)();
    await roads(html);
    const first = window.app.editorManager.getActiveEditor();
    const saved = first.innerHTML;
    window.__files = (window.__files ?? 0) + 1;
    const path = `/notes/saved-${window.__files}.lkp`;
    window.__fakeHost.files[path] = JSON.stringify({ title: 's', content: saved });
    await window.app.loadFileFromPath(path);
    const second = window.app.editorManager.getActiveEditor();
    return { first: find(first), second: find(second), reopened: second !== first };
  }, { road: road.toString(), html, leftovers: leftoversIn.toString() });
}

for (const [roadName, road] of Object.entries(ROADS)) {
  test(`markup that changes when parsed again runs and loads nothing through ${roadName}, save and reopen`, async () => {
    await suite.withEditor({ host: {} }, async (page) => {
      const probe = watch(page);
      await probe.install();
      for (const [what, html] of MUTATING) {
        const left = await throughRoadAndBack(page, road, html);
        assert.deepEqual(left, { first: [], second: [], reopened: true }, what);
      }
      assert.deepEqual((await probe.settled()).ran, []);
      assert.deepEqual(probe.requests, []);
    });
  });
}

test('a note made only of hostile markup opens as an empty note, without an error', async () => {
  const hostile = '<script>__ran.push(1)</script><style>p{}</style><iframe src="/probe/f"></iframe>';
  await suite.withEditor({ host: { files: { '/n.lkp': JSON.stringify({ title: 't', content: hostile }) } } }, async (page) => {
    await page.evaluate(() => (window.__ran = []));
    await page.evaluate(() => window.app.loadFileFromPath('/n.lkp'));
    assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), '<p><br></p>');
    assert.deepEqual(await page.evaluate(() => [window.__ran, window.__fakeHost.alerts]), [[], []]);
  });
});

test("a note's style element leaves the tab bar and the toolbar as they were", async () => {
  const content = '<style>.toolbar,.tab-bar{display:none}</style><p>text</p>';
  await suite.withEditor({ host: { files: { '/n.lkp': JSON.stringify({ title: 't', content }) } } }, async (page) => {
    await page.evaluate(() => window.app.loadFileFromPath('/n.lkp'));
    assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), '<p>text</p>');
    assert.ok(await page.isVisible('.toolbar'));
    assert.ok(await page.isVisible('.tab-bar'));
  });
});

// Another origin on this machine stands for the network: it counts what
// reaches it.
async function countingServer() {
  const hits = [];
  const server = createServer((request, response) => {
    hits.push(request.url);
    response.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { hits, url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

test('a remote picture in a note or a paste keeps its markup but is never requested', async () => {
  const remote = await countingServer();
  const content = `<p><img src="${remote.url}/remote.png" alt="r"></p>`;
  try {
    await suite.withEditor({ host: { files: { '/n.lkp': JSON.stringify({ title: 't', content }) } } }, async (page) => {
      await page.evaluate(() => window.app.loadFileFromPath('/n.lkp'));
      assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), content);
      await page.evaluate(ROADS.paste, `<img src="${remote.url}/pasted.png"><p style="background:url(${remote.url}/bg.png)">x</p>`);
      // A refused picture fails at once; one being fetched would not be complete.
      await page.waitForFunction(() => [...document.images].every((img) => img.complete));
      assert.deepEqual(remote.hits, []);
    });
  } finally {
    await remote.close();
  }
});

// The policy is the second wall: markup that reached a body without the
// cleaner still cannot run.
test('the page policy stops a handler planted in a body past the cleaner', async () => {
  await suite.withEditor({}, async (page) => {
    const probe = watch(page);
    await probe.install();
    await page.evaluate(() => {
      const img = document.createElement('img');
      img.setAttribute('onerror', '__ran.push(1)');
      img.src = '/probe/planted';
      window.app.editorManager.getActiveEditor().append(img);
    });
    await page.waitForFunction(() => window.__violations.length > 0);
    const { ran, violations } = await probe.settled();
    assert.deepEqual(ran, []);
    assert.ok(violations.some((d) => d.startsWith('script-src')), violations.join());
  });
});
