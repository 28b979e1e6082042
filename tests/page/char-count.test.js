// The character counter counts by walking the body's nodes, never by laying
// it out; it must give what the rendered text gives, less its line breaks.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';

const suite = pageSuite();

const MARKUP = [
  '<p>abc</p>',
  '<p>ab</p><p>cd</p><h2>e<br>f</h2>',
  '<p>&nbsp;a&nbsp;</p>',
  '<p>  a   b  </p>',
  '<p>a <b> b </b> c</p>',
  '<p>a <img src="data:,"> b</p>',
  '<p> <img src="data:,"> </p>',
  '<ul><li> x </li><li>y<ul><li> z</li></ul></li></ul>',
  '<blockquote>\n  <p>q</p>\n</blockquote>',
  'loose <div> d </div> tail',
  '<p>a\nb\tc</p>',
  '<pre>a  b\n c</pre>',
  '<p>😀\u3000x</p>',
  '<p><span> </span>a</p>',
  '<p>a<span> </span></p>',
  '<p>a</p> <p>b</p>',
  '<h1> T </h1><p><i>i</i> <u>u</u></p>',
  '<template><p>hidden</p></template><p>shown</p>',
];

test('the walk counts what the rendered text shows, white space collapsed as drawn', async () => {
  await suite.withEditor({}, async (page) => {
    const got = await page.evaluate(async (cases) => {
      const { renderedLength } = await import('./js/textCount.js');
      const body = window.app.editorManager.getActiveEditor();
      return cases.map((html) => {
        body.innerHTML = html;
        return [html, renderedLength(body), body.innerText.replace(/\n/g, '').length];
      });
    }, MARKUP);
    for (const [html, walked, rendered] of got) assert.equal(walked, rendered, html);
  });
});

test('over a selection, the walk counts what the selection\'s rendered text shows, wherever its ends are', async () => {
  await suite.withEditor({}, async (page) => {
    const wrong = await page.evaluate(async (cases) => {
      const { renderedLength } = await import('./js/textCount.js');
      const body = window.app.editorManager.getActiveEditor();
      const found = [];
      for (const html of cases) {
        body.innerHTML = html;
        const points = [];
        const walker = document.createTreeWalker(body, NodeFilter.SHOW_TEXT);
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
          // No caret stands inside a surrogate pair.
          for (let i = 0; i <= text.data.length; i++) if (!/[\udc00-\udfff]/.test(text.data[i] ?? '')) points.push([text, i]);
        }
        for (const [a, i] of points) {
          for (const [b, j] of points) {
            const range = document.createRange();
            range.setStart(a, i);
            range.setEnd(b, j);
            if (range.collapsed) continue;
            getSelection().removeAllRanges();
            getSelection().addRange(range);
            const shown = getSelection().toString().replace(/\n/g, '').length;
            const walked = renderedLength(body, range);
            if (walked !== shown) found.push(`${html} [${a.data.slice(0, i)}|${b.data.slice(j)}]: ${walked} ≠ ${shown}`);
          }
        }
      }
      return found;
    }, MARKUP.filter((html) => !html.includes('<template>')));
    assert.deepEqual(wrong, []);
  });
});
