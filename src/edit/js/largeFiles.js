// A file above the host's limit is not read until the user agrees: showing
// it takes the page several times its size in memory and keeps the window
// busy. The host's refusal names the file's size and path.

export function sizeText(bytes) {
  const gib = bytes / 2 ** 30;
  return gib >= 1 ? `${gib.toFixed(1)} GB` : `${Math.round(bytes / 2 ** 20)} MB`;
}

export function tooLargeQuestion({ size, path }) {
  return `「${path.slice(path.lastIndexOf('/') + 1)}」は ${sizeText(size)} あります。開くには時間がかかり、多くのメモリを使います。開きますか？`;
}
