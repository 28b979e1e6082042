// What a paste leaves in a note: the structure of what was copied, never
// the look of the program it came from; pictures on the clipboard; and no
// empty paragraph left behind by a paste over several paragraphs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite, prepareNote } from '../support/page-suite.js';

const suite = pageSuite({ shared: 'focused' });

// An empty note with the caret in its paragraph, where a click puts it.
function emptyNote(page) {
  return prepareNote(page, { body: '<p><br></p>' }).then(() => page.evaluate(() => {
    const p = window.app.editorManager.getActiveEditor().firstChild;
    getSelection().collapse(p, 0);
  }));
}

// Pastes a clipboard of these flavours (type → string) into the active body
// and answers its markup.
function paste(page, flavours) {
  return page.evaluate((flavours) => {
    const body = window.app.editorManager.getActiveEditor();
    const data = new DataTransfer();
    for (const [type, value] of Object.entries(flavours)) data.setData(type, value);
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return body.innerHTML;
  }, flavours);
}

// Small copies of what each program puts on the clipboard as text/html.
const COPIES = [
  ['WebKit, a web page', '<meta charset="utf-8"><p style="caret-color: rgb(0, 0, 0); color: rgb(0, 0, 0); font-family: Georgia, serif; '
    + 'font-size: 18px; font-style: normal; font-weight: 400; letter-spacing: 0.5px; orphans: auto; text-align: start; text-indent: 0px; '
    + 'white-space: normal; word-spacing: 0px; -webkit-text-stroke-width: 0px; line-height: 1.8;">One <b>bold</b>'
    + '<span class="Apple-converted-space">&nbsp;</span>word</p><p style="font-family: Georgia, serif; font-size: 18px;">Two<br>lines</p>'
    + '<br class="Apple-interchange-newline">',
  '<p>One <b>bold</b>&nbsp;word</p><p>Two<br>lines</p>'],
  ['WebKit, a tab typed in a note', '<p style="font-size: 16px">a<span class="Apple-tab-span" style="white-space: pre; font-size: 12px;">\t</span>b</p>',
    '<p>a<span class="Apple-tab-span" style="white-space:pre">\t</span>b</p>'],
  ['Chromium, a tab typed in a note', '<p>a<span style="white-space: pre;">\t\t</span>b</p>',
    '<p>a<span class="Apple-tab-span" style="white-space:pre">\t\t</span>b</p>'],
  ['Chromium, a web page', "<meta charset='utf-8'><h2 style=\"color: rgb(32, 33, 36); font-family: Roboto, Arial, sans-serif; "
    + 'font-size: 24px; font-style: normal; font-weight: 400; letter-spacing: normal; text-align: start; white-space: normal;">Title</h2>'
    + '<ul style="margin: 0px; padding-left: 20px; font-family: Roboto;"><li style="line-height: 1.5;">first '
    + '<a href="https://example.com/a" style="color: rgb(26, 13, 171); text-decoration: none;">link</a></li><li>second</li></ul>'
    + '<blockquote style="margin: 0 0 0 40px; font-size: 13px"><p>quoted</p></blockquote>'
    + '<p style="text-align: center; font-size: 14px;"><span style="font-family: Roboto; font-size: 14px; font-weight: 700; '
    + 'display: inline !important; float: none;">centred</span> <i style="font-size: 14px">it</i> <u>un</u></p>',
  '<h2>Title</h2><ul><li>first <a href="https://example.com/a">link</a></li><li>second</li></ul><blockquote><p>quoted</p></blockquote>'
    + '<p style="text-align: center;"><span style="font-weight: 700;">centred</span> <i>it</i> <u>un</u></p>'],
  ['LibreOffice Writer', '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.0 Transitional//EN"><html><head>'
    + '<meta http-equiv="content-type" content="text/html; charset=utf-8"/><title></title>'
    + '<meta name="generator" content="LibreOffice 7.4.7.2 (Linux)"/><style type="text/css">p { line-height: 115%; margin-bottom: 0.25cm }</style>'
    + '</head><body lang="ja-JP" link="#000080" vlink="#800000" dir="ltr"><h1 class="western">Heading</h1>\n'
    + '<p style="line-height: 100%; margin-bottom: 0cm"><font face="Liberation Serif, serif"><font size="3" style="font-size: 12pt">'
    + '<b>Bold</b> and <i>italic</i></font></font></p>\n'
    + '<p align="center" style="line-height: 100%; margin-bottom: 0cm"><font face="Liberation Serif, serif">Centred</font></p>\n'
    + '<ol>\n\t<li><p style="margin-bottom: 0cm">Item</p></li>\n</ol>\n</body></html>',
  '<h1>Heading</h1><p><b>Bold</b> and <i>italic</i></p><p align="center">Centred</p><ol><li><p>Item</p></li></ol>'],
  ['a word processor (Word)', '<html xmlns:o="urn:schemas-microsoft-com:office:office"><head><meta name=Generator content="Microsoft Word 15">'
    + '<style><!-- p.MsoNormal {margin:0mm; font-family:"Century",serif;} --></style></head>'
    + "<body lang=JA style='tab-interval:42.0pt'><!--StartFragment-->"
    + "<p class=MsoNormal style='margin:0mm;font-size:10.5pt;font-family:\"游明朝\",serif'><b><span lang=EN-US "
    + "style='font-family:\"Century\",serif'>Word</span></b><span lang=EN-US> text<o:p></o:p></span></p>\r\n"
    + "<p class=MsoNormal align=right style='text-align:right;line-height:150%'><u>Right</u><o:p>&nbsp;</o:p></p>\r\n"
    + "<p class=MsoNormal style='mso-list:l0 level1 lfo1'><b style='font-weight:normal'>not bold</b></p><!--EndFragment--></body></html>",
  '<p><b>Word</b> text</p><p align="right" style="text-align: right;"><u>Right</u>&nbsp;</p>'
    + '<p><b style="font-weight: normal;">not bold</b></p>'],
  ['a picture and a line break keep their place and size', '<p style="font-size: 20px">a<br>b<img src="data:image/png;base64,iVBORw0KGgo=" '
    + 'width="20" height="10" style="width: 20px; margin: 4px" class="shot rounded-image"></p>',
  '<p>a<br>b<img src="data:image/png;base64,iVBORw0KGgo=" width="20" height="10" class="rounded-image"></p>'],
];

