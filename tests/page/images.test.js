// Pictures: fitting into 1200 x 1200 as JPEG, size texts, the image button's
// flow with its confirmation for large files, and every failure it reports.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pageSuite } from '../support/page-suite.js';
import { openEditor } from '../support/fake-host.js';

const suite = pageSuite();

async function withEditor(options, fn) {
  const editor = await openEditor(suite.browser, suite.origin, options);
  try {
    await editor.page.waitForFunction(() => document.activeElement?.classList.contains('content-editable'));
    await editor.page.evaluate(installPictureMaker);
    await fn(editor.page, editor);
  } finally {
    await editor.context.close();
  }
}

// In the page: window.__picture(name, type, width, height, options) makes a
// PNG File (opaque red, or transparent), padded with bytes after its end to
// `size` when asked; `bytes` replaces the content outright.
function installPictureMaker() {
  window.__picture = async (name, type, width, height, { transparent = false, size, bytes } = {}) => {
    if (bytes) return new File([new Uint8Array(bytes)], name, { type });
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    if (!transparent) {
      const context = canvas.getContext('2d');
      context.fillStyle = '#f00';
      context.fillRect(0, 0, width, height);
    }
    const png = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    const parts = [png];
    if (size) parts.push(new Uint8Array(size - png.size));
    return new File(parts, name, { type });
  };
  window.__choosePicture = async (...args) => {
    const input = document.getElementById('imageInput');
    const transfer = new DataTransfer();
    transfer.items.add(await window.__picture(...args));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
}

const FITS = [
  // width, height, expected width, expected height
  [2400, 600, 1200, 300],
  [1000, 3000, 400, 1200],
  [3000, 2000, 1200, 800],
  [800, 600, 800, 600],
  [1201, 1, 1200, 1],
];

test('compress fits pictures into 1200 x 1200 and re-encodes them as JPEG', async () => {
  await withEditor({}, async (page, { messages }) => {
    for (const [width, height, w, h] of FITS) {
      const got = await page.evaluate(async ([width, height]) => {
        const { ImageCompressor } = await import('./js/ImageCompressor.js');
        const url = await ImageCompressor.compress(await window.__picture('p.png', 'image/png', width, height));
        const image = new Image();
        image.src = url;
        await image.decode();
        return [url.slice(0, 23), image.naturalWidth, image.naturalHeight];
      }, [width, height]);
      assert.deepEqual(got, ['data:image/jpeg;base64,', w, h], `${width} x ${height}`);
    }
    const logged = messages.filter((m) => m.text.startsWith('画像圧縮: '));
    assert.equal(logged.length, FITS.length);
    assert.match(logged[0].text, /^画像圧縮: \d+\.\dKB → \d+\.\dKB \(\d+%\)$/);
  });
});

test('transparent areas come out white in a JPEG and stay transparent in a PNG, and other options are honoured', async () => {
  await withEditor({}, async (page) => {
    const got = await page.evaluate(async () => {
      const { ImageCompressor } = await import('./js/ImageCompressor.js');
      const file = await window.__picture('t.png', 'image/png', 40, 40, { transparent: true });
      const image = new Image();
      image.src = await ImageCompressor.compress(file);
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = 40;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const png = await ImageCompressor.compress(file, { maxWidth: 10, format: 'image/png' });
      const pngImage = new Image();
      pngImage.src = png;
      await pngImage.decode();
      const pngCanvas = document.createElement('canvas');
      pngCanvas.width = pngCanvas.height = 10;
      pngCanvas.getContext('2d').drawImage(pngImage, 0, 0);
      return [[...context.getImageData(20, 20, 1, 1).data], png.slice(0, 22), pngCanvas.getContext('2d').getImageData(5, 5, 1, 1).data[3]];
    });
    assert.ok(got[0].slice(0, 3).every((v) => v > 247), `pixel ${got[0]}`);
    assert.equal(got[1], 'data:image/png;base64,');
    assert.equal(got[2], 0, 'a PNG keeps its transparency');
  });
});

const SIZES = [
  [0, '0B'], [512, '512B'], [1023, '1023B'], [1024, '1.0KB'], [1536, '1.5KB'],
  [1048575, '1024.0KB'], [1048576, '1.0MB'], [10485761, '10.0MB'], [1610612736, '1536.0MB'],
];

test('formatFileSize gives bytes, KB or MB with one decimal', async () => {
  await withEditor({}, async (page) => {
    const got = await page.evaluate(async (sizes) => {
      const { ImageCompressor } = await import('./js/ImageCompressor.js');
      return sizes.map(([bytes]) => ImageCompressor.formatFileSize(bytes));
    }, SIZES);
    assert.deepEqual(got, SIZES.map(([, text]) => text));
  });
});

function bodyOf(page) {
  return page.evaluate(() => window.app.editorManager.getActiveEditor().innerHTML);
}

function inputCleared(page) {
  return page.waitForFunction(() => document.getElementById('imageInput').value === '');
}

test('the image button inserts the picture at the caret with its attributes in order', async () => {
  await withEditor({ host: {} }, async (page) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#insertImageBtn')]);
    assert.equal(await chooser.element().getAttribute('id'), 'imageInput');
    await page.keyboard.type('ab');
    await page.keyboard.press('ArrowLeft');
    await page.evaluate(() => window.__choosePicture('a&b"<c>.png', 'image/png', 30, 20));
    await page.waitForFunction(() => document.querySelector('.content-editable img'));
    await inputCleared(page);
    const got = await page.evaluate(async () => {
      const { ImageCompressor } = await import('./js/ImageCompressor.js');
      const img = document.querySelector('.tab-content.active img');
      const id = window.app.currentTabId;
      return {
        html: img.outerHTML,
        attributes: [...img.attributes].map((a) => a.name),
        alt: img.getAttribute('alt'),
        size: ImageCompressor.formatFileSize(Math.round(img.getAttribute('src').length * 0.75)),
        counter: document.getElementById(`charCounter-${id}`).textContent,
        cached: window.app.tabCache.get(id).content === document.getElementById(`contentEditable-${id}`).innerHTML,
      };
    });
    assert.deepEqual(got.attributes, ['src', 'class', 'alt', 'title']);
    assert.match(got.html, /^<img src="data:image\/jpeg;base64,[^"]+" class="rounded-image" /);
    // Escaped once in the markup, so the name reads back exactly as picked.
    assert.equal(got.alt, 'a&b"<c>.png');
    assert.ok(got.html.endsWith(`title="サイズ: ${got.size}">`));
    assert.deepEqual([got.counter, got.cached], ['2 文字', true]);
    // The caret stands right after the picture: typing goes between it and "b".
    await page.keyboard.type('X');
    assert.match(await bodyOf(page), /^<p>a<img [^>]+>Xb<\/p>$/);

    await page.evaluate(() => window.__choosePicture('a&b"<c>.png', 'image/png', 30, 20));
    await page.waitForFunction(() => document.querySelectorAll('.content-editable img').length === 2);
  });
});

