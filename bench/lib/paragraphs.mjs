// Large notes of many paragraphs, as people have them, in Larkspen beside
// the floor (the minimal WebKitGTK window, the body in one contenteditable):
// open, typing near the top, scrolling, find-all, replace-all, select-all
// and copy, save; typing in a one-paragraph note for comparison; and a large
// text file's last line reached from the start, beside mousepad.
import { copyFileSync, readFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { inPage, inPageLong } from '../../support/webdriver.js';
import { candidates } from './candidates.mjs';
import { floorUrl } from './large-notes.mjs';
import { lastLineShown } from './last-line.mjs';
import { COMMON, MARKED, MARKED_TIMES, writeLinesText, writeOneParagraph, writeParagraphNote } from './paragraph-notes.mjs';
import { CARET_NEAR_TOP, CLOSE_ACTIVE, EDITOR, FIND_ALL, OPEN, REPLACE_ALL, SAVE, SAVED, SCROLL, SETTLE, TYPED_NEAR_TOP } from './paragraph-work.mjs';
import { clipboardTail, keyToFrame, lastLineOf, selectAllAndCopy } from './real-keys.mjs';
import { median, percentile, repeat, round } from './stats.mjs';

export const KEYS = 20;
const REPLACEMENT = 'lazy cow';

// The engine's stack of an error lacks its message: the message goes too.
const long = (session, body, ...args) =>
  inPageLong(session, `try { ${body} } catch (e) { throw e?.message ? e.message + '\\n' + e.stack : e; }`, ...args);

const cell = (value, digits = 0) => (Number.isFinite(value) ? round(value, digits) : '–');
const occurrences = (text, word) => text.split(word).length - 1;

// Before each measure, the work the last one left behind is done: Larkspen's
// own save of the edited note, the engine's collection of garbage.
async function quiet(name, program) {
  if (name === 'larkspen') await long(program.session, SAVED);
  await long(program.session, SETTLE);
}

// One pass over one note in one program; `record(measure, figure)` keeps
// the figures. Larkspen works on a copy, since it saves into what it opened.
async function pass(name, program, note, { display, workDir }, record, checkClipboard) {
  const { session } = program;
  const editor = EDITOR[name];
  // A figure from work that went wrong is shown with what went wrong.
  const fault = (measure, what) => {
    console.error(`paragraphs: ${name}, ${note.label}: ${what}`);
    record(`${measure} fault`, what);
  };
  const larkspen = name === 'larkspen';
  const path = larkspen ? join(workDir, `larkspen-${basename(note.file)}`) : note.file;
  if (larkspen) copyFileSync(note.file, path);
  const title = note.asText ? basename(path, '.txt') : note.title;
  record('open', await long(session, OPEN[name], larkspen ? path : floorUrl('read', path), note.asText, title));
  await quiet(name, program);
  await inPage(session, CARET_NEAR_TOP(editor));
  record('key', await keyToFrame(program, display, KEYS));
  if (!(await inPage(session, TYPED_NEAR_TOP(editor), KEYS))) fault('key', "the keys did not reach the note's top");
  await quiet(name, program);
  record('scroll', await long(session, SCROLL(editor)));
  await quiet(name, program);
  record('find', await long(session, FIND_ALL[name], COMMON, note.paragraphs));
  await quiet(name, program);
  record('replace', await long(session, REPLACE_ALL[name], MARKED, REPLACEMENT, MARKED_TIMES));
  await quiet(name, program);
  await inPage(session, CARET_NEAR_TOP(editor));
  record('copy', await selectAllAndCopy(program, display));
  // A copy that is quick because it left the note's end out is no figure.
  if (checkClipboard && lastLineOf(await clipboardTail(display)) !== note.last) fault('copy', "the copy lacks the note's end");
  await quiet(name, program);
  if (larkspen) {
    record('save', await long(session, SAVE.larkspen));
    const saved = readFileSync(path, 'utf8');
    if (occurrences(saved, MARKED) !== 0 || occurrences(saved, REPLACEMENT) !== MARKED_TIMES || !saved.includes(note.last)) {
      fault('save', 'the file saved is not the note as edited');
    }
    await long(session, CLOSE_ACTIVE);
  } else {
    const target = floorUrl('write', join(workDir, `floor-save-${basename(note.file)}`));
    record('save', await long(session, SAVE.floor, target, note.asText));
  }
}

// Typing alone, in a note of one paragraph.
async function typingInOneParagraph(name, program, note, { display, workDir }) {
  const copy = join(workDir, `larkspen-${basename(note.file)}`);
  if (name === 'larkspen') copyFileSync(note.file, copy);
  const opened = name === 'larkspen' ? copy : floorUrl('read', note.file);
  await long(program.session, OPEN[name], opened, false, note.title);
  await inPage(program.session, CARET_NEAR_TOP(EDITOR[name]));
  const times = await keyToFrame(program, display, KEYS);
  if (name === 'larkspen') {
    await long(program.session, SAVED);
    await long(program.session, CLOSE_ACTIVE);
  }
  return times;
}

const MEASURES = [
  ['open', 'open, to filled and painted', median],
  ['key', 'key near the top to second frame, p50', (v) => percentile(v, 50)],
  ['key', 'key near the top to second frame, p95', (v) => percentile(v, 95)],
  ['scroll', 'scroll frame (120 px), p50', (v) => percentile(v, 50)],
  ['scroll', 'scroll frame (120 px), p95', (v) => percentile(v, 95)],
  ['find', `find-all ("${COMMON}", once a paragraph)`, median],
  ['replace', `replace-all (${MARKED_TIMES.toLocaleString('en')} matches)`, median],
  ['copy', 'select-all + copy', median],
  ['save', 'save', median],
];

export async function paragraphNotes(ctx) {
  const { display, runs, workDir, quick } = ctx;
  const notes = [
    ...(quick ? [2, 10] : [2, 10, 50]).map((mb) => ({ label: `${mb} MB of paragraphs`, asText: false, ...writeParagraphNote(mb, workDir) })),
    { label: '10 MB .txt of lines', asText: true, ...writeLinesText(10, workDir) },
  ];
  const one = { label: '1 paragraph', ...writeOneParagraph(workDir) };
  // Every figure of every measured run, by note, program and measure.
  const figures = new Map();
  const of = (label, name, measure) => figures.get(`${label}/${name}/${measure}`);
  const keep = (label, name) => (measure, figure) =>
    figures.set(`${label}/${name}/${measure}`, (of(label, name, measure) ?? []).concat(figure));
  const programs = [['larkspen', await candidates.larkspen(display)], ['floor', await candidates.floor(display)]];
  try {
    for (const [name, program] of programs) {
      await repeat(runs, async (i) => {
        const times = await typingInOneParagraph(name, program, one, ctx);
        if (i >= 0) keep(one.label, name)('key', times);
      });
      for (const note of notes) {
        console.error(`paragraphs: ${name}, ${note.label}`);
        let first = true;
        await repeat(runs, async (i) => {
          await pass(name, program, note, ctx, i >= 0 ? keep(note.label, name) : () => {}, first);
          first = false;
        });
      }
    }
  } finally {
    for (const [, program] of programs) await program.stop();
  }
  const text = notes.find((note) => note.asText);
  console.error(`paragraphs: ${text.label} from the start to its last line`);
  const lastLine = await lastLineShown(ctx, text);

  const rows = [];
  for (const note of [one, ...notes]) {
    for (const [measure, label, summary] of MEASURES) {
      const larkspen = of(note.label, 'larkspen', measure);
      const floor = of(note.label, 'floor', measure);
      if (!larkspen && !floor) continue;
      const [a, b] = [larkspen ? summary(larkspen) : NaN, floor ? summary(floor) : NaN];
      const faulty = (name) => [...new Set(of(note.label, name, `${measure} fault`) ?? [])].map((what) => ` (${what})`).join('');
      rows.push({ note: note.label, measure: label, larkspenMs: `${cell(a, 1)}${faulty('larkspen')}`, floorMs: `${cell(b, 1)}${faulty('floor')}`, ratio: cell(a / b, 2) });
    }
  }
  const p95 = (label) => percentile(of(label, 'larkspen', 'key'), 95);
  const typing = notes.map((note) => ({
    note: note.label,
    keyP95Ms: round(p95(note.label), 1),
    oneParagraphKeyP95Ms: round(p95(one.label), 1),
    ratio: round(p95(note.label) / p95(one.label), 2),
  }));
  const larkspenLast = median(lastLine.larkspen.map((run) => run.ms));
  const mousepadLast = lastLine.mousepad?.length ? median(lastLine.mousepad) : NaN;
  const last = [
    { program: 'Larkspen', file: text.label, lastLineShownMs: cell(larkspenLast), ratioToMousepad: cell(larkspenLast / mousepadLast, 2),
      ctrlEndPresses: lastLine.larkspen.length ? Math.max(...lastLine.larkspen.map((run) => run.presses)) : '–' },
    { program: 'mousepad', file: text.label, lastLineShownMs: lastLine.mousepad ? cell(mousepadLast) : 'not installed: skipped', ratioToMousepad: '–', ctrlEndPresses: '–' },
  ];
  for (const why of lastLine.failed) console.error(`paragraphs: a run to the last line failed: ${why}`);
  if (lastLine.failed.length) last.push({ program: `${lastLine.failed.length} run(s) failed`, file: text.label, lastLineShownMs: lastLine.failed[0], ratioToMousepad: '–', ctrlEndPresses: '–' });
  return { rows, typing, last };
}