test('a paste from each program keeps its structure and none of its look', async () => {
  const { page } = suite.editor;
  for (const [what, html, expected] of COPIES) {
    await emptyNote(page);
    assert.equal(await paste(page, { 'text/html': html, 'text/plain': 'plain' }), expected, what);
  }
});

test('a paragraph typed after a pasted one looks like the rest of the note', async () => {
  const { page } = suite.editor;
  await prepareNote(page, { body: '<p>mine</p>', at: 'end' });
  await paste(page, { 'text/html': COPIES[0][1] });
  await page.keyboard.press('Enter');
  await page.keyboard.type('typed');
  const looks = await page.evaluate(() => {
    const body = window.app.editorManager.getActiveEditor();
    const look = (p) => ['font-family', 'font-size', 'letter-spacing', 'line-height', 'white-space'].map((n) => getComputedStyle(p).getPropertyValue(n));
    const paragraphs = [...body.querySelectorAll('p')];
    return { first: look(paragraphs[0]), others: paragraphs.slice(1).map(look), last: paragraphs.at(-1).textContent };
  });
  assert.equal(looks.last, 'typed');
  for (const other of looks.others) assert.deepEqual(other, looks.first);
});

const OVER_PARAGRAPHS = [
  // what, body, selection from [ to ], pasted, body after
  ['blocks over the whole of two paragraphs', '<p>[one</p><p>two]</p><p>three</p>', '<h2>T</h2><p>x</p>', '<h2>T</h2><p>x</p><p>three</p>'],
  ['text over the whole of two paragraphs', '<p>[one</p><p>two]</p>', 'x', '<p>x</p>'],
  ['blocks from the middle of one paragraph to the middle of the next', '<p>o[ne</p><p>tw]o</p>', '<h3>H</h3>', '<p>o</p><h3>H</h3><p>o</p>'],
];

test('a paste over several paragraphs leaves no empty paragraph behind', async () => {
  const { page } = suite.editor;
  for (const [what, body, pasted, after] of OVER_PARAGRAPHS) {
    await prepareNote(page, { body });
    await page.evaluate(() => {
      const el = window.app.editorManager.getActiveEditor();
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      const marks = {};
      for (let t = walker.nextNode(); t; t = walker.nextNode()) {
        for (const mark of ['[', ']']) {
          const at = t.data.indexOf(mark);
          if (at >= 0) {
            t.deleteData(at, 1);
            marks[mark] = [t, at];
          }
        }
      }
      getSelection().setBaseAndExtent(...marks['['], ...marks[']']);
    });
    assert.equal(await paste(page, { 'text/html': pasted }), after, what);
  }
});

