// The keyboard of a desktop notepad, in one table. Every binding acts
// wherever the caret is (title, body, find bar) and the key never reaches
// the web view's own handling. Undo and redo are the tab's own: WebKitGTK
// binds no key to its editing history, and in every engine that history is
// one for the whole page.

// Letters by the key they type, so that other Latin layouts get their own
// letters; by the key's place where the layout types no Latin letter.
// Tab by place: WebKitGTK names Ctrl+Shift+Tab "Unidentified".
function keyOf(event) {
  const key = String(event.key ?? '');
  if (/^[a-z]$/i.test(key)) return key.toLowerCase();
  const code = String(event.code ?? '');
  if (/^Key[A-Z]$/.test(code) && key.length === 1) return code.slice(3).toLowerCase();
  if (code === 'Tab') return 'tab';
  if (/^Digit[1-9]$/.test(code)) return code.slice(5);
  return key.toLowerCase();
}

function tabIds() {
  return [...document.querySelectorAll('.tab-item')].map((el) => el.dataset.tabId);
}

function switchBy(app, step) {
  const ids = tabIds();
  if (ids.length < 2) return;
  const at = ids.indexOf(app.editorManager.activeTabId());
  app.editorManager.switchTab(ids[(at + step + ids.length) % ids.length]);
}

// Alt+1 … Alt+8 the tab at that place, Alt+9 the last one.
function switchToPlace(app, digit) {
  const ids = tabIds();
  const id = digit === 9 ? ids[ids.length - 1] : ids[digit - 1];
  if (id) app.editorManager.switchTab(id);
}

function newTab(app) {
  const tabId = app.editorManager.createNewTab();
  if (tabId) app.updateLastSavedSnapshot(tabId);
}

function closeActiveTab(app) {
  const tabId = app.editorManager.activeTabId();
  if (tabId) app.editorManager.closeTab(tabId);
}

// [ctrl, shift, alt, key, action]. Ctrl stands for Meta too. An action that
// answers false leaves the key to others.
const BINDINGS = [
  [true, false, false, 's', (app) => app.editorManager.saveCurrentTab()],
  [true, true, false, 's', (app) => app.editorManager.saveCurrentTabAs()],
  [true, false, false, 'o', (app) => app.editorManager.openFile()],
  [true, false, false, 'n', newTab],
  [true, false, false, 't', newTab],
  [true, false, false, 'w', closeActiveTab],
  [true, false, false, 'tab', (app) => switchBy(app, 1)],
  [true, true, false, 'tab', (app) => switchBy(app, -1)],
  [true, false, false, 'pagedown', (app) => switchBy(app, 1)],
  [true, false, false, 'pageup', (app) => switchBy(app, -1)],
  ...[1, 2, 3, 4, 5, 6, 7, 8, 9].map((digit) => [false, false, true, String(digit), (app) => switchToPlace(app, digit)]),
  [true, false, false, 'z', (app) => app.editorManager.undo(false)],
  [true, true, false, 'z', (app) => app.editorManager.undo(true)],
  [true, false, false, 'y', (app) => app.editorManager.undo(true)],
  [true, false, false, 'f', (app) => app.findBar.open()],
  [true, false, false, 'h', (app) => app.findBar.open({ replace: true })],
  [false, false, false, 'f3', (app) => app.findBar.next()],
  [false, true, false, 'f3', (app) => app.findBar.previous()],
  [false, false, false, 'escape', (app) => {
    if (!app.findBar.isOpen) return false;
    app.findBar.close({ toMatch: false });
    return true;
  }],
];

export function installShortcuts(app) {
  const table = new Map(BINDINGS.map(([ctrl, shift, alt, key, action]) => [`${ctrl}|${shift}|${alt}|${key}`, action]));
  document.addEventListener('keydown', (event) => {
    // A key an input method is composing with is the IME's; one a field
    // has already acted on is that field's.
    if (event.isComposing || event.keyCode === 229 || event.defaultPrevented) return;
    const action = table.get(`${event.ctrlKey || event.metaKey}|${event.shiftKey}|${event.altKey}|${keyOf(event)}`);
    if (!action || action(app) === false) return;
    event.preventDefault();
  });
}
