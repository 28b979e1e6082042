// What a soak step has at hand: the program, its profile and screen, the
// seeded random tools, and the real key presses, typing, clicks, clipboard
// and questions it acts through.
import { execFile, spawn } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { until } from '../../../support/timing.js';
import { closeLikeAUser, xdotool } from '../../../support/xdotool.js';
import { clickPage } from '../../desktop/session.js';
import { answerQuestion, draftsOf, installProbes, killHard, leftDraftFolders, questionShown, startSoakProgram } from './program.js';
import { isAlive } from '../../../support/program.js';
import { needsDraft, observe, stored } from './checks.js';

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
    // Per tab, how many undo steps it surely has.
    undoDepth: new Map(),
    // The bin of closed tabs as the soak closed them, oldest first:
    // { title, body, text, path, textTab }.
    binned: [],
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

    // Clicks the middle of an element, scrolled to first as a person would
    // (an item low in a list that scrolls); a click that would land on
    // something else is the soak's own fault, and says so.
    async click(selector) {
      const [x, y, reached] = await ctx.app.session.execute(`const el = document.querySelector(arguments[0]);
        el.scrollIntoView({ block: 'nearest' });
        const r = el.getBoundingClientRect();
        const [x, y] = [r.left + r.width / 2, r.top + r.height / 2];
        const hit = document.elementFromPoint(x, y);
        return [x, y, Boolean(hit && el.contains(hit))];`, selector);
      if (!reached) throw new Error(`a click at ${Math.round(x)},${Math.round(y)} would not reach ${selector}`);
      await clickPage(display, ctx.app, [x, y]);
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

    // Puts markup (or text) on the clipboard as a web page's copy does.
    async setClipboard(data, type = 'text/html') {
      const env = { ...process.env, DISPLAY: display };
      const xclip = spawn('xclip', ['-selection', 'clipboard', '-t', type, '-i'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
      xclip.stdin.end(data);
      await new Promise((resolve) => xclip.on('exit', resolve));
      await until(async () => (await run('xclip', ['-selection', 'clipboard', '-t', type, '-o'], { env }).catch(() => ({ stdout: '' }))).stdout === data,
        { what: 'the markup on the clipboard' });
    },

    answer: (key) => answerQuestion(display, key),

    // SIGKILL, then a start in the same profile: every tab with unsaved work
    // at the last check (each had its draft then) comes back, as it was then
    // or as it was at the kill (`now`, when the step went on meanwhile); a
    // tab whose work began less than a second before the kill may.
    async killAndRestart(now = ctx.seen) {
      const checked = ctx.seen.tabs.filter(needsDraft);
      const maybe = now.tabs.filter((t) => needsDraft(t) && !checked.some((c) => c.id === t.id));
      await killHard(ctx.app);
      ctx.kills++;
      await ctx.start();
      // The question comes when there is a draft to offer.
      const asked = await until(async () => {
        if (await questionShown(display)) return 'asked';
        return (await ctx.app.session.execute('return window.app?.drafts?.checked === true;')) && 'not asked';
      }, { what: 'the drafts question, or start-up without one', timeoutMs: 20000 });
      if (asked === 'asked') await ctx.answer('alt+r');
      await ctx.app.session.until(`window.app.drafts.checked && document.activeElement?.classList.contains('content-editable')
        && document.querySelectorAll('.tab-item').length >= ${1 + checked.length}`, 'start-up to settle', 20000);
      await installProbes(ctx.app);
      await until(() => leftDraftFolders(profile).length === 0, { what: "the killed instance's drafts taken in", timeoutMs: 10000 })
        .catch((cause) => {
          throw new Error(`drafts left after the restore: ${leftDraftFolders(profile).join(', ')}`, { cause });
        });
      return {
        kind: 'restart',
        expect: (before, after) => {
          const shape = (t) => JSON.stringify([t.title, stored(t.body), t.path]);
          const back = after.tabs.slice(1);
          const describe = () => `after the kill the tabs came back as\n  ${back.map(shape).join('\n  ')}\nwhile these had drafts\n  ${checked.map(shape).join('\n  ')}`;
          const unmatched = [...back];
          for (const tab of checked) {
            const later = now.tabs.find((t) => t.id === tab.id);
            const at = unmatched.findIndex((b) => shape(b) === shape(tab) || (later && shape(b) === shape(later)));
            if (at < 0) throw new Error(`lost ${shape(tab)}: ${describe()}`);
            unmatched.splice(at, 1);
          }
          for (const extra of unmatched) {
            const at = maybe.findIndex((t) => shape(t) === shape(extra));
            if (at < 0) throw new Error(`came back, never shown: ${shape(extra)}: ${describe()}`);
            maybe.splice(at, 1);
          }
          if (back.some((t) => !t.unsaved)) throw new Error('a restored tab shows nothing unsaved');
        },
      };
    },
    // Closes the window as a person does (OK to the close question, if it
    // comes) and starts again: a clean close leaves nothing to offer.
    async quitAndRestart() {
      const { pid } = ctx.app;
      for (let attempt = 1; isAlive(pid); attempt++) {
        await closeLikeAUser(display, ctx.app.mainWindow).catch(() => {});
        const what = await until(async () => (!isAlive(pid) && 'ended') || ((await questionShown(display)) && 'asked'),
          { what: 'the program to end or ask', timeoutMs: 5000 }).catch(() => null);
        if (what === 'asked') await ctx.answer('alt+o');
        if (what === null && attempt >= 3) throw new Error('the window did not close after three presses of Alt+F4');
      }
      await until(() => !isAlive(pid), { what: 'the program to end', timeoutMs: 10000 });
      await ctx.app.close().catch(() => {});
      if (draftsOf(profile, pid).length) throw new Error('a clean close left drafts behind');
      await ctx.start();
      await ctx.app.session.until(`window.app.drafts.checked && document.activeElement?.classList.contains('content-editable')`, 'start-up to settle', 20000);
      if (await questionShown(display)) throw new Error('drafts offered after a clean close');
      await installProbes(ctx.app);
      return {
        kind: 'restart',
        expect: (before, after) => {
          const [only] = after.tabs;
          if (after.tabs.length !== 1 || only.text !== '' || only.path) throw new Error(`a fresh start shows ${after.tabs.length} tabs`);
        },
      };
    },
    observe: () => observe(ctx.app),
  };
  return ctx;
}
