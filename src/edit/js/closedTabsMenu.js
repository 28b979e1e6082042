// The small list of the bin: every closed tab by title and closing time,
// newest first, under the + button (its context menu, or a key). Arrow keys,
// Home and End move through it, Enter or a click brings a tab back, Escape,
// Tab or a click elsewhere closes it.
import { activeElement, createElement, onDocument, pageBody } from './pageDocument.js';

const WORDS = Object.freeze({
  label: '閉じたタブ',
  untitled: '無題',
  unsaved: '未保存',
});
const MARGIN = 8;

function when(time) {
  const date = new Date(time);
  return Number.isNaN(date.getTime()) ? String(time ?? '') : date.toLocaleString();
}

function part(className, text) {
  const span = createElement('span');
  span.className = className;
  span.textContent = text;
  return span;
}

export class ClosedTabsMenu {
  // `bin` is the ClosedTabs; `emptyText` is shown when it holds nothing;
  // `returnFocus` puts the caret back where it was when the list closes
  // without bringing anything back.
  constructor({ bin, emptyText, returnFocus }) {
    this._bin = bin;
    this._emptyText = emptyText;
    this._returnFocus = returnFocus;
    this._menu = null;
    this._opening = 0;
    onDocument('mousedown', (event) => {
      if (this._menu && !this._menu.contains(event.target)) this.close({ returnFocus: false });
    }, true);
  }

  get isOpen() {
    return Boolean(this._menu);
  }

  // Shows the list under `anchor`; false where there is no bin.
  async open(anchor) {
    if (!this._bin.available) return false;
    const opening = ++this._opening;
    const entries = await this._bin.list();
    if (opening !== this._opening) return true;
    this.close({ returnFocus: false });
    const menu = this._build(entries);
    pageBody().append(menu);
    this._menu = menu;
    this._place(menu, anchor);
    this._items()[0]?.focus();
    return true;
  }

  close({ returnFocus = true } = {}) {
    if (!this._menu) return;
    const hadFocus = this._menu.contains(activeElement());
    this._menu.remove();
    this._menu = null;
    if (returnFocus && hadFocus) this._returnFocus();
  }

  _build(entries) {
    const menu = createElement('div');
    menu.id = 'closedTabsMenu';
    menu.className = 'closed-tabs-menu';
    menu.setAttribute('role', 'menu');
    menu.setAttribute('aria-label', WORDS.label);
    if (entries.length === 0) {
      const empty = createElement('div');
      empty.className = 'closed-tabs-item closed-tabs-empty';
      empty.setAttribute('role', 'menuitem');
      empty.setAttribute('aria-disabled', 'true');
      empty.tabIndex = -1;
      empty.textContent = this._emptyText;
      menu.append(empty);
    }
    for (const entry of entries) menu.append(this._item(entry));
    menu.addEventListener('keydown', (event) => this._onKey(event));
    return menu;
  }

  _item({ id, title, time, unsaved }) {
    const item = createElement('button');
    item.type = 'button';
    item.className = 'closed-tabs-item';
    item.setAttribute('role', 'menuitem');
    item.tabIndex = -1;
    item.dataset.closedId = id;
    item.append(part('closed-tabs-title', title?.trim() ? title : WORDS.untitled));
    if (unsaved) item.append(part('closed-tabs-unsaved', WORDS.unsaved));
    item.append(part('closed-tabs-time', when(time)));
    item.addEventListener('click', () => {
      this.close({ returnFocus: false });
      this._bin.reopen(id);
    });
    return item;
  }

  _items() {
    return this._menu ? [...this._menu.querySelectorAll('.closed-tabs-item')] : [];
  }

  _onKey(event) {
    const items = this._items();
    const at = items.indexOf(activeElement());
    const moves = {
      ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1,
    };
    if (event.key in moves) {
      items[(moves[event.key] + items.length) % items.length]?.focus();
    } else if (event.key === 'Escape' || event.key === 'Tab') {
      this.close();
    } else if (event.key !== 'Enter' && event.key !== ' ') {
      return;
    }
    // The list's own keys: the page's key table and the note never see them.
    if (event.key !== 'Enter' && event.key !== ' ') event.preventDefault();
    event.stopPropagation();
  }

  // Below the anchor, kept inside the window.
  _place(menu, anchor) {
    const rect = anchor?.getBoundingClientRect();
    const width = menu.offsetWidth;
    const left = Math.min(Math.max(rect ? rect.left : MARGIN, MARGIN), window.innerWidth - width - MARGIN);
    menu.style.left = `${Math.max(left, MARGIN)}px`;
    menu.style.top = `${rect ? rect.bottom + 4 : MARGIN}px`;
  }
}
