// Shrinks a picked picture to fit a box and re-encodes it, so that a note
// carrying pictures inline stays a manageable size.
import { createElement } from './pageDocument.js';

const DEFAULTS = { maxWidth: 1200, maxHeight: 1200, quality: 0.7, format: 'image/jpeg' };
const KIB = 1024;
const MIB = 1024 * 1024;

function readAsDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error('ファイルの読み込みに失敗しました'));
    reader.readAsDataURL(file);
  });
}

function decode(dataUrl) {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('画像の読み込みに失敗しました'));
    image.src = dataUrl;
  });
}

// Only ever smaller, never larger; the aspect ratio holds up to rounding.
function fit(width, height, maxWidth, maxHeight) {
  let w = width;
  let h = height;
  if (w > maxWidth) {
    h = (h * maxWidth) / w;
    w = maxWidth;
  }
  if (h > maxHeight) {
    w = (w * maxHeight) / h;
    h = maxHeight;
  }
  return { width: Math.round(w), height: Math.round(h) };
}

export class ImageCompressor {
  static async compress(file, options = {}) {
    const { maxWidth, maxHeight, quality, format } = { ...DEFAULTS, ...options };
    const image = await decode(await readAsDataUrl(file));
    const { width, height } = fit(image.naturalWidth, image.naturalHeight, maxWidth, maxHeight);
    const canvas = createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'high';
    // JPEG has no transparency: without a white ground, transparent areas
    // would come out black.
    if (format === 'image/jpeg') {
      context.fillStyle = '#fff';
      context.fillRect(0, 0, width, height);
    }
    context.drawImage(image, 0, 0, width, height);
    const dataUrl = canvas.toDataURL(format, quality);
    const output = ImageCompressor.estimatedBytes(dataUrl);
    const percent = Math.round((output / file.size) * 100);
    console.log(`画像圧縮: ${(file.size / KIB).toFixed(1)}KB → ${(output / KIB).toFixed(1)}KB (${percent}%)`);
    return dataUrl;
  }

  // Four base-64 characters carry three bytes; the prefix is counted too.
  static estimatedBytes(dataUrl) {
    return Math.round(dataUrl.length * 0.75);
  }

  static formatFileSize(bytes) {
    if (bytes < KIB) return `${bytes}B`;
    if (bytes < MIB) return `${(bytes / KIB).toFixed(1)}KB`;
    return `${(bytes / MIB).toFixed(1)}MB`;
  }
}