// Blocks the parser never leaves inside a paragraph: pasted into the middle
// of one, the note must look the same once its markup is parsed again (a
// draft restored, a saved note reopened) as it did when it was pasted.
const BLOCKS_INTO_A_PARAGRAPH = [
  '<details open>folded</details>',
  '<section>a section</section>',
  '<figure>a figure</figure>',
  '<dl><dt>term</dt><dd>meaning</dd></dl>',
  '<address>an address</address>',
  '<hr>',
  '<fieldset>a fieldset</fieldset>',
  '<p>loose</p><aside>aside</aside> and after',
];

test('blocks pasted into the middle of a paragraph come back the same when the note is parsed again', async () => {
  const { page } = suite.editor;
  for (const pasted of BLOCKS_INTO_A_PARAGRAPH) {
    await prepareNote(page, { body: '<p>before after</p>' });
    await page.evaluate(() => getSelection().collapse(window.app.editorManager.getActiveEditor().firstChild.firstChild, 6));
    const shown = await paste(page, { 'text/html': pasted });
    const parsedAgain = await page.evaluate((html) => {
      const div = document.implementation.createHTMLDocument('').createElement('div');
      div.innerHTML = html;
      return div.innerHTML;
    }, shown);
    assert.equal(parsedAgain, shown, pasted);
    assert.match(shown.replace(/<[^>]+>/g, ''), /^before.*after$/, pasted);
  }
});

// A picture made in the page and put on a clipboard as the given type,
// beside the given markup; pasted into the active body.
function pastePicture(page, { type, html = null, width = 40, height = 20 }) {
  return page.evaluate(async ({ type, html, width, height }) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.fillStyle = '#3a6';
    context.fillRect(0, 0, width, height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, type));
    const data = new DataTransfer();
    data.items.add(new File([blob], '', { type: blob.type }));
    if (html !== null) data.setData('text/html', html);
    const body = window.app.editorManager.getActiveEditor();
    body.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return blob.type;
  }, { type, html, width, height });
}

function pictureState(page) {
  return page.waitForFunction(() => {
    const body = window.app.editorManager.getActiveEditor();
    const img = body.querySelector('img');
    if (!img?.complete || !img.naturalWidth) return null;
    const range = getSelection().getRangeAt(0);
    const before = document.createRange();
    before.setStart(body, 0);
    before.setEnd(range.startContainer, range.startOffset);
    return {
      markup: body.innerHTML.replace(/src="data:image\/jpeg;base64,[^"]+"/, 'src="JPEG"').replace(/サイズ: [\d.]+[KM]?B/, 'サイズ: N'),
      size: [img.naturalWidth, img.naturalHeight],
      caretAfter: before.toString(),
    };
  }).then((handle) => handle.jsonValue());
}

const PICTURES = [
  // what, clipboard type, markup beside it
  ['a PNG', 'image/png', null],
  ['a JPEG', 'image/jpeg', null],
  ['a WebP', 'image/webp', null],
  ['a picture copied in a browser, with its markup', 'image/png', '<meta charset="utf-8"><img src="https://example.com/cat.png" alt="cat">'],
];

test('a picture on the clipboard goes in at the caret, fitted and re-encoded, as one undo step', async () => {
  const { page } = suite.editor;
  for (const [what, type, html] of PICTURES) {
    await prepareNote(page, { body: '<p>ab</p>', caretAfter: 'a' });
    const made = await pastePicture(page, { type, html, width: 2400, height: 600 });
    assert.equal(made, type, `${what}: the test made the type it meant`);
    assert.deepEqual(await pictureState(page), {
      markup: '<p>a<img src="JPEG" class="rounded-image" alt="貼り付けた画像" title="サイズ: N">b</p>',
      size: [1200, 300],
      caretAfter: 'a',
    }, what);
    await page.keyboard.press('Control+z');
    assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML), '<p>ab</p>', `${what}: one undo step`);
  }
});

test('markup with text beside a picture keeps its markup, a remote picture in it included', async () => {
  const { page } = suite.editor;
  await emptyNote(page);
  await pastePicture(page, { type: 'image/png', html: '<p>Look: <img src="https://example.com/cat.png"></p>' });
  assert.equal(await page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML),
    '<p>Look: <img src="https://example.com/cat.png"></p>');
});
