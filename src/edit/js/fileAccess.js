// How the page reaches files where it runs: the desktop host's commands,
// the alternative host's bridge, or, in a plain browser, downloads and the
// browser's own chooser. One object per environment, so that the flows that
// save and open ask it rather than branch on where they run.

// A save of a note: `record` the note record, `data` its compact text,
// `text` its plain-text form (for a name ending in .txt), `name` the
// proposed file name.
const desktop = {
  // Files the page can write again without asking the user where.
  canWriteBack: true,
  // Text files are written back as text, in their own line-ending style.
  keepsTextFiles: true,
  saveDialog: ({ name, data, text }) => window.__HOST__.core.invoke('show_save_dialog', { defaultName: name, data, text }),
  overwrite: (path, { data }, { force = false } = {}) =>
    window.__HOST__.core.invoke('save_file_overwrite', force ? { path, data, force: true } : { path, data }),
  openDialog: () => window.__HOST__.core.invoke('show_open_dialog'),
};

const alternative = {
  canWriteBack: true,
  keepsTextFiles: false,
  saveDialog: ({ record }) => window.electronAPI.showSaveDialog(record),
  overwrite: (path, { record }) => window.electronAPI.autoSaveFile(path, record),
  openDialog: null,
};

// A browser cannot write to a file it once offered: every save downloads.
const browser = {
  canWriteBack: false,
  keepsTextFiles: false,
  saveDialog: null,
  overwrite: null,
  openDialog: null,
};

const BY_ENVIRONMENT = { desktop, electron: alternative, browser };

export function fileAccessFor(environment) {
  return BY_ENVIRONMENT[environment] ?? browser;
}
