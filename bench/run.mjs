// Runs every benchmark on this machine, prints the figures and writes them
// to docs/benchmarks.md. Usage: bench/run [--quick] [--runs N] [--only section,...]
// (sections: startup, memory, opening, notes, paragraphs, typing, drafts, bin, scrolling, find)
// --quick: one run, no warm-up, large notes up to 10 MB; each section then
// takes under a minute, for a check by hand (find and paragraphs take a
// few: laying out a 10 MB note of text alone takes each engine seconds).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir, totalmem } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { startXDisplay } from '../support/x-display.js';
import { startBenchServer } from './lib/bench-server.mjs';
import { writeNote } from './lib/notes.mjs';
import { memoryWithNote, startupAndMemory } from './lib/startup.mjs';
import { largeNotes } from './lib/large-notes.mjs';
import { KEYS as KEYS_TYPED, paragraphNotes } from './lib/paragraphs.mjs';
import { memoryWhileOpening } from './lib/opening-memory.mjs';
import { typingCost } from './lib/typing.mjs';
import { draftLatency } from './lib/drafts.mjs';
import { closedTabsBin } from './lib/closed-tabs.mjs';
import { scrolling } from './lib/scrolling.mjs';
import { findAndReplace } from './lib/find.mjs';
import { table } from './lib/report.mjs';
import { stallsWithoutDriver } from './lib/responsiveness.mjs';
import { repeatDefaults, round } from './lib/stats.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : fallback;
};
const quick = argv.includes('--quick');
const runs = Number(option('--runs', quick ? 1 : 5));
if (quick) repeatDefaults.warmup = 0;
const sizes = quick ? [1, 10] : [1, 10, 50];
const largest = Math.max(...sizes);
const only = option('--only', 'startup,memory,opening,notes,paragraphs,typing,drafts,bin,scrolling,find').split(',');
// Notes opened while memory is sampled; far larger than the host opens without asking.
const openingSizes = quick ? [50] : [50, 200];

function machine() {
  const version = (command, args) => {
    try {
      return execFileSync(command, args, { stdio: ['ignore', 'pipe', 'ignore'] }).toString().trim().split('\n')[0];
    } catch {
      return 'unknown';
    }
  };
  const glRenderer = 'software (llvmpipe under Xvfb; no GPU)';
  return [
    `- CPU: ${cpus()[0]?.model ?? 'unknown'} × ${cpus().length}`,
    `- Memory: ${Math.round(totalmem() / 2 ** 30)} GiB`,
    `- OS: ${readFileSync('/etc/os-release', 'utf8').match(/PRETTY_NAME="(.*)"/)?.[1] ?? 'unknown'}`,
    `- WebKitGTK: ${version('pkg-config', ['--modversion', 'webkit2gtk-4.1'])}; ${version('chromium', ['--version'])}`,
    `- Display: Xvfb 1600×1000×24 with openbox; GL: ${glRenderer}`,
    `- Runs: median of ${runs} ${quick ? 'without warm-up (quick mode)' : 'after one warm-up'}`,
  ].join('\n');
}

const workDir = mkdtempSync(join(tmpdir(), 'larkspen-bench-'));
const display = await startXDisplay();
const server = await startBenchServer(workDir);
const notes = {};
// Each section's notes, written only when the section runs.
const notesFor = { memory: [20], opening: openingSizes, notes: sizes, drafts: [10], bin: [10], scrolling: [10] };
for (const mb of new Set(only.flatMap((section) => notesFor[section] ?? []))) notes[mb] = writeNote(mb, workDir);
const ctx = { display: display.display, origin: server.origin, runs, notes, workDir, sizes, openingSizes, quick };
const sections = [];

