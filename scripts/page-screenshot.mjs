#!/usr/bin/env node
// Takes a picture of the editor page in headless Chromium at 1200 x 800, as
// the program would show it after starting with a note file:
//   scripts/page-screenshot.mjs [output.png] [note.lkp]
// The note opens in a second tab, as a start-up file does in the program.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startPageServer } from '../support/page-server.js';
import { launchChromium } from '../support/browser.js';
import { openEditor } from '../tests/support/fake-host.js';

const out = resolve(process.argv[2] ?? 'docs/screenshot-chromium.png');
const note = process.argv[3] ? resolve(process.argv[3]) : null;

const server = await startPageServer();
const browser = await launchChromium();
try {
  const path = '/home/user/note.lkp';
  const host = note ? { cliArgs: path, files: { [path]: readFileSync(note, 'utf8') } } : {};
  const { page, outside } = await openEditor(browser, server.origin, { host });
  if (note) await page.waitForFunction(() => document.querySelectorAll('.tab-item').length === 2);
  await page.evaluate(() => document.fonts.ready);
  // Let the pane's fade-in and the images settle, and the caret go.
  await page.waitForFunction(() => [...document.images].every((img) => img.complete));
  await page.evaluate(() => document.activeElement?.blur());
  await page.waitForTimeout(400);
  await page.screenshot({ path: out });
  if (outside.length) throw new Error(`requests left the origin: ${outside.join(', ')}`);
  console.log(out);
} finally {
  await browser.close();
  await server.close();
}
