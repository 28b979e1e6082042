// Tells the desktop host, the alternative shell and a plain browser apart,
// and reads files that the browser's own file chooser hands over.
import { isPlainTextUpload, titleFromFileName } from './noteReader.js';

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

  // A chosen file as the loader takes it: a plain-text import record, or
  // the value of its JSON.
  async readFileFromBrowser(file) {
    const text = await file.text();
    if (isPlainTextUpload(file)) return { __isTxtLarkspen: true, title: titleFromFileName(file.name), content: text };
    return JSON.parse(text);
  }
}
