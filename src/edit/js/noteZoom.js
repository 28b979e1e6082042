// Zoom of the note area (its text and pictures; the toolbar and the tab bar
// keep their size): Ctrl with =, +, - and 0, and Ctrl with the wheel, in
// steps between 50 % and 300 %. The level shows for a moment and is kept in
// page storage, which lives in the profile.
import { query } from './pageDocument.js';

export const ZOOM_STORAGE_KEY = 'Larkspen-noteZoom-v1';
export const ZOOM_LEVELS = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300];
const NORMAL = 100;
// A wheel turns in notches of about this many pixels; a touchpad sends many
// small deltas, which add up to a step.
const WHEEL_STEP_PX = 50;

export function zoomText(level) {
  return `表示倍率 ${level}%`;
}

function storedLevel() {
  try {
    const level = Number(localStorage.getItem(ZOOM_STORAGE_KEY));
    return ZOOM_LEVELS.includes(level) ? level : NORMAL;
  } catch {
    return NORMAL;
  }
}

export class NoteZoom {
  // `show(text)` tells the user the new level; `changed()` follows every
  // change (the view measures again).
  constructor({ show, changed }) {
    this._show = show;
    this._changed = changed;
    this._wheel = 0;
    this.level = NORMAL;
  }

  get _area() {
    return query('.editor');
  }

  // The stored level, shown without a word: the user chose it before.
  start() {
    this._apply(storedLevel());
    this._area?.addEventListener('wheel', (event) => this._onWheel(event), { passive: false });
  }

  // `step` 1 zooms in, -1 out, 0 back to 100 %.
  zoom(step) {
    const at = ZOOM_LEVELS.indexOf(this.level);
    const next = step === 0 ? NORMAL : ZOOM_LEVELS[Math.min(ZOOM_LEVELS.length - 1, Math.max(0, at + step))];
    if (next !== this.level) {
      this._apply(next);
      try {
        localStorage.setItem(ZOOM_STORAGE_KEY, String(next));
      } catch (error) {
        console.error('表示倍率を保存できません:', error);
      }
    }
    this._show(zoomText(this.level));
  }

  _apply(level) {
    this.level = level;
    const area = this._area;
    if (!area) return;
    if (level === NORMAL) area.style.removeProperty('--note-zoom');
    else area.style.setProperty('--note-zoom', String(level / 100));
    this._changed?.();
  }

  _onWheel(event) {
    if (!event.ctrlKey || event.deltaY === 0) return;
    event.preventDefault();
    const pixels = event.deltaMode === WheelEvent.DOM_DELTA_PIXEL ? event.deltaY : Math.sign(event.deltaY) * WHEEL_STEP_PX;
    // A turn the other way starts afresh.
    if (Math.sign(pixels) !== Math.sign(this._wheel)) this._wheel = 0;
    this._wheel += pixels;
    if (Math.abs(this._wheel) < WHEEL_STEP_PX) return;
    this._wheel = 0;
    this.zoom(pixels < 0 ? 1 : -1);
  }
}
