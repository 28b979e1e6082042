// How the page reaches files where it runs: the desktop host's commands,
// the alternative host's bridge, or, in a plain browser, downloads and the
// browser's own chooser. One object per environment, so that the flows that
// save and open ask it rather than branch on where they run.
import { COMMAND, ENCODING } from './protocol.js';

const invoke = (name, args) => window.__HOST__.core.invoke(name, args);

// A save of a note: `record` the note record, `data` its compact text,
// `text` its plain-text form (for a name ending in .txt), `name` the
// proposed file name, `openIdentities` the files other tabs show.
const desktop = {
  // Files the page can write again without asking the user where.
  canWriteBack: true,
  // Text files are written back as text, in their own line-ending style.
  keepsTextFiles: true,
  // `near`: the file the user works on, whose folder the dialog starts in.
  saveDialog: ({ name, data, text, openIdentities, near }) => invoke(COMMAND.showSaveDialog, {
    defaultName: name, data, text, ...(openIdentities?.length ? { openIdentities } : {}), ...(near ? { near } : {}),
  }),
  // `encoding` and `byteForms`: how a text file not in UTF-8 is written.
  overwrite: (path, { data, encoding = null, byteForms = null }, { force = false } = {}) => invoke(COMMAND.saveFileOverwrite, {
    path,
    data,
    ...(force ? { force: true } : {}),
    ...(encoding && encoding !== ENCODING.utf8 ? { encoding, ...(byteForms ? { byteForms } : {}) } : {}),
  }),
  openDialog: (near = null) => invoke(COMMAND.showOpenDialog, near ? { near } : {}),
  // A file named by path, answered as the open dialog answers; a text file
  // read in `encoding` when given.
  openPath: (path, { force = false, encoding = null } = {}) => invoke(COMMAND.openFile, {
    path, ...(force ? { force: true } : {}), ...(encoding ? { encoding } : {}),
  }),
};

const alternative = {
  canWriteBack: true,
  keepsTextFiles: false,
  saveDialog: ({ record }) => window.electronAPI.showSaveDialog(record),
  overwrite: (path, { record }) => window.electronAPI.autoSaveFile(path, record),
  openDialog: null,
  openPath: null,
};

// A browser cannot write to a file it once offered: every save downloads.
const browser = {
  canWriteBack: false,
  keepsTextFiles: false,
  saveDialog: null,
  overwrite: null,
  openDialog: null,
  openPath: null,
};

const BY_ENVIRONMENT = { desktop, electron: alternative, browser };

export function fileAccessFor(environment) {
  return BY_ENVIRONMENT[environment] ?? browser;
}

// One file dialog at a time: a request while one shows does nothing, so a
// second Ctrl+S cannot open a second dialog and write a second file.
export class FileDialogs {
  constructor() {
    this._showing = false;
  }

  async withFileDialog(show) {
    if (this._showing) return null;
    this._showing = true;
    try {
      return await show();
    } finally {
      this._showing = false;
    }
  }
}
