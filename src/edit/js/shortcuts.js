// The keyboard of a desktop notepad, in one table. Every binding acts
// wherever the caret is (title, body, find bar) and the key never reaches
// the web view's own handling. Undo and redo are the tab's own (see
// engineQuirks.js).
import { isImeKey, keyOf } from './engineQuirks.js';
import { onDocument } from './pageDocument.js';

// [ctrl, shift, alt, key, action, ...arguments]. Ctrl stands for Meta too.
// An action that answers false leaves the key to others.
const BINDINGS = [
  [true, false, false, 's', 'save'],
  [true, true, false, 's', 'saveAs'],
  [true, false, false, 'o', 'open'],
  [true, false, false, 'n', 'newTab'],
  [true, false, false, 't', 'newTab'],
  [true, false, false, 'w', 'closeTab'],
  [true, true, false, 't', 'reopenClosedTab'],
  [true, true, false, 'l', 'showClosedTabs'],
  [true, false, false, 'tab', 'switchBy', 1],
  [true, true, false, 'tab', 'switchBy', -1],
  [true, false, false, 'pagedown', 'switchBy', 1],
  [true, false, false, 'pageup', 'switchBy', -1],
  // Alt+1 … Alt+8 the tab at that place, Alt+9 the last one.
  ...[1, 2, 3, 4, 5, 6, 7, 8].map((digit) => [false, false, true, String(digit), 'switchToPlace', digit - 1]),
  [false, false, true, '9', 'switchToPlace', -1],
  [true, false, false, 'z', 'undo', false],
  [true, true, false, 'z', 'undo', true],
  [true, false, false, 'y', 'undo', true],
  [true, false, false, 'f', 'find', false],
  [true, false, false, 'h', 'find', true],
  [false, false, false, 'f3', 'findNext'],
  [false, true, false, 'f3', 'findPrevious'],
  [false, false, false, 'escape', 'closeFind'],
  // Tab types a tab in a note: F6 is the way between the note and the tab bar.
  [false, false, false, 'f6', 'switchPane'],
  [false, true, false, 'f6', 'switchPane'],
  // Zoom of the note area: = and + with or without Shift, as keyboards
  // place them (Shift+= on US keys, Shift+; and Shift+- on Japanese ones).
  ...['=', '+'].flatMap((key) => [[true, false, false, key, 'zoom', 1], [true, true, false, key, 'zoom', 1]]),
  [true, false, false, '-', 'zoom', -1],
  [true, false, false, '0', 'zoom', 0],
];

// `actions` answers each action's name (the controller wires them).
export function installShortcuts(actions) {
  const table = new Map(BINDINGS.map(([ctrl, shift, alt, key, name, ...args]) => [`${ctrl}|${shift}|${alt}|${key}`, [name, args]]));
  onDocument('keydown', (event) => {
    // A key an input method is composing with is the IME's; one a field
    // has already acted on is that field's.
    if (isImeKey(event) || event.defaultPrevented) return;
    const binding = table.get(`${event.ctrlKey || event.metaKey}|${event.shiftKey}|${event.altKey}|${keyOf(event)}`);
    if (!binding) return;
    const [name, args] = binding;
    if (actions[name](...args) === false) return;
    event.preventDefault();
  });
}
