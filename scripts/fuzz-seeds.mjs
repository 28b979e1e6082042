#!/usr/bin/env node
// Writes the fuzz targets' seed corpora, host/fuzz/corpus/<target>/seed-*,
// and their dictionaries, host/fuzz/corpus/<target>.dict:
// a few small inputs per target, made from the repository's own note and
// protocol files and from hostile shapes each reader must refuse. Inputs
// that once found a fault are kept beside them as finding-* (added by hand,
// never touched here), so every run replays them first.
//
//   scripts/fuzz-seeds.mjs          rewrite every seed-* file
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(fileURLToPath(import.meta.url), '../..');
const corpus = join(root, 'host/fuzz/corpus');

const bytes = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'number' ? Buffer.from([p]) : Buffer.from(p, typeof p === 'string' ? 'latin1' : undefined))));
const utf8 = (text) => Buffer.from(text, 'utf8');
const encoded = (text, encoding) => execFileSync('iconv', ['-f', 'UTF-8', '-t', encoding], { input: utf8(text) });

// The note the screenshots show, cut to a few kilobytes (its picture is
// most of it), and the protocol file the page and the host share.
const noteFile = readFileSync(join(root, 'docs/screenshot-note.lkp'), 'utf8');
const note = JSON.parse(noteFile);
const smallNote = JSON.stringify({ ...note, content: note.content.replace(/base64,[^"]*/, 'base64,AAAA') });
const protocol = readFileSync(join(root, 'src/edit/js/protocol.json'));
const japanese = '旅の計画メモ\r\n週末の京都旅行、髙橋さんと①番のバスで。ｶﾀｶﾅ\r\n';

const tooDeep = '['.repeat(129) + ']'.repeat(129);

// The bridge target reads eight bytes of cut positions before the body.
const cuts = bytes(3, 1, 200, 7, 0, 50, 9, 2);
const framed = (json, nonce, blobs) => {
  const header = JSON.stringify({ json: JSON.stringify(json), nonce, sizes: blobs.map((b) => Buffer.byteLength(b)) });
  return bytes(cuts, utf8(`${header}\n`), ...blobs.map((b) => (Buffer.isBuffer(b) ? b : utf8(b))));
};

const draft = (members, body) => {
  const header = { bodyBytes: Buffer.byteLength(body), format: 'larkspen-draft/1', kind: 'note', lineEnding: null,
    path: null, tab: 'tab-1767465600000-abc123', time: '2027-01-03T18:00:00.000Z', title: '旅の計画メモ', ...members };
  return bytes(utf8(`${JSON.stringify(header)}\n`), Buffer.isBuffer(body) ? body : utf8(body));
};

const textSamples = {
  utf8: utf8(japanese),
  'utf8-bom': bytes('\xEF\xBB\xBF', utf8(japanese)),
  'utf16le': bytes('\xFF\xFE', encoded(japanese, 'UTF-16LE')),
  'utf16be': bytes('\xFE\xFF', encoded(japanese, 'UTF-16BE')),
  'shift-jis': encoded(japanese, 'CP932'),
  'euc-jp': encoded(japanese.replace('①', '').replace('髙', '高'), 'EUC-JP'),
  'iso-2022-jp': encoded(japanese.replace(/[①髙ｶﾀﾅ]/g, ''), 'ISO-2022-JP'),
  windows1252: encoded('Café au lait, 5 € — déjà vu\r\n', 'CP1252'),
  // Two codes for one kanji, an odd byte, a mark with an odd length.
  'sjis-both-codes': bytes('\xFA\xE3\xED\xC7\x0D\x0A'),
  undefined: bytes('\x81'),
  'utf16-odd': bytes('\xFF\xFEA'),
};

const seeds = {
  utf8: {
    ascii: 'plain text',
    japanese: utf8(japanese),
    overlong: bytes('\xC0\xAF'),
    surrogate: bytes('\xED\xA0\x80'),
    'last-code-point': bytes('\xF4\x8F\xBF\xBF'),
    'beyond-unicode': bytes('\xF4\x90\x80\x80'),
    'cut-short': bytes('\xE3\x81'),
    'lone-continuation': bytes('a\x80b'),
    'never-utf8': bytes('\xFE\xFF\xC1'),
  },
  json_text: {
    note: utf8(smallNote),
    protocol,
    'too-deep': tooDeep,
    'byte-order-mark': bytes('\xEF\xBB\xBF{}'),
    'number-overflow': '{"n":1e400}',
    'numbers': '[-0,0.1,1.7976931348623157e308,18446744073709551615,18446744073709551616,-9223372036854775809]',
    escapes: '["\\ud83d\\ude00","\\ud800","\\u0000","\\"\\\\\\/\\b\\f\\n\\r\\t"]',
    'duplicate-keys': '{"a":1,"a":2}',
    'trailing-comma': '{"a":1,}',
    'nul-inside': bytes('{}\x00{"a":'),
  },
  bulk_framing: {
    request: framed({ cmd: 'save_file_overwrite', args: { path: '/a.lkp', data: { n: 0 } } }, 'n', [smallNote]),
    'three-strings': framed({ cmd: 'x', args: [{ n: 0 }, { n: 1 }, { n: 2 }] }, 'n', ['日本語', '', '{"n":0}\n']),
    'one-string-two-places': framed({ cmd: 'x', args: { a: { n: 0 }, b: { n: 0 } } }, 'n', ['payload']),
    'marker-names-nothing': framed({ cmd: 'x', args: { n: 5 } }, 'n', []),
    'not-utf8': framed({ cmd: 'x' }, 'n', [bytes('\xE3\x81')]),
    'huge-size': bytes(cuts, '{"json":"{}","nonce":"n","sizes":[18446744073709551615]}\n'),
    'many-sizes': bytes(cuts, `{"json":"{}","nonce":"n","sizes":[${Array(1025).fill(0).join(',')}]}\n`),
    'no-header-line': bytes(cuts, '{"json":"{}","nonce":"n","sizes":[]}'),
    'bytes-beyond': bytes(cuts, '{"json":"{}","nonce":"n","sizes":[1]}\nab'),
    // Read as a request's JSON too: '~' strings grow past the large size.
    'round-trip': bytes(cuts, utf8('{"cmd":"save","args":{"data":"~内容","title":"~","list":["~a",1,null]}}')),
  },
  command_args: {
    save: '{"path":"/home/u/a.lkp","data":"{}","force":true}',
    'wrong-types': '{"path":1,"data":null,"defaultName":[],"paths":["a",2],"force":"yes"}',
    'left-out': '{"defaultName":null,"paths":null,"force":null}',
    'not-an-object': '["path","data"]',
    null: 'null',
    paths: '{"paths":["/a.txt","/b.lkp"],"defaultName":"旅.lkp"}',
  },
  scheme_rules: {
    index: 'GET\nlarkspen://localhost/index.html',
    bridge: 'POST\nlarkspen://localhost/.bridge',
    head: 'HEAD\n/js/app.js?v=1#top',
    'bridge-by-get': 'GET\n/.bridge',
    'post-elsewhere': 'POST\n/index.html',
    nul: 'GET\n/index.html%00.png',
    'nul-raw': bytes('GET\n/a\x00b'),
    'encoded-percent': 'GET\n/a%2500',
    'user-in-host': 'GET\nlarkspen://localhost@evil/',
    port: 'GET\nlarkspen://localhost:80/',
    'other-host': 'GET\nlarkspen://localhost.evil/',
    'other-method': 'OPTIONS\n/',
    'query-only': 'GET\n?#',
    'not-utf8': bytes('GET\n/%FF%FE'),
  },
  cli_args: {
    note: 'note.lkp',
    'upper-case': 'NOTES.TXT',
    'kelvin-sign': utf8('memo.l\u212Ap'),
    'options-first': bytes('--new-window\x00a.json\x00b.lkp'),
    'not-utf8-first': bytes('caf\xE9.lkp\x00good.txt'),
    'nul-ended': bytes('secret.txt\x00.lkp'),
    'no-extension': 'README',
  },
  draft_format: {
    note: draft({}, '<p>紅葉の季節に</p>'),
    text: draft({ kind: 'text', lineEnding: '\r\n', path: '/home/u/memo.txt' }, '一行目\r\n二行目'),
    write: draft({ kind: 'write', path: '/home/u/a.lkp', title: '' }, smallNote),
    'cut-short': draft({ bodyBytes: 100 }, '<p>x</p>'),
    'bad-tab': draft({ tab: '../../etc/passwd' }, ''),
    'not-utf8': draft({}, bytes('\xE3\x81')),
    'write-without-path': draft({ kind: 'write' }, ''),
    'other-format': draft({ format: 'larkspen-draft/2' }, ''),
    'no-header-line': '{"format":"larkspen-draft/1"}',
  },
  // The open target reads a path (last byte) and an encoding asked for
  // (the byte before it, 0 for none) from the end, the file before them.
  open_answer: {
    note: bytes(utf8(smallNote), (0), (0)),
    'note-upper-case': bytes(utf8('{"title":"t","content":"<p><br></p>"}'), (0), (1)),
    'empty-note': bytes((0), (0)),
    'note-not-json': bytes('{"title":', (0), (0)),
    'note-not-utf8': bytes('\x83\x81', (0), (0)),
    ...Object.fromEntries(Object.entries(textSamples).map(([name, sample]) => [`text-${name}`, bytes(sample, (0), (2))])),
    'shift-jis-asked': bytes(textSamples['shift-jis'], (4), (2)),
    'utf16le-asked-without-mark': bytes(encoded('メモ', 'UTF-16LE'), (2), (2)),
    'no-extension': bytes('plain words', (0), (3)),
    'other-extension': bytes(textSamples['euc-jp'], (0), (6)),
  },
  text_decode: textSamples,
  // The encode target takes the encoding (last byte) and whether forms
  // follow (the byte before it, 0 for none) from the end.
  text_encode: {
    ...Object.fromEntries(['utf8', 'utf16le', 'utf16be', 'shift-jis', 'euc-jp', 'iso-2022-jp', 'windows1252']
      .map((name, index) => [name, bytes(utf8(japanese), 0, index)])),
    'yen-sign': bytes(utf8('¥〜—'), 0, 3),
    'outside-every-encoding': bytes(utf8('😀'), 0, 6),
  },
};

// Tokens the fuzzer splices in whole; libFuzzer's dictionary format.
const jsonTokens = ['{', '}', '[', ']', ':', ',', '"', '\\"', '\\u', '\\ud800', 'true', 'false', 'null', '-0', '1e400', '0.5'];
const dictionaries = {
  json_text: jsonTokens,
  bulk_framing: [...jsonTokens, '"json"', '"nonce"', '"sizes"', '{"n":0}', '\n', '~'],
  command_args: [...jsonTokens, '"path"', '"data"', '"defaultName"', '"paths"', '"force"'],
  draft_format: [...jsonTokens, '"bodyBytes"', '"format"', '"larkspen-draft/1"', '"kind"', '"note"', '"text"', '"write"',
    '"lineEnding"', '"\\r\\n"', '"path"', '"tab"', '"time"', '"title"', '\n'],
  open_answer: [...jsonTokens, '\xEF\xBB\xBF', '\xFF\xFE', '\xFE\xFF', '\x1B$B', '\x1B(B', '\x1B(J'],
  text_decode: ['\xEF\xBB\xBF', '\xFF\xFE', '\xFE\xFF', '\x1B$B', '\x1B$@', '\x1B(B', '\x1B(J', '\x1B(I', '\x8E', '\x8F',
    '\xFA\xE3', '\xED\xC7', '\x87\x40', '\r\n'],
  scheme_rules: ['GET', 'HEAD', 'POST', '\n', 'larkspen://localhost', '/.bridge', '%00', '%25', '%2e', '%2F', '?', '#', '@', ':80',
    '/index.html', '/js/', '/vendor/'],
  cli_args: ['.lkp', '.txt', '.json', '.LKP', '\xE2\x84\xAA', '\x00', '--'],
};
// Tokens are byte strings (one character a byte); quotes, backslashes and
// bytes outside printable ASCII are escaped.
const dictByte = (c) => {
  const code = c.charCodeAt(0);
  if (c === '\\' || c === '"') return `\\${c}`;
  return code < 0x20 || code > 0x7E ? `\\x${code.toString(16).padStart(2, '0').toUpperCase()}` : c;
};
const dictLine = (token) => `"${[...token].map(dictByte).join('')}"`;

for (const [target, tokens] of Object.entries(dictionaries)) {
  writeFileSync(join(corpus, `${target}.dict`), `${tokens.map(dictLine).join('\n')}\n`);
}

for (const [target, files] of Object.entries(seeds)) {
  const dir = join(corpus, target);
  mkdirSync(dir, { recursive: true });
  for (const name of readdirSync(dir)) if (name.startsWith('seed-')) rmSync(join(dir, name));
  for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, `seed-${name}`), content);
}