const REFUSALS = [
  // what, file, alert, console error
  ['a file that is not a picture', ['notes.txt', 'text/plain', 1, 1, { bytes: [65] }], '画像ファイルを選択してください。', null],
  ['a picture that cannot be decoded', ['broken.png', 'image/png', 1, 1, { bytes: [1, 2, 3] }],
    '画像の処理中にエラーが発生しました: 画像の読み込みに失敗しました', '画像圧縮エラー: Error: 画像の読み込みに失敗しました'],
];

test('a file that is not a usable picture changes no body and says why', async () => {
  for (const [what, args, alert, error] of REFUSALS) {
    await withEditor({ host: {} }, async (page, { messages }) => {
      const before = await bodyOf(page);
      await page.evaluate((args) => window.__choosePicture(...args), args);
      await page.waitForFunction(() => window.__fakeHost.alerts.length > 0);
      await inputCleared(page);
      assert.deepEqual(await page.evaluate(() => window.__fakeHost.alerts), [alert], what);
      assert.equal(await bodyOf(page), before, what);
      const errors = messages.filter((m) => m.type === 'error').map((m) => m.text.split('\n')[0]);
      assert.deepEqual(errors, error ? [error] : [], what);
    });
  }
});

const LIMIT = 10 * 1024 * 1024;
const QUESTION = '画像サイズが 10.0MB と大きいです。\n圧縮しても品質が低下する可能性があります。続行しますか？';

test('only a picture over 10 MiB asks first; declining inserts nothing', async () => {
  const cases = [
    // what, size, host answer (false declines), asked, inserted
    ['exactly the limit', LIMIT, true, false, true],
    ['one byte more, declined', LIMIT + 1, false, true, false],
    ['one byte more, accepted', LIMIT + 1, true, true, true],
  ];
  for (const [what, size, confirmAnswer, asked, inserted] of cases) {
    await withEditor({ host: { confirmAnswer } }, async (page) => {
      await page.evaluate((size) => window.__choosePicture('big.png', 'image/png', 20, 20, { size }), size);
      await inputCleared(page);
      await page.waitForFunction((inserted) => !inserted || document.querySelector('.content-editable img'), inserted);
      assert.deepEqual(await page.evaluate(() => window.__fakeHost.confirms), asked ? [QUESTION] : [], what);
      assert.equal(/<img /.test(await bodyOf(page)), inserted, what);
    });
  }
});

test('in a plain browser the question is answered at once', async () => {
  await withEditor({}, async (page) => {
    const questions = [];
    page.on('dialog', (dialog) => {
      questions.push([dialog.type(), dialog.message()]);
      dialog.accept();
    });
    await page.evaluate((size) => window.__choosePicture('big.png', 'image/png', 20, 20, { size }), LIMIT + 1);
    await page.waitForFunction(() => document.querySelector('.content-editable img'));
    assert.deepEqual(questions, [['confirm', QUESTION]]);
  });
});

test('the picture goes into the tab and the place it was picked for, even if another tab is active when it is ready', async () => {
  await withEditor({ host: {} }, async (page) => {
    await page.keyboard.type('ab');
    await page.keyboard.press('ArrowLeft');
    const first = await page.evaluate(() => {
      // Another tab becomes active while the question is open.
      window.confirm = async () => {
        document.getElementById('newTabBtn').click();
        return true;
      };
      return window.app.currentTabId;
    });
    await page.evaluate((size) => window.__choosePicture('big.png', 'image/png', 20, 20, { size }), LIMIT + 1);
    await page.waitForFunction(() => document.querySelector('.content-editable img'));
    const got = await page.evaluate((first) => ({
      where: document.querySelector('.content-editable img').closest('.tab-content').id,
      body: document.getElementById(`contentEditable-${first}`).innerHTML.replace(/<img [^>]+>/, '<img>'),
      cached: window.app.tabCache.get(first).content === document.getElementById(`contentEditable-${first}`).innerHTML,
      activeIsOther: window.app.currentTabId !== first,
    }), first);
    assert.deepEqual(got, { where: `tabContent-${first}`, body: '<p>a<img>b</p>', cached: true, activeIsOther: true });
  });
});
