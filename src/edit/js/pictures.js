// A picture going into a note, from the picture button or the clipboard:
// fitted, re-encoded and inserted at the caret it was asked for at, as one
// change of the body.
import { ImageCompressor } from './ImageCompressor.js';
import { escapeHtml } from './utils.js';
import { hasVisibleText } from './blockFormatting.js';
import { parseInert } from './markupCleaner.js';

const IMAGE_OPTIONS = { maxWidth: 1200, maxHeight: 1200, quality: 0.7, format: 'image/jpeg' };
const LARGE_IMAGE_BYTES = 10 * 1024 * 1024;
// What a picture from the clipboard is called when it comes without a name.
const UNNAMED_PICTURE = '貼り付けた画像';

function imageMarkup(dataUrl, fileName) {
  const size = ImageCompressor.formatFileSize(ImageCompressor.estimatedBytes(dataUrl));
  return `<img src="${dataUrl}" class="rounded-image" alt="${escapeHtml(fileName)}" title="サイズ: ${size}">`;
}

function largeImageQuestion(file) {
  return `画像サイズが ${ImageCompressor.formatFileSize(file.size)} と大きいです。\n圧縮しても品質が低下する可能性があります。続行しますか？`;
}

// Resolves once the picture is in (or was declined); a failure is told to
// the user. `target` is the view's caret target taken when it was asked for.
export async function insertPicture(view, target, file) {
  try {
    // In the desktop host confirm answers by promise, in a browser at once.
    if (file.size > LARGE_IMAGE_BYTES && !(await window.confirm(largeImageQuestion(file)))) return;
    const dataUrl = await ImageCompressor.compress(file, IMAGE_OPTIONS);
    view.insertHtmlAt(target, imageMarkup(dataUrl, file.name || UNNAMED_PICTURE));
  } catch (error) {
    console.error('画像圧縮エラー:', error);
    alert(`画像の処理中にエラーが発生しました: ${error?.message ?? error}`);
  }
}

// The picture types every engine the page runs in decodes.
const PICTURE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

// Markup that holds nothing but pictures (and the head elements a copy
// carries): what a browser puts beside the picture it copies.
function onlyPictures(html) {
  const content = parseInert(html).content;
  if (hasVisibleText(content.textContent)) return false;
  return [...content.querySelectorAll('*')].every((el) => ['img', 'meta', 'picture', 'source', 'a', 'span', 'div', 'p', 'br'].includes(el.localName));
}

// The picture a paste carries, when the paste is a picture: a picture file
// beside no markup, or beside markup that only points at that picture. A
// paste whose markup has text keeps its markup (a remote picture in it
// stays markup and loads nothing).
export function pastedPicture(data) {
  const files = [...(data.files ?? [])];
  const fromItems = [...(data.items ?? [])].filter((item) => item.kind === 'file').map((item) => item.getAsFile());
  const picture = [...files, ...fromItems].find((file) => file && PICTURE_TYPES.has(file.type));
  if (!picture) return null;
  const html = data.getData('text/html');
  return !hasVisibleText(html) || onlyPictures(html) ? picture : null;
}

// WebKitGTK 2.50 hands a paste event nothing of a clipboard that holds only
// a picture; the asynchronous clipboard, asked during that paste, has it.
export async function clipboardPicture() {
  if (!navigator.clipboard?.read) return null;
  for (const item of await navigator.clipboard.read()) {
    const type = item.types.find((t) => PICTURE_TYPES.has(t));
    if (type) return new File([await item.getType(type)], '', { type });
  }
  return null;
}
