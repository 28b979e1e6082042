// The save indicator: a short message that hides itself, or one that stays
// until its work is done.
import { byId } from './pageDocument.js';
const HIDE_DELAY = 2000;

export class Notices {
  constructor() {
    this._timeout = null;
  }

  get _indicator() {
    return byId('autoSaveIndicator');
  }

  show(message) {
    const indicator = this._indicator;
    if (!indicator) return;
    indicator.textContent = message;
    indicator.classList.add('show');
    clearTimeout(this._timeout);
    this._timeout = setTimeout(() => indicator.classList.remove('show'), HIDE_DELAY);
  }

  // A message that stays until the function returned is called, unless
  // another replaced it.
  showLasting(message) {
    const indicator = this._indicator;
    if (!indicator) return () => {};
    clearTimeout(this._timeout);
    indicator.textContent = message;
    indicator.classList.add('show');
    return () => {
      if (indicator.textContent === message) indicator.classList.remove('show');
    };
  }
}