try {
  if (only.includes('startup')) {
    const { rows, pagePhases } = await startupAndMemory(ctx);
    sections.push(['Start-up and memory', 'windowMapped: from the process started, as a person starts it, to its first top-level window on screen. ready: from the session request that starts the program to the first editor focused and ready (Larkspen: the page\'s start-up finished, first tab focused); mousepad: to its window on screen. Memory: PSS of the whole process tree 3 s after ready.', table(rows)]);
    sections.push(['Page start-up by phase', 'The same runs as above, read in the page right after ready, in ms from the start of its navigation: document: the page document arrived; modulesEvaluated: Larkspen\'s modules all evaluated (app.js begins); firstTab: its first tab made and focused; contentLoaded: DOMContentLoaded handled (the floor focuses its editor while its document is parsed, before this). ready (from the session request) is repeated for comparison; what lies before the navigation is the program\'s and the web process\'s start.', table(pagePhases)]);
  }
  if (only.includes('memory')) {
    sections.push(['Memory with a 20 MB note', 'PSS of the whole process tree 3 s after the note is shown.', table(await memoryWithNote(ctx))]);
  }
  if (only.includes('opening')) {
    sections.push(['Memory while opening a very large note', 'PSS of the whole process tree, sampled every 250 ms from the start of the open until the note is painted; idle: before the open. Larkspen: loadFileFromPath after the user agreed to open a file this large (the road of a file given on the command line or dropped). Floor: the minimal WebKitGTK window fetching the file through its custom scheme, JSON.parse, the body into a contenteditable. growthPerFileMB: (peak − idle) ÷ the file\'s size.', table(await memoryWhileOpening(ctx))]);
  }
  if (only.includes('notes')) {
    const { rows, stallsMs } = await largeNotes(ctx);
    sections.push(['Large notes through the bridge', 'Open: loadFileFromPath (the start-up and drop road) until the tab is painted. Save: Ctrl+S road (saveCurrentTab, overwrite) until the host has written, flushed and renamed the file. Floor: the least any notepad on the engine must do, in the minimal WebKitGTK window: for open, fetch the file through its custom scheme, JSON.parse, the body into a contenteditable, painted; for save, the body\'s markup read, the record JSON.stringify-ed, handed to the host, written, flushed and renamed. chromiumOpen: the page alone in Chromium (the note fetched, parsed and given to loadLarkspenFileData, until painted) beside the same open floor in Chromium. bridgeRead/bridgeWrite: the bridge alone (read_file_content, save_file_overwrite of the same text, no page work) beside plainRead/plainWrite, the C++ read and flushed write.', table(rows)]);
    const alone = await stallsWithoutDriver(ctx, notes[largest], runs);
    const stallRows = Object.entries(stallsMs).map(([phase, ms]) => ({
      phase,
      withoutDriverMs: phase in alone ? round(alone[phase], 1) : '–',
      floorWithoutDriverMs: phase === 'open' ? round(alone.floorOpen, 1) : '–',
      underDriverMs: ms,
    }));
    sections.push(['Responsiveness', `Longest stall of the GTK main loop (a 5 ms timer on the UI thread) in each phase with ${largest} MB notes. withoutDriver: Larkspen run as a person runs it, the note opened as the start-up file and saved with a typed character and Ctrl+S. floorWithoutDriver: the minimal WebKitGTK window opening the same note given on its command line (fetch, JSON.parse, the body into a contenteditable). underDriver: the same phases driven through WebKitWebDriver as in the table above, and the bridge alone (read, then write); the driver's own work in the UI process follows every load, pictures in data: URLs included, and shows here as stalls.`, table(stallRows)]);
  }
  if (only.includes('paragraphs')) {
    const { rows, typing, last } = await paragraphNotes(ctx);
    sections.push(['Large notes of many paragraphs', `Notes of short paragraphs (each: its number, a Japanese sentence, an English one) of the given size, and a text file of the same lines; ${quick ? 'the 50 MB note is left out in quick mode' : 'medians of every run'}. Larkspen: the note opened on the road of a file given at start-up (loadFileFromPath) until filled and painted; ${KEYS_TYPED} real key presses at the end of the third paragraph (the note scrolled to its top first), each from its keydown to the second frame after it; 90 frames scrolling by 120 px; find-all: the query given to the find bar until its count is shown and painted; replace-all through すべて置換 until its report is painted; select-all + copy: Ctrl+A, Ctrl+C as real keys, from Ctrl+A's keydown to the second frame after the copy (the clipboard is checked to end with the note's last paragraph); save: the Ctrl+S road until the host has written, flushed and renamed the file. Each measure waits for the last one's work (Larkspen's own save of the edited note, the engine's garbage) to be done. Floor: the minimal WebKitGTK window with the same keys, scrolling and copy; open: the file through its scheme, the body (or the text's lines as paragraphs) into one contenteditable, painted; find and replace: a TreeWalker over the body's text nodes; save: the body's markup (or text) written, flushed and renamed. ratio: Larkspen ÷ floor.`, table(rows)]);
    sections.push(['Typing in large notes against one paragraph', 'Larkspen\'s key to second frame p95 in each large note above beside the same keys in a note of one paragraph, in the same run.', table(typing)]);
    sections.push(['A large text file to its last line', 'From the program started with the file until its window shows the file\'s last line after Ctrl+End. Larkspen: Ctrl+End pressed once its tab holds the file\'s paragraphs, until its page says the last paragraph is within the viewport; where that does not come within two seconds of the page answering, Up and Ctrl+End are pressed again (ctrlEndPresses: the most presses any run took). mousepad: its last line selected and copied after each Ctrl+End; once the clipboard holds that line, the whole file is in its buffer and the caret on that line.', table(last)]);
  }
  if (only.includes('typing')) {
    sections.push(['Typing cost', 'Time the page spends in the listeners of one keystroke (undo step, count, cache write, auto-save scheduling), typed into a new tab while other tabs hold the given amount of text in the tab cache, or into a large note itself. storedMB: what the page storage actually holds afterwards.', table(await typingCost(ctx))]);
  }
  if (only.includes('drafts')) {
    sections.push(['Drafts', 'From one keystroke in an untied tab holding a note of the given size to its draft on disk: the page waits a second after the last change, then the body is read once, crosses the bridge\'s body road, and the host\'s file worker writes, flushes and renames the draft into place. afterDelayMs: all but the page\'s own second.', table(await draftLatency(ctx))]);
  }
  if (only.includes('bin')) {
    sections.push(['The bin of closed tabs', 'A tab holding a 10 MB note (saved, so no question) closed through the tab manager, until its entry is on disk in the bin (read from the tab, across the bridge\'s body road, written and renamed into place by the host\'s file worker); then Ctrl+Shift+T\'s road (reopenLast) until the tab is back and painted. longestFrame: the longest gap between frames in the page meanwhile.', table(await closedTabsBin(ctx))]);
  }
  if (only.includes('find')) {
    sections.push(['Find and replace in a 10 MB note', 'A note of 10 Mi characters of formatted paragraphs, made in the page. Keystroke: the prefixes of "the quick", "予定表を見直し" and "Larkspur" typed one at a time into the find field; input handling is the page\'s work for one key (count, highlights, current match), to the next frame adds the engine\'s paint. Replace-all: 1,000 plain-text matches through すべて置換, with the undo step taken before it and the change reported after it (count, tab cache, auto-save scheduling) shown apart. treeWalker: the floor, a plain TreeWalker loop over the body\'s text nodes in the same engine, counting each query in each node per keystroke, or rewriting the nodes that hold the word.', table(await findAndReplace(ctx))]);
  }
  if (only.includes('scrolling')) {
    sections.push(['Scrolling a 10 MB note', 'Frame intervals while the editor scrolls by 120 px per frame.', table(await scrolling(ctx))]);
  }
} finally {
  await server.close();
  await display.stop();
  rmSync(workDir, { recursive: true, force: true });
}

const text = [
  '# Benchmarks',
  '',
  'Measured by `bench/run` on this machine:',
  '',
  machine(),
  '',
  ...sections.flatMap(([title, note, body]) => [`## ${title}`, '', note, '', body, '']),
].join('\n');
console.log(text);
// Only a run of every section, with warm-up, replaces the recorded figures
// (its header says how many runs each median is of); a partial or quick one would
// leave the document with sections missing or figures from a single run.
const full = !quick && !argv.includes('--only');
if (full && !process.env.BENCH_NO_WRITE) writeFileSync(join(import.meta.dirname, '../docs/benchmarks.md'), text);
else console.log('(docs/benchmarks.md left as it was: only a full bench/run writes it)');
