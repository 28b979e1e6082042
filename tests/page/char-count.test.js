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
