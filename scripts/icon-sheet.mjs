#!/usr/bin/env node
// Writes src/vendor/fontawesome-icons.css: Font Awesome's sheet cut down to
// the rules the page can use. The whole sheet holds thousands of icon rules,
// and the web process keeps every parsed rule and its selector index for as
// long as the page lives, a few megabytes for some twenty icons. The page
// serves this file where the whole sheet used to be
// (/vendor/fontawesome/css/all.min.css, see src/vendor-assets.json).
//
// The icons kept are the Font Awesome classes named anywhere in the page's
// own markup and scripts (src/edit/index.html, src/edit/js/*.js). Name an
// icon class in full where the page sets it; a page test fails when the
// sheet lacks a class the page shows, or is older than this script's output.
//
//   scripts/icon-sheet.mjs          rewrite the sheet
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
// ESLint's own parser, already installed with it.
import { tokenizer, tokTypes } from 'acorn';

const root = join(fileURLToPath(import.meta.url), '../..');
export const iconSheetPath = join(root, 'src/vendor/fontawesome-icons.css');
const PACKAGE = join(root, 'node_modules/@fortawesome/fontawesome-free');
const EDIT = join(root, 'src/edit');

// The package's sheets in all.css's order: the core (base, utilities and
// every icon's code point) and one sheet per style, each with its font face.
// A style's sheet is taken only when the page uses that style's class.
const CORE = 'fontawesome.css';
const STYLES = [
  { sheet: 'solid.css', classes: ['fas', 'fa-solid'] },
  { sheet: 'regular.css', classes: ['far', 'fa-regular'] },
  { sheet: 'brands.css', classes: ['fab', 'fa-brands'] },
];

// Every class-like word the page's own sources can put on an element: the
// class attributes of its markup and the strings and template pieces of its
// scripts. Comments are left out ("so far" names no icon style).
function pageWords() {
  const words = new Set();
  const add = (text) => {
    for (const m of text.matchAll(/(?<![\w-])fa[\w-]*/g)) words.add(m[0]);
  };
  const html = readFileSync(join(EDIT, 'index.html'), 'utf8');
  for (const m of html.matchAll(/\sclass\s*=\s*(["'])(.*?)\1/gs)) add(m[2]);
  const js = join(EDIT, 'js');
  for (const name of readdirSync(js).filter((n) => n.endsWith('.js'))) {
    const source = readFileSync(join(js, name), 'utf8');
    for (const token of tokenizer(source, { ecmaVersion: 'latest', sourceType: 'module' })) {
      if (token.type === tokTypes.string || token.type === tokTypes.template) add(token.value);
    }
  }
  return words;
}

// Class names in the package's sheets that the page names as whole words
// ("fa-file" does not count as "fa-file-lines", nor the reverse).
export function usedClasses(known) {
  return new Set([...pageWords()].filter((w) => known.has(w)));
}

// Top-level statements of a sheet: { prelude, body } for a block (body null
// for a statement ending in ";"). Font Awesome's sheets hold no strings with
// braces, but strings and comments are skipped all the same.
function statements(css) {
  const out = [];
  let i = 0;
  let start = 0;
  let depth = 0;
  let prelude = null;
  while (i < css.length) {
    const c = css[i];
    if (c === '/' && css[i + 1] === '*') {
      const end = css.indexOf('*/', i + 2);
      if (depth === 0) {
        css = css.slice(0, i) + css.slice(end + 2);
        continue;
      }
      i = end + 2;
      continue;
    }
    if (c === '"' || c === "'") {
      i = css.indexOf(c, i + 1) + 1;
      continue;
    }
    if (c === '{') {
      if (depth === 0) {
        prelude = css.slice(start, i).trim();
        start = i + 1;
      }
      depth++;
    } else if (c === '}') {
      depth--;
      if (depth === 0) {
        out.push({ prelude, body: css.slice(start, i) });
        start = i + 1;
      }
    } else if (c === ';' && depth === 0) {
      out.push({ prelude: css.slice(start, i).trim(), body: null });
      start = i + 1;
    }
    i++;
  }
  return out;
}

const classesOf = (selector) => [...selector.matchAll(/\.([\w-]+)/g)].map((m) => m[1]);

function knownClasses(sheets) {
  const known = new Set();
  const walk = (list) => {
    for (const { prelude, body } of list) {
      if (body === null) continue;
      if (prelude.startsWith('@media')) walk(statements(body));
      else if (!prelude.startsWith('@')) for (const c of classesOf(prelude)) known.add(c);
    }
  };
  for (const css of sheets) walk(statements(css));
  return known;
}

const declarations = (body) => body.split(';').map((d) => d.trim()).filter(Boolean);

// The rules a page using only `used` can match: each selector list loses
// the selectors naming a class outside `used`, and a rule left with none goes.
function keptRules(list, used) {
  const kept = [];
  for (const { prelude, body } of list) {
    if (body === null) continue;
    if (prelude.startsWith('@media')) {
      const inner = keptRules(statements(body), used);
      if (inner.length) kept.push({ prelude, inner });
    } else if (prelude.startsWith('@')) {
      kept.push({ prelude, body });
    } else {
      const selectors = prelude.split(',').map((s) => s.trim()).filter((s) => classesOf(s).every((c) => used.has(c)));
      if (selectors.length) kept.push({ prelude: selectors.join(', '), body });
    }
  }
  return kept;
}

// Keyframes and font faces stay only when a kept rule refers to them.
function prune(rules) {
  const flat = (list) => list.flatMap((r) => (r.inner ? flat(r.inner) : [r]));
  const styleText = flat(rules).filter((r) => !r.prelude.startsWith('@')).map((r) => r.body).join(';');
  return rules.filter(({ prelude, body }) => {
    const keyframes = /^@(?:-webkit-)?keyframes\s+([\w-]+)/.exec(prelude);
    if (keyframes) return new RegExp(`(?<![\\w-])${keyframes[1]}(?![\\w-])`).test(styleText);
    if (prelude === '@font-face') {
      const family = /font-family:\s*(['"])(.*?)\1/.exec(body)?.[2];
      return family !== undefined && styleText.includes(family);
    }
    return true;
  });
}

function write(rules, indent = '') {
  return rules
    .map(({ prelude, body, inner }) => {
      if (inner) return `${indent}${prelude} {\n${write(inner, `${indent}  `)}\n${indent}}`;
      const lines = declarations(body).map((d) => `${indent}  ${d};`);
      return `${indent}${prelude} {\n${lines.join('\n')}\n${indent}}`;
    })
    .join('\n');
}

export function iconSheet() {
  const read = (name) => readFileSync(join(PACKAGE, 'css', name), 'utf8');
  const core = read(CORE);
  const styles = STYLES.map((s) => ({ ...s, css: read(s.sheet) }));
  const known = knownClasses([core, ...styles.map((s) => s.css)]);
  const used = usedClasses(known);
  const chosen = styles.filter((s) => s.classes.some((c) => used.has(c)));
  const rules = prune(keptRules([core, ...chosen.map((s) => s.css)].flatMap(statements), used));
  const { version } = JSON.parse(readFileSync(join(PACKAGE, 'package.json'), 'utf8'));
  const licence = /\/\*![\s\S]*?\*\//.exec(core)[0];
  return [
    licence,
    `/* Generated by scripts/icon-sheet.mjs from @fortawesome/fontawesome-free ${version}: the rules of the`,
    ` * classes the page names (${[...used].sort().join(' ')}); do not edit. */`,
    write(rules),
    '',
  ].join('\n');
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  writeFileSync(iconSheetPath, iconSheet());
  console.log(iconSheetPath);
}
