// The one reader: turns what a file holds into a note, on every road (the
// open dialog, a path, an upload, a draft's file). A note is
// { title, content, lastEdited }; a file is what a tab is tied to:
// { path, identity, kind: 'note' | 'text', lineEnding, text, encoding,
// byteForms }.
import {
  EMPTY_BODY, detectLineEnding, removeLastExtension, textLines,
} from './utils.js';
import { markupOfLines } from './textParagraphs.js';

const NOTE_MEMBERS = new Set(['title', 'content', 'imageData', 'date', 'lastEdited']);
const TEXT_NAME = /\.txt$/i;
const NOTE_NAME = /\.(lkp|json)$/i;

// Why a file could not become a note; `reason` picks the words the road shows.
export class ReadRefusal extends Error {
  constructor(reason, message) {
    super(message);
    this.reason = reason;
  }
}

function now() {
  return new Date().toLocaleString();
}

export function isTextFileName(name) {
  return TEXT_NAME.test(name ?? '');
}

export function isNoteFileName(name) {
  return NOTE_NAME.test(name ?? '');
}

// The last component of a path.
export function fileNameOf(path) {
  return String(path ?? '').slice(String(path ?? '').lastIndexOf('/') + 1);
}

// A text file's title on every road: its name less its last extension.
export function titleFromFileName(name) {
  return removeLastExtension(fileNameOf(name));
}

// A value the page can take for a note: an object naming a title or a body.
export function isNoteShaped(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value) && ('content' in value || 'title' in value);
}

// A value a note file could hold: an object with at least one member of a
// note (or a text's record). An array, a bare value, or an object of
// other members is some other program's JSON.
export function isNoteLike(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    && (Boolean(value.__isTxtLarkspen) || Object.keys(value).some((key) => NOTE_MEMBERS.has(key)));
}

// Only a value that is a note and nothing else is tied to its file: any
// other JSON would lose its own members to the first auto-save.
export function isNoteRecord(value) {
  return isNoteShaped(value) && Object.keys(value).every((key) => NOTE_MEMBERS.has(key));
}

// A member that is present must be a string, and one the host can write
// back: a lone surrogate would make every later save of the tab fail.
function optionalString(value, name) {
  if (value === undefined || value === null) return '';
  if (typeof value !== 'string') throw new ReadRefusal('broken', `${name} must be a string`);
  if (!value.isWellFormed()) throw new ReadRefusal('broken', `${name} holds a lone surrogate`);
  return value;
}

// A note record (or any JSON value, which opens as an empty note).
export function noteFromValue(value) {
  if (value?.__isTxtLarkspen) return noteFromText(optionalString(value.title, 'title'), optionalString(value.content, 'content'));
  const shaped = typeof value === 'object' && value !== null ? value : {};
  const content = optionalString(shaped.content, 'content').trim();
  return {
    title: optionalString(shaped.title, 'title'),
    content: content || EMPTY_BODY,
    lastEdited: typeof shaped.lastEdited === 'string' && shaped.lastEdited ? shaped.lastEdited : now(),
  };
}

// A text's note carries its lines, which become paragraphs as they are; its
// markup is written out only when asked for, and never parsed.
export function noteFromText(title, text) {
  const lines = textLines(optionalString(text, 'text'));
  let content = null;
  return {
    title,
    lines,
    get content() {
      content ??= markupOfLines(lines) || EMPTY_BODY;
      return content;
    },
    lastEdited: `txtから読み込み: ${now()}`,
  };
}

// A file the host opened (the open dialog or a path): its note, and the
// file to tie the tab to (none for JSON that is not a note).
export function readOpenedFile(answer) {
  const { path, identity = null } = answer;
  if (typeof answer.txtContent === 'string') {
    const text = answer.txtContent;
    const encoding = typeof answer.encoding === 'string' ? answer.encoding : null;
    const byteForms = typeof answer.byteForms === 'string' ? answer.byteForms : null;
    return {
      note: noteFromText(titleFromFileName(answer.fileName ?? path), text),
      file: {
        path, identity, kind: 'text', lineEnding: detectLineEnding(text), text, encoding, byteForms,
      },
    };
  }
  const note = noteFromValue(answer.data);
  return { note, file: isNoteRecord(answer.data) ? { path, identity, kind: 'note' } : null };
}

// A file the browser's chooser handed over: text, or the text of JSON.
// An upload is plain text when its type or name says so and neither says
// it is a note.
export function isPlainTextUpload({ name, type }) {
  const looksText = type === 'text/plain' || isTextFileName(name);
  const looksNote = type.includes('json') || isNoteFileName(name);
  return looksText && !looksNote;
}

export function readUploadedFile({ name, type }, text) {
  if (isPlainTextUpload({ name, type })) return { note: noteFromText(titleFromFileName(name), text), file: null };
  let value;
  try {
    value = JSON.parse(text);
  } catch (error) {
    throw new ReadRefusal('notJson', error.message);
  }
  if (!isNoteShaped(value)) throw new ReadRefusal('notNote', 'not a note');
  return { note: noteFromValue(value), file: null };
}

// An upload the browser's chooser handed over that the page can read.
export function isAcceptedUpload({ name, type }) {
  return isNoteFileName(name) || isTextFileName(name) || type.includes('json') || type === 'text/plain';
}

// A copy of what was being written over a file in place when the program
// stopped, as a draft: the file's own text, read as that file would be.
// Text that does not parse still comes back, as text.
export function draftFromWrite(draft) {
  const text = typeof draft.body === 'string' ? draft.body : '';
  const asText = {
    ...draft, kind: 'text', lineEnding: detectLineEnding(text), title: titleFromFileName(draft.path), body: markupOfLines(textLines(text)) || EMPTY_BODY, fromWrite: true,
  };
  if (isTextFileName(draft.path)) return asText;
  try {
    const note = noteFromValue(JSON.parse(text));
    return { ...draft, kind: 'note', lineEnding: null, title: note.title, body: note.content, fromWrite: true };
  } catch {
    return { ...asText, path: null };
  }
}

// A draft as a note; its markup reaches the body through the cleaner.
export function noteFromDraft(draft, line) {
  return {
    title: typeof draft.title === 'string' && draft.title.isWellFormed() ? draft.title : '',
    content: typeof draft.body === 'string' && draft.body.isWellFormed() ? draft.body || EMPTY_BODY : EMPTY_BODY,
    lastEdited: line,
  };
}
