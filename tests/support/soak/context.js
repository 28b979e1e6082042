// What a soak step has at hand: the program, its profile and screen, the
// seeded random tools, and the real key presses, typing, clicks, clipboard
// and questions it acts through.
import { execFile, spawn } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../support/timing.js';
import { xdotool } from '../../../support/xdotool.js';
import { clickPage } from '../../desktop/session.js';
import { answerQuestion, installProbes, killHard, leftDraftFolders, settled, startSoakProgram } from './program.js';
import { needsDraft, observe } from './checks.js';

const run = promisify(execFile);
// How long keys sent to the window have to reach the page.
const KEYS_ARRIVE_MS = 8000;

export function soakContext({ display, dir, profile, random, fixtures }) {
  let paths = 0;
  const ctx = {
    display,
    dir,
    profile,
    random,
    fixtures,
    app: null,
    seen: null,
    kills: 0,
    // Every file a tab was tied to: { opened, last, written }.
    files: new Map(),
    newPath: (ext) => join(dir, `note-${++paths}${ext}`),

    async start() {
      ctx.app = await startSoakProgram(display, profile);
    },

    // Presses keys and waits until the page has seen each released.
    async keys(...names) {
      if (!names.length) return;
      const from = await ctx.app.session.execute('return window.__soakKeyups;');
      await xdotool(display, 'windowactivate', '--sync', ctx.app.mainWindow);
      await xdotool(display, 'key', '--clearmodifiers', ...names);
      await ctx.app.session.until(`window.__soakKeyups >= ${from + names.length}`, `the page to see ${names.join(' ')}`, KEYS_ARRIVE_MS);
    },

    // Presses keys that open a native window, which takes their release.
    async press(...names) {
      await xdotool(display, 'windowactivate', '--sync', ctx.app.mainWindow);
      await xdotool(display, 'key', '--clearmodifiers', ...names);
    },

    async type(text) {
      const from = await ctx.app.session.execute('return window.__soakKeyups;');
      await xdotool(display, 'windowactivate', '--sync', ctx.app.mainWindow);
      await xdotool(display, 'type', '--delay', '15', text);
      await ctx.app.session.until(`window.__soakKeyups >= ${from + [...text].length}`, `the page to see "${text}" typed`, KEYS_ARRIVE_MS);
    },

    async click(selector) {
      const point = await ctx.app.session.execute(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];`, selector);
      await clickPage(display, ctx.app, point);
    },

    // Clicks into the active body, below its text (the caret goes to the
    // end), unless the caret is in it already.
    async focusBody() {
      const inBody = await ctx.app.session.execute("return document.activeElement?.classList.contains('content-editable') ?? false;");
      if (inBody) return;
      const point = await ctx.app.session.execute(`const r = document.querySelector('.tab-content.active .content-editable').getBoundingClientRect();
        return [r.left + 20, Math.min(r.bottom - 8, innerHeight - 20)];`);
      await clickPage(display, ctx.app, point);
      await ctx.app.session.until("document.activeElement?.classList.contains('content-editable')", 'the body focused by a click', 5000);
    },

    // Puts markup on the clipboard as a web page's copy does.
    async setClipboard(html) {
      const env = { ...process.env, DISPLAY: display };
      const xclip = spawn('xclip', ['-selection', 'clipboard', '-t', 'text/html', '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      xclip.stdin.end(html);
      await new Promise((resolve) => xclip.on('exit', resolve));
      await until(async () => (await run('xclip', ['-selection', 'clipboard', '-t', 'text/html', '-o'], { env }).catch(() => ({ stdout: '' }))).stdout === html,
        { what: 'the markup on the clipboard' });
    },

    answer: (key) => answerQuestion(display, key),

    // SIGKILL, then a start in the same profile: every tab with unsaved work
    // (each had its draft when the last step was checked) comes back.
    async killAndRestart() {
      const unsaved = ctx.seen.tabs.filter(needsDraft);
      await killHard(ctx.app);
      ctx.kills++;
      await ctx.start();
      if (unsaved.length) await ctx.answer('alt+r');
      await settled(ctx.app, 1 + unsaved.length);
      await installProbes(ctx.app);
      await until(() => leftDraftFolders(profile).length === 0, { what: "the killed instance's drafts taken in", timeoutMs: 10000 })
        .catch((cause) => {
          throw new Error(`drafts left after the restore: ${leftDraftFolders(profile).join(', ')}`, { cause });
        });
      return {
        kind: 'restart',
        expect: (before, after) => {
          const shape = (t) => JSON.stringify([t.title, t.body, t.path]);
          const back = after.tabs.slice(1).map(shape).sort();
          const lost = unsaved.map(shape).sort();
          if (JSON.stringify(back) !== JSON.stringify(lost))
            throw new Error(`after the kill the tabs came back as\n  ${back.join('\n  ')}\nnot as\n  ${lost.join('\n  ')}`);
          if (after.tabs.slice(1).some((t) => !t.unsaved)) throw new Error('a restored tab shows nothing unsaved');
        },
      };
    },
    observe: () => observe(ctx.app),
  };
  return ctx;
}
