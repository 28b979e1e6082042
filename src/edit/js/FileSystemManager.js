// Tells the desktop host, the alternative shell and a plain browser apart,
// and reads files that the browser's own file chooser hands over.
import { removeLastExtension } from './utils.js';
import { isNoteFileName, isTextFileName } from './fileKinds.js';

function isPlainTextFile(name, type) {
  const looksText = type === 'text/plain' || isTextFileName(name);
  const looksNote = type.includes('json') || isNoteFileName(name);
  return looksText && !looksNote;
}

export class FileSystemManager {
  constructor() {
    // Both bridges are injected before any page script runs, so one look is enough.
    const global = typeof window !== 'undefined' ? window : undefined;
    this.isDesktopHost = Boolean(global && global.__HOST__);
    this.isElectron = Boolean(global && global.process && global.process.type);
  }

  // 'desktop', 'electron' or 'browser', tested in that order; the alternative
  // bridge is looked up at each call because it may arrive late.
  environment() {
    if (this.isDesktopHost) return 'desktop';
    if (this.isElectron && window.electronAPI) return 'electron';
    return 'browser';
  }

  readFileFromBrowser(file) {
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onerror = (event) => reject(event);
      reader.onload = () => {
        const text = reader.result;
        if (isPlainTextFile(file.name, file.type)) {
          resolve({ __isTxtLarkspen: true, title: removeLastExtension(file.name), content: text });
          return;
        }
        try {
          resolve(JSON.parse(text));
        } catch (error) {
          reject(error);
        }
      };
      reader.readAsText(file);
    });
  }
}
