// Large notes as people have them: many short paragraphs of text (a log, a
// manuscript, an export), as a note and as a text file of lines. Each
// paragraph holds its number, a Japanese sentence and an English one; a
// thousand of them, spread evenly, end in MARKED instead, so that a
// replace-all has exactly that many matches.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';

const LINE = '今日の議題は予定表の見直しと来週の準備です。The quick brown fox jumps over the lazy dog, again and again. ';
export const COMMON = 'fox';
export const MARKED = 'lazy cat';
export const MARKED_TIMES = 1000;
const MARKED_LINE = LINE.replace('lazy dog', MARKED);

const RECORD = { title: '', content: '', imageData: {}, date: '2026-01-01T00:00:00.000Z', lastEdited: '2026/1/1 10:00:00' };

const lineOf = (i, every) => `${i} ${i % every === 0 && i / every < MARKED_TIMES ? MARKED_LINE : LINE}`;

function lines(megabytes) {
  const count = Math.floor((megabytes * 1e6) / (Buffer.byteLength(LINE) + 7));
  const every = Math.floor(count / MARKED_TIMES);
  return Array.from({ length: count }, (_, i) => lineOf(i, every));
}

// What the bench checks a program against: the file's path and size, the
// title its tab shows, how many paragraphs it has (COMMON occurs once in
// each), the first and the last.
function described(file, text, title, all) {
  return { file, bytes: Buffer.byteLength(text), title, paragraphs: all.length, first: all[0].trim(), last: all.at(-1).trim() };
}

export function writeParagraphNote(megabytes, dir) {
  const all = lines(megabytes);
  const title = `段落 ${all.length} 個`;
  const record = { ...RECORD, title, content: all.map((line) => `<p>${line}</p>`).join('') };
  const file = join(dir, `paragraphs-${megabytes}MB.lkp`);
  const text = JSON.stringify(record);
  writeFileSync(file, text);
  return described(file, text, title, all);
}

// Lines ending in a line break, the last one too, as editors write them.
export function writeLinesText(megabytes, dir) {
  const all = lines(megabytes);
  const file = join(dir, `lines-${megabytes}MB.txt`);
  const text = all.map((line) => `${line}\n`).join('');
  writeFileSync(file, text);
  return described(file, text, `lines-${megabytes}MB`, all);
}

// The same paragraph alone: what typing costs where the note is small.
export function writeOneParagraph(dir) {
  const all = [`0 ${LINE}`];
  const title = '段落 1 個';
  const file = join(dir, 'one-paragraph.lkp');
  const text = JSON.stringify({ ...RECORD, title, content: `<p>${all[0]}</p>` });
  writeFileSync(file, text);
  return described(file, text, title, all);
}
