// A large text file as a person reaches its end: the program started with
// the file, Ctrl+End pressed, until the window shows the file's last line.
// Larkspen's page says when its last paragraph is on screen; mousepad has
// no page, so after each Ctrl+End its last line is selected and copied and
// the clipboard read: once it holds that line, the whole file is in the
// buffer and the caret on its last line.
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { until } from '../../support/timing.js';
import { candidates } from './candidates.mjs';
import { waitInPage } from './common.mjs';
import { clipboardTail, lastLineOf, press, windowOf } from './real-keys.mjs';
import { repeat } from './stats.mjs';

const LIMIT_MS = 300000;

export const hasMousepad = () => {
  try {
    execFileSync('sh', ['-c', 'command -v mousepad'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

// The text is there: the tab holds paragraphs of the file (a large note may
// hold only those near the screen).
const FILLED = (title) =>
  `document.querySelector('.tab-content.active .title-input')?.value === ${JSON.stringify(title)} &&
   /^\\d+ /.test(window.app.editorManager.getActiveEditor()?.querySelector('p')?.textContent ?? '')`;

// Whether the paragraph holding `last` is within the page's viewport.
const LAST_SHOWN = `
  const last = arguments[0];
  const editor = window.app?.editorManager?.getActiveEditor();
  for (let block = editor?.lastElementChild, seen = 0; block && seen < 50; block = block.previousElementSibling, seen++) {
    if (block.textContent.trim() !== last) continue;
    const box = block.getBoundingClientRect();
    return box.height > 0 && box.bottom > 0 && box.top < innerHeight;
  }
  return false;`;

async function mousepadOnce(display, text) {
  const t0 = performance.now();
  const program = await candidates.mousepad(display, { args: [text.file] });
  try {
    const window = await windowOf(display, program.pid);
    await until(async () => {
      // The file ends in a line break: its last line is the one above the end.
      await press(display, window, 'ctrl+End', 'Up', 'Home', 'shift+End', 'ctrl+c');
      return lastLineOf(await clipboardTail(display)) === text.last;
    }, { what: "mousepad's last line", timeoutMs: LIMIT_MS, intervalMs: 20 });
    return performance.now() - t0;
  } finally {
    await program.stop();
  }
}

async function larkspenOnce(display, text, workDir) {
  const copy = join(workDir, `last-line-${text.title}.txt`);
  copyFileSync(text.file, copy);
  const t0 = performance.now();
  const program = await candidates.larkspen(display, { args: [copy] });
  try {
    const window = await windowOf(display, program.pid);
    // A person presses Ctrl+End once the text is there.
    await waitInPage(program.session, FILLED(basename(copy, '.txt')), LIMIT_MS);
    let presses = 0;
    await until(async () => {
      // A caret already at the end does not move again, nor bring the end
      // into view: a second try moves it up a line first. (Not from the
      // top: a poll answered between the two keys would find the top shown.)
      await press(display, window, ...(presses++ ? ['Up', 'ctrl+End'] : ['ctrl+End']));
      // A poll waits while the page lays the note out; one answered late
      // still counts.
      return until(() => program.session.execute(LAST_SHOWN, text.last).catch(() => false),
        { what: 'the last paragraph', timeoutMs: 2000, intervalMs: 20 }).catch(() => false);
    }, { what: "Larkspen's last paragraph", timeoutMs: LIMIT_MS, intervalMs: 20 });
    return { ms: performance.now() - t0, presses };
  } finally {
    await program.stop();
  }
}

// Each run's milliseconds from the start to the last line shown (and
// Larkspen's presses of Ctrl+End until then); mousepad's list is null
// without mousepad; `failed` says why runs that never got there failed.
export async function lastLineShown(ctx, text) {
  const { display, runs, workDir } = ctx;
  // A run that never gets there is left out, with why.
  const failed = [];
  const tried = (once) => once().catch((error) => failed.push(error.message) && null);
  const larkspen = (await repeat(runs, () => tried(() => larkspenOnce(display, text, workDir)))).filter(Boolean);
  const mousepad = hasMousepad() ? (await repeat(runs, () => tried(() => mousepadOnce(display, text)))).filter(Boolean) : null;
  return { larkspen, mousepad, failed };
}
