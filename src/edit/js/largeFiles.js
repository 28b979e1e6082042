// A file above the host's limit is not read until the user agrees: showing
// it takes the page several times its size in memory and keeps the window
// busy. The host's refusal names the file's size and path.
import { errorText } from './utils.js';

const TOO_LARGE = /^too-large: (\d+) (.+)$/s;

// The size and path of a refused file, or null for any other failure.
export function tooLargeRefusal(error) {
  const match = TOO_LARGE.exec(errorText(error));
  return match ? { size: Number(match[1]), path: match[2] } : null;
}

export function sizeText(bytes) {
  const gib = bytes / 2 ** 30;
  return gib >= 1 ? `${gib.toFixed(1)} GB` : `${Math.round(bytes / 2 ** 20)} MB`;
}

export function tooLargeQuestion({ size, path }) {
  return `「${path.slice(path.lastIndexOf('/') + 1)}」は ${sizeText(size)} あります。開くには時間がかかり、多くのメモリを使います。開きますか？`;
}

// The host's question box answers later; a browser's confirm at once.
export async function agreesToOpen(refusal) {
  return Boolean(await window.confirm(tooLargeQuestion(refusal)));
}
