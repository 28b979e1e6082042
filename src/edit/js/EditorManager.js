// The tab manager's names, as the rest of the page and its tests know them:
// each delegates to the part that does the work (tabs.js, tabView.js,
// noteSaving.js, noteOpening.js, formatting.js).
import { applyFormat, selectedElements } from './formatting.js';

export class EditorManager {
  constructor({ model, view, tabs, saving, opening, dialogs }) {
    this._model = model;
    this._view = view;
    this._tabs = tabs;
    this.saving = saving;
    this._opening = opening;
    this._dialogs = dialogs;
  }

  get currentTabId() {
    return this._model.activeId;
  }

  activeTabId() {
    return this._model.activeId;
  }

  getActiveEditor() {
    return this._view.activeBody();
  }

  // ---- Tabs ----

  // The active note when it is large (tabView.js largeNote), or null.
  activeLargeNote() {
    return this._view.largeNote(this._model.activeId);
  }

  createNewTab() {
    return this._tabs.createTab();
  }

  switchTab(tabId) {
    this._tabs.switchTab(tabId);
  }

  closeTab(tabId) {
    return this._tabs.closeTab(tabId);
  }

  getTabData(tabId) {
    return this._model.read(tabId);
  }

  // Shows `data` in the tab with a history of its own; it records nothing
  // as saved and nothing in the tab cache.
  setTabData(tabId, data) {
    this._model.forgetEditing(tabId);
    this._view.fill(tabId, { title: data.title ?? '', content: data.content || '' });
    this._view.setFooter(tabId, data.lastEdited);
  }

  updateCharCount() {
    return this._view.updateCount(this._model.activeId);
  }

  updateTabTitle(tabId, title) {
    this._view.setLabel(tabId, title);
  }

  focusActiveBody() {
    this._view.focusActiveBody();
  }

  // ---- Editing ----

  moveCaretToEnd(el) {
    this._view.moveCaretToEnd(el);
  }

  caretTarget() {
    return this._view.caretTarget();
  }

  insertHtmlAtCaret(html) {
    this._view.insertHtmlAt(this._view.caretTarget(), html);
  }

  insertHtmlAt(target, html) {
    this._view.insertHtmlAt(target, html);
  }

  // One change of a body or a title the page makes (find's replace).
  changeBody(body, apply) {
    this._view.change(this._view.tabOfElement(body), apply);
  }

  changeTitle(tabId, apply) {
    this._view.changeTitle(tabId, apply);
  }

  undo(redo = false) {
    return this._view.undo(redo);
  }

  resetTextFormatting() {
    applyFormat(this._view, 'reset');
  }

  toggleBlockquote() {
    applyFormat(this._view, 'quote');
  }

  getSelectedNodes(container) {
    return selectedElements(container);
  }

  // ---- Files ----

  saveCurrentTab() {
    return this.saving.saveTab(this._model.activeId);
  }

  saveCurrentTabAs() {
    return this.saving.saveTab(this._model.activeId, { asNew: true });
  }

  openFile() {
    return this._opening.openFile();
  }

  withFileDialog(show) {
    return this._dialogs.withFileDialog(show);
  }
}
