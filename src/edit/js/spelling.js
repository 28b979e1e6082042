// Spelling marks, off until the user turns them on from the toolbar's menu,
// in the languages chosen there among the dictionaries the desktop has
// (English and the desktop's language unless the user chose). The choice is
// kept in page storage, which lives in the profile; the desktop host's
// engine checks in those languages, a browser in its own.
import { COMMAND } from './protocol.js';
import { byId, createElement, onDocument } from './pageDocument.js';

export const SPELLING_STORAGE_KEY = 'Larkspen-spelling-v1';
const TURN_ON = 'スペルチェックを使う';
const LANGUAGES = '確認する言語';
const NO_DICTIONARY = '使える辞書がありません';

const languageNames = new Intl.DisplayNames(['ja'], { type: 'language', fallback: 'none' });

// "en_US" as the user reads it: アメリカ英語 (en_US).
export function dictionaryLabel(tag) {
  let name;
  try {
    name = languageNames.of(tag.replace(/_/g, '-'));
  } catch {
    name = undefined;
  }
  return name ? `${name} (${tag})` : tag;
}

function readChoice() {
  try {
    const stored = JSON.parse(localStorage.getItem(SPELLING_STORAGE_KEY) ?? 'null');
    const languages = Array.isArray(stored?.languages) ? stored.languages.filter((t) => typeof t === 'string') : null;
    return { enabled: stored?.enabled === true, languages };
  } catch {
    return { enabled: false, languages: null };
  }
}

function menuItem(text, { checked = null, disabled = false } = {}) {
  const item = createElement('div');
  item.className = 'spelling-item';
  item.textContent = text;
  item.tabIndex = -1;
  item.setAttribute('role', checked === null ? 'none' : 'menuitemcheckbox');
  if (checked !== null) item.setAttribute('aria-checked', String(checked));
  if (disabled) item.setAttribute('aria-disabled', 'true');
  return item;
}

export class Spelling {
  // `host` is the desktop host's bridge, or null in a browser.
  constructor({ host, view }) {
    this._host = host;
    this._view = view;
    this._choice = readChoice();
    // What the host checks, once it has said.
    this._applied = null;
    this._dictionaries = [];
    this._defaults = [];
  }

  get enabled() {
    return this._choice.enabled;
  }

  // Off needs nothing: the engine checks nothing until it is asked to.
  start() {
    this._button = byId('spellingBtn');
    this._menu = byId('spellingMenu');
    this._button?.addEventListener('click', () => (this._menu?.hidden ? this.openMenu() : this.closeMenu()));
    this._menu?.addEventListener('keydown', (event) => this._onMenuKey(event));
    this._menu?.addEventListener('click', (event) => this._onMenuClick(event));
    this._menu?.addEventListener('mousedown', (event) => event.preventDefault());
    onDocument('mousedown', (event) => {
      if (this._menu && !this._menu.hidden && !this._menu.contains(event.target) && !this._button.contains(event.target)) {
        this.closeMenu({ toNote: false });
      }
    });
    this._showState();
    if (this._choice.enabled) return this._apply();
    return Promise.resolve();
  }

  async _invoke(command, args) {
    return this._host ? this._host.core.invoke(command, args) : null;
  }

  async _apply() {
    this._view.setSpelling(this._choice.enabled);
    this._showState();
    try {
      const answer = await this._invoke(COMMAND.setSpelling, { enabled: this._choice.enabled, languages: this._choice.languages ?? [] });
      this._applied = answer?.languages ?? null;
    } catch (error) {
      console.error('スペルチェックの設定に失敗:', error);
    }
  }

  _save() {
    try {
      localStorage.setItem(SPELLING_STORAGE_KEY, JSON.stringify(this._choice));
    } catch (error) {
      console.error('スペルチェックの設定を保存できません:', error);
    }
  }

  setEnabled(enabled) {
    this._choice = { ...this._choice, enabled };
    this._save();
    return this._apply();
  }

  // The languages checked now: the user's choice, else what the host chose.
  _chosen() {
    return this._choice.languages ?? this._applied ?? this._defaults;
  }

  toggleLanguage(tag) {
    const chosen = this._chosen().filter((t) => this._dictionaries.includes(t));
    const languages = chosen.includes(tag) ? chosen.filter((t) => t !== tag) : [...chosen, tag];
    // The last language stays: spelling in none is spelling off.
    if (languages.length === 0) return Promise.resolve();
    this._choice = { ...this._choice, languages };
    this._save();
    return this._choice.enabled ? this._apply() : Promise.resolve();
  }

  // ---- The menu ----

  async _readDictionaries() {
    try {
      const answer = await this._invoke(COMMAND.spellingDictionaries, {});
      this._dictionaries = answer?.dictionaries ?? [];
      this._defaults = answer?.defaults ?? [];
    } catch (error) {
      console.error('辞書の一覧を取得できません:', error);
    }
  }

  async openMenu() {
    if (!this._menu || !this._button) return;
    this._view.rememberCaret();
    await this._readDictionaries();
    this._render();
    const box = this._button.getBoundingClientRect();
    this._menu.style.left = `${Math.round(box.left)}px`;
    this._menu.style.top = `${Math.round(box.bottom + 4)}px`;
    this._menu.hidden = false;
    this._button.setAttribute('aria-expanded', 'true');
    this._items()[0]?.focus();
  }

  closeMenu({ toNote = true } = {}) {
    if (!this._menu || this._menu.hidden) return;
    this._menu.hidden = true;
    this._button?.setAttribute('aria-expanded', 'false');
    if (toNote) this._view.focusActiveBody();
  }

  _render() {
    const toggle = menuItem(TURN_ON, { checked: this._choice.enabled });
    toggle.dataset.action = 'toggle';
    const items = [toggle];
    if (this._host) {
      const heading = menuItem(LANGUAGES);
      heading.className = 'spelling-heading';
      items.push(heading);
      const chosen = this._chosen();
      for (const tag of this._dictionaries) {
        const item = menuItem(dictionaryLabel(tag), { checked: chosen.includes(tag) });
        item.dataset.language = tag;
        items.push(item);
      }
      if (this._dictionaries.length === 0) items.push(menuItem(NO_DICTIONARY, { disabled: true }));
    }
    this._menu.replaceChildren(...items);
  }

  _showState() {
    this._button?.classList.toggle('spelling-on', this._choice.enabled);
  }

  _items() {
    return [...(this._menu?.querySelectorAll('[role="menuitemcheckbox"]:not([aria-disabled="true"])') ?? [])];
  }

  async _choose(item) {
    if (!item) return;
    if (item.dataset.action === 'toggle') await this.setEnabled(!this._choice.enabled);
    else if (item.dataset.language) await this.toggleLanguage(item.dataset.language);
    else return;
    const focused = item.dataset.action ?? item.dataset.language;
    this._render();
    this._items().find((i) => (i.dataset.action ?? i.dataset.language) === focused)?.focus();
  }

  _onMenuClick(event) {
    this._choose(event.target.closest?.('[role="menuitemcheckbox"]:not([aria-disabled="true"])'));
  }

  _onMenuKey(event) {
    const items = this._items();
    const at = items.indexOf(event.target);
    const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1 };
    if (event.key in moves) {
      items[(moves[event.key] + items.length) % items.length]?.focus();
    } else if (event.key === 'Enter' || event.key === ' ') {
      this._choose(event.target);
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      this.closeMenu();
    } else {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  }
}
