// A soak of the real program: a seeded random run of what a person does
// (typing, pasting ordinary and hostile markup, dropping and opening files,
// formatting, undo, tabs made, switched and closed, saves, find and
// replace, and SIGKILL with a restart), checking after every step that no
// script ran, the window and page answer, every tied file is whole and
// holds what its tab saved, no tab lost its text, every unsaved tab has
// its draft, and the bin holds the tabs closed and not brought back. A
// failure names its seed and step:
//   LARKSPEN_SOAK_SEED=7 LARKSPEN_SOAK_STEPS=5000 node --test tests/desktop/soak.test.js
// (LARKSPEN_SOAK_LOG=1 prints every step, LARKSPEN_SOAK_SCREENSHOT=file.png
// keeps the screen of a failing step.)
import { test } from 'node:test';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { join } from 'node:path';
import { freshProfile } from '../../support/program.js';
import { noteFileText } from '../support/note-file.js';
import { mulberry32, randomTools } from '../support/soak/random.js';
import { HOSTILE_PASTES } from '../support/soak/markup.js';
import { soakContext } from '../support/soak/context.js';
import { STEPS } from '../support/soak/steps.js';
import { checkBin, checkDrafts, checkFiles, checkKept, checkNoScript, checkWindow, noteNewFiles } from '../support/soak/checks.js';
import { installProbes, settled } from '../support/soak/program.js';
import { useScreenAndFolder } from './session.js';

const SEED = Number(process.env.LARKSPEN_SOAK_SEED ?? 20270103);
const STEP_COUNT = Number(process.env.LARKSPEN_SOAK_STEPS ?? 100);
// Where a failing step's screen is saved, when asked.
const SCREENSHOT = process.env.LARKSPEN_SOAK_SCREENSHOT;
// A line a step when asked, else one every this many steps.
const PROGRESS_EVERY = process.env.LARKSPEN_SOAK_LOG ? 1 : 100;

let x;
let dir;
useScreenAndFolder('larkspen-soak-', (display, folder) => {
  x = display;
  dir = folder;
});

function writeFixtures(folder) {
  const fixtures = {
    'plain.lkp': noteFileText('fixture', '<p>river stone</p><p><b>moss</b> and tea</p>'),
    'hostile.lkp': noteFileText('hostile', HOSTILE_PASTES.map((make) => make('hostile')).join('')),
    'lines.txt': 'meadow lantern\nnorth bell\n',
  };
  return Object.entries(fixtures).map(([name, text]) => {
    writeFileSync(join(folder, name), text);
    return join(folder, name);
  });
}

const screenshot = (display, path) => promisify(execFile)('import', ['-window', 'root', path], { env: { ...process.env, DISPLAY: display } })
  .catch((error) => console.log(`no screenshot: ${error.message}`));

// What the page shows when a step failed, to read beside the seed and step.
async function pageAtFailure(ctx) {
  try {
    const seen = await ctx.observe();
    const tabs = seen.tabs.map((t) => `${t.active ? '*' : ' '} ${t.id} ${JSON.stringify(t.title)} ${t.path ?? '-'} ${t.unsaved ? 'unsaved' : 'saved'} ${t.body.slice(0, 120)}`);
    return `the page then: focus ${seen.focus}\n${tabs.join('\n')}`;
  } catch (error) {
    return `the page did not answer: ${error.message}`;
  }
}

test(`soak: ${STEP_COUNT} steps from seed ${SEED}`, { timeout: Math.max(600000, STEP_COUNT * 30000) }, async () => {
  const profile = freshProfile('larkspen-soak-profile-');
  const random = randomTools(mulberry32(SEED));
  const ctx = soakContext({ display: x.display, dir, profile, random, fixtures: writeFixtures(dir) });
  const counts = {};
  const started = Date.now();
  try {
    await ctx.start();
    await settled(ctx.app, 1);
    await installProbes(ctx.app);
    ctx.seen = await ctx.observe();
    for (let step = 1; step <= STEP_COUNT; step++) {
      const before = ctx.seen;
      const entry = random.weighted(STEPS.filter((s) => !s.when || s.when(ctx, before)));
      counts[entry.name] = (counts[entry.name] ?? 0) + 1;
      try {
        const effect = await entry.act(ctx, before);
        const after = await ctx.observe();
        checkKept(before, after, effect);
        effect.expect?.(before, after);
        noteNewFiles(ctx, after);
        checkNoScript(after);
        await checkWindow(ctx);
        const settledView = await checkDrafts(ctx);
        checkKept(after, settledView, { kind: 'none' });
        await checkFiles(ctx, settledView);
        await checkBin(ctx);
        ctx.seen = settledView;
        // A tab filled with a file or emptied starts a new history.
        if (effect.kind === 'tabs') for (const id of effect.closed) ctx.undoDepth.delete(id);
        const acted = before.tabs.find((t) => t.active);
        if (entry.undoable && after.tabs.find((t) => t.id === acted.id)?.body !== acted.body)
          ctx.undoDepth.set(acted.id, (ctx.undoDepth.get(acted.id) ?? 0) + 1);
      } catch (error) {
        if (SCREENSHOT) await screenshot(x.display, SCREENSHOT);
        error.message = `seed ${SEED} step ${step} (${entry.name}): ${error.message}\n${await pageAtFailure(ctx)}`;
        throw error;
      }
      if (step % PROGRESS_EVERY === 0)
        console.log(`soak: step ${step} ${entry.name}: ${ctx.seen.tabs.length} tabs, ${ctx.kills} kills, ${Math.round((Date.now() - started) / 1000)} s`);
    }
  } finally {
    console.log(`soak: seed ${SEED}, ${Object.values(counts).reduce((a, b) => a + b, 0)} steps, ${ctx.kills} kills, ${Math.round((Date.now() - started) / 1000)} s; ${JSON.stringify(counts)}`);
    await ctx.app?.close().catch(() => {});
    profile.remove();
  }
});
