// Large note files for the benchmarks: paragraphs of text with embedded
// JPEG pictures, as a real note with photos looks on disk.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

function pictures(dir) {
  const list = [];
  for (let i = 0; i < 4; i++) {
    const file = join(dir, `picture-${i}.jpg`);
    if (!existsSync(file)) {
      execFileSync('convert', ['-seed', String(i + 1), '-size', '1200x900', 'plasma:fractal', '-quality', '85', file]);
    }
    list.push(`data:image/jpeg;base64,${readFileSync(file).toString('base64')}`);
  }
  return list;
}

const PARAGRAPH =
  '<p>今日の打ち合わせでは、次の四半期の計画について話し合いました。The quick brown fox jumps over the lazy dog; ' +
  '予定表を見直し、担当者を決め、来週までに資料をまとめます。</p>';

export function noteRecord(megabytes, dir) {
  const images = pictures(dir);
  const target = megabytes * 1024 * 1024;
  const parts = ['<h1>大きなメモ</h1>'];
  let size = 0;
  for (let i = 0; size < target; i++) {
    const block =
      PARAGRAPH.repeat(8) + `<p><img src="${images[i % images.length]}" alt="" class="rounded-image"></p>`;
    parts.push(block);
    size += block.length;
  }
  return {
    title: `${megabytes} MB のメモ`,
    content: parts.join(''),
    imageData: {},
    date: new Date().toISOString(),
    lastEdited: new Date().toLocaleString(),
  };
}

export function writeNote(megabytes, dir) {
  const file = join(dir, `note-${megabytes}MB.lkp`);
  const text = JSON.stringify(noteRecord(megabytes, dir));
  writeFileSync(file, text);
  return { file, bytes: Buffer.byteLength(text) };
}
