// Printing on the real program: Ctrl+Shift+E writes the active note as a
// PDF through the save dialog, with its title, its body and its links live,
// the whole of a large note, in the light look under a dark desktop; Ctrl+P
// opens the desktop's print dialog and leaves the page as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { until } from '../../support/timing.js';
import { findDialog, windowGone, xdotool } from '../../support/xdotool.js';
import { typeIntoFileDialog } from '../support/file-dialog.js';
import { pressKeys, useScreenAndFolder, withProgram } from './session.js';
import { noteFileText } from '../support/note-file.js';
import { pngDataUrl } from '../support/png.js';
import { pdfAnnotations, pdfPageGreys, pdfPictureCount, pdfText, pdfWordLeft } from '../support/pdf-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-printing-', (display, folder) => {
  x = display;
  dir = folder;
});

const LINK = 'https://example.com/larkspen/print';

// Ctrl+Shift+E, the name typed into the save dialog, and the PDF on disk.
async function exportWithKeys(app, path) {
  await pressKeys(app, 'ctrl+shift+e');
  await typeIntoFileDialog(x.display, app.mainWindow, path);
  await until(() => existsSync(path), { what: `${path} to be written`, timeoutMs: 60000 });
  await app.session.until("document.getElementById('autoSaveIndicator').textContent === 'PDF に書き出しました'", 'the notice');
}

test('Ctrl+Shift+E writes the note as a PDF: title and body as text, a link as a link, no page chrome', async () => {
  const note = join(dir, 'links.lkp');
  writeFileSync(note, noteFileText('印刷の題名', `<h2>見出しです</h2><p>本文の一行目</p>
    <p>同じ言葉 <a href="${LINK}">同じ言葉</a> と <a href="javascript:alert(1)">動かない</a></p><ul><li>項目</li></ul>`));
  const pdf = join(dir, 'links.pdf');
  await withProgram(x.display, [note], async (app) => {
    await exportWithKeys(app, pdf);
    const text = pdfText(pdf);
    for (const words of ['印刷の題名', '見出しです', '本文の一行目', '同じ言葉', '項目']) assert.ok(text.includes(words), words);
    // Neither the tab bar, the toolbar's labels nor the footer.
    for (const chrome of ['新しいタブ', '編集履歴', '文字']) assert.ok(!text.includes(chrome), chrome);
    const links = pdfAnnotations(pdf);
    assert.deepEqual(links.map((link) => link.uri), [LINK]);
    // Over the second of the two equal texts, not the first at the line's start.
    const [link] = links;
    const lineStart = pdfWordLeft(pdf, '本文の一行目');
    assert.ok(link.rect[0] > lineStart + 20, `link at x ${link.rect[0]}, the line at ${lineStart}`);
    assert.equal(await app.session.execute("return document.getElementById('printSheet');"), null);
    // Only the PDF itself is left in the folder.
    assert.deepEqual(readdirSync(dir).filter((name) => name.endsWith('.pdf')), ['links.pdf']);
  });
});

test('a large note prints whole, and a dark desktop still prints light', async () => {
  const note = join(dir, 'large.lkp');
  const paragraphs = Array.from({ length: 9000 }, (_, i) => `<p>段落 ${i} はこの長いメモの一部です。lorem ipsum dolor sit amet ${i}</p>`);
  writeFileSync(note, noteFileText('大きなメモ', paragraphs.join('')));
  const pdf = join(dir, 'large.pdf');
  await withProgram(x.display, [note], async (app) => {
    assert.ok(await app.session.execute("return matchMedia('(prefers-color-scheme: dark)').matches;"), 'the dark look');
    assert.ok(await app.session.execute(
      "return document.querySelector(`#contentEditable-${window.app.currentTabId} .note-gap`) !== null;"), 'a gap stands for blocks');
    await exportWithKeys(app, pdf);
    const text = pdfText(pdf);
    for (const i of [0, 4500, 8999]) assert.ok(text.includes(`amet ${i}`), `paragraph ${i}`);
    const { paper, ink } = pdfPageGreys(pdf, 1);
    assert.ok(paper > 240 && ink < 120, `dark text on light paper: paper ${paper}, text ${ink}`);
  }, { env: { LARKSPEN_THEME: 'dark' } });
});

