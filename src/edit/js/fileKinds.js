// Which files are plain text and which are notes, with one letter-case rule
// for every road: a path, the open and save dialogs, and an upload.
import { isNoteShaped } from './utils.js';

const TEXT_NAME = /\.txt$/i;
const NOTE_NAME = /\.(lkp|json)$/i;
const NOTE_MEMBERS = new Set(['title', 'content', 'imageData', 'date', 'lastEdited']);

export function isTextFileName(name) {
  return TEXT_NAME.test(name ?? '');
}

export function isNoteFileName(name) {
  return NOTE_NAME.test(name ?? '');
}

// Only a value that is a note and nothing else is tied to its file: any
// other JSON would lose its own members to the first auto-save.
export function isNoteRecord(value) {
  return isNoteShaped(value) && Object.keys(value).every((key) => NOTE_MEMBERS.has(key));
}

// Title of a text file named by path: what follows the last "/", less ".txt".
export function titleFromPath(filePath) {
  return filePath.slice(filePath.lastIndexOf('/') + 1).replace(/\.txt/i, '');
}

// An upload the browser's chooser handed over that the page can read.
export function isAcceptedUpload({ name, type }) {
  return isNoteFileName(name) || isTextFileName(name) || type.includes('json') || type === 'text/plain';
}
