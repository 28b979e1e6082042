// What a PDF holds, read with poppler's and qpdf's tools.
import { execFileSync } from 'node:child_process';

export function pdfText(path) {
  return execFileSync('pdftotext', ['-layout', path, '-'], { maxBuffer: 64 << 20 }).toString();
}

// Every link annotation: its address and rectangle, in page order.
export function pdfAnnotations(path) {
  const objects = JSON.parse(execFileSync('qpdf', ['--json', '--json-key=qpdf', path], { maxBuffer: 64 << 20 }).toString());
  const all = objects.qpdf[1];
  const value = (ref) => all[`obj:${ref}`]?.value;
  const links = [];
  for (const object of Object.values(all)) {
    const dict = object.value;
    if (dict?.['/Subtype'] !== '/Link') continue;
    const action = typeof dict['/A'] === 'string' ? value(dict['/A']) : dict['/A'];
    links.push({ uri: action?.['/URI']?.replace(/^u:/, ''), rect: dict['/Rect'] });
  }
  return links;
}

// The greys (0 black … 255 white) of one page, drawn small: `paper`, the
// median, is the page's own colour; `ink`, the darkest hundredth, that of
// its text.
export function pdfPageGreys(path, page) {
  const pgm = execFileSync('pdftoppm', ['-f', String(page), '-l', String(page), '-r', '36', '-gray', path]);
  // P5 <width> <height> <max>\n then the bytes.
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.toString('latin1', 0, 40));
  const pixels = [...pgm.subarray(header[0].length)].sort((a, b) => a - b);
  return { paper: pixels[Math.floor(pixels.length / 2)], ink: pixels[Math.floor(pixels.length / 100)] };
}

// Where the first word `word` starts on its line, in points from the left.
export function pdfWordLeft(path, word) {
  const boxes = execFileSync('pdftotext', ['-bbox', path, '-'], { maxBuffer: 64 << 20 }).toString();
  const found = new RegExp(`<word xMin="([0-9.]+)"[^>]*>${word}</word>`).exec(boxes);
  if (!found) throw new Error(`${word} is not in ${path}`);
  return Number(found[1]);
}

// How many pictures the pages draw, each drawing counted.
export function pdfPictureCount(path) {
  const rows = execFileSync('pdfimages', ['-list', path]).toString().trim().split('\n').slice(2);
  return rows.filter((row) => /\bimage\b/.test(row)).length;
}