test('Ctrl+P opens the print dialog; Escape closes it and the page is as it was', async () => {
  const note = join(dir, 'dialog.lkp');
  writeFileSync(note, noteFileText('印刷', '<p>紙へ</p>'));
  const before = readdirSync(dir).filter((name) => name.endsWith('.pdf'));
  await withProgram(x.display, [note], async (app) => {
    await pressKeys(app, 'ctrl+p');
    const dialog = await findDialog(x.display, app.mainWindow);
    assert.ok(await app.session.execute("return document.getElementById('printSheet') !== null;"), 'the sheet while the dialog shows');
    await xdotool(x.display, 'windowactivate', '--sync', dialog.id).catch(() => {});
    await xdotool(x.display, 'key', 'Escape');
    await windowGone(x.display, dialog.id, 10000);
    await app.session.until("document.getElementById('printSheet') === null", 'the sheet gone');
    assert.deepEqual(readdirSync(dir).filter((name) => name.endsWith('.pdf')), before);
  });
});

const PICTURE = pngDataUrl(40, 60);

test('Print to File in the print dialog writes a PDF whose link is live', async () => {
  const documents = join(dir, 'documents');
  mkdirSync(documents);
  const note = join(dir, 'to-file.lkp');
  writeFileSync(note, noteFileText('ファイルへ', `<p>印刷から <a href="${LINK}">リンク</a></p>`));
  // The dialog proposes output.pdf in the documents folder.
  const prepare = (profile) => {
    mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
    writeFileSync(join(profile.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), `XDG_DOCUMENTS_DIR="${documents}"\n`);
  };
  await withProgram(x.display, [note], async (app) => {
    await pressKeys(app, 'ctrl+p');
    const dialog = await findDialog(x.display, app.mainWindow);
    await xdotool(x.display, 'windowactivate', '--sync', dialog.id).catch(() => {});
    // "Print to File" is the one printer here: Down chooses it, Return prints.
    await xdotool(x.display, 'key', 'Down');
    await xdotool(x.display, 'key', 'Return');
    await app.session.until("document.getElementById('printSheet') === null", 'printing to end', 30000);
    const pdf = join(documents, 'output.pdf');
    assert.ok(pdfText(pdf).includes('印刷から'));
    assert.deepEqual(pdfAnnotations(pdf).map((link) => link.uri), [LINK]);
  }, { prepare });
});

test('page breaks keep a heading with the line after it and a picture whole', async () => {
  const note = join(dir, 'breaks.lkp');
  // Blocks of uneven heights, so that breaks fall at every kind of place.
  const blocks = Array.from({ length: 300 }, (_, i) => [
    `<h2>見出し${i}番</h2>`,
    `<p>本文${i}番 ${'ことば '.repeat(1 + (i * 7) % 23)}</p>`,
    i % 10 === 0 ? `<img class="rounded-image" src="${PICTURE}" width="120">` : '',
  ].join(''));
  writeFileSync(note, noteFileText('改ページ', blocks.join('')));
  const pdf = join(dir, 'breaks.pdf');
  await withProgram(x.display, [note], async (app) => {
    await exportWithKeys(app, pdf);
    const pages = pdfText(pdf).split('\f').filter((page) => page.trim() !== '');
    assert.ok(pages.length > 3, `${pages.length} pages`);
    for (const [number, page] of pages.entries()) {
      const lines = page.split('\n').map((line) => line.trim()).filter(Boolean);
      assert.doesNotMatch(lines.at(-1), /^見出し\s*\d+\s*番$/, `page ${number + 1} ends with a heading`);
    }
    // Each picture is drawn once: one cut by a page break would be drawn on both pages.
    assert.equal(pdfPictureCount(pdf), 30);
  });
});
