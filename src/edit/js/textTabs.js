// What a tab tied to a text file shows of it: a text file keeps no
// formatting, so the formatting controls say so; its title is its file's
// name, changed only by saving under another; and its encoding can be seen
// and chosen again when the file was read in the wrong one.
import { ENCODING } from './protocol.js';
import { createElement, queryAll } from './pageDocument.js';

export const NO_FORMATTING = 'テキストファイルには書式を保存できません';
const RENAME_BY_SAVE_AS = 'テキストファイルの名前は「名前を付けて保存」(Ctrl+Shift+S) で変えられます';
const PICKER_LABEL = '文字コード';
const PICKER_TIP = '文字コード（選ぶとその文字コードでファイルを開き直します）';

// The encodings offered, with the words the user knows them by.
export const ENCODING_CHOICES = [
  [ENCODING.utf8, 'UTF-8'],
  [ENCODING.shiftJis, 'Shift_JIS'],
  [ENCODING.eucJp, 'EUC-JP'],
  [ENCODING.iso2022Jp, 'JIS (ISO-2022-JP)'],
  [ENCODING.utf16le, 'UTF-16 LE'],
  [ENCODING.utf16be, 'UTF-16 BE'],
  [ENCODING.windows1252, '西欧 (Windows-1252)'],
];

// The toolbar controls that put formatting or pictures into a body.
const FORMATTING_CONTROLS = '.toolbar-btn[data-command], .toolbar-btn.remove-style-btn, #insertImageBtn';

export function encodingOf(file) {
  return file?.encoding || ENCODING.utf8;
}

// The toolbar as the active tab allows it. The buttons stay focusable and
// keep their tooltip, which says why they do nothing here.
export function showFormattingAllowed(allowed) {
  for (const button of queryAll(FORMATTING_CONTROLS)) {
    if (button.dataset.title === undefined) button.dataset.title = button.title;
    button.setAttribute('aria-disabled', String(!allowed));
    button.classList.toggle('unavailable', !allowed);
    button.title = allowed ? button.dataset.title : `${button.dataset.title}: ${NO_FORMATTING}`;
  }
}

// A text file's title is its name: read-only, with how to change it.
export function showTitleOf(field, file) {
  const isText = file?.kind === 'text';
  field.readOnly = isText;
  if (isText) field.title = `${file.path.slice(file.path.lastIndexOf('/') + 1)}\n${RENAME_BY_SAVE_AS}`;
  else field.removeAttribute('title');
}

// The encoding picker beside the counter: present in a text tab only. It
// shows the file's encoding; choosing another asks `onChoose(encoding)` to
// open the file again in it. Until the file has been read again (or if it
// is not), it shows the encoding the tab still holds.
export function showEncodingPicker(footer, file, onChoose) {
  let picker = footer.querySelector('.encoding-select');
  if (file?.kind !== 'text') {
    picker?.remove();
    return;
  }
  if (!picker) {
    picker = createElement('select');
    picker.className = 'encoding-select';
    picker.setAttribute('aria-label', PICKER_LABEL);
    picker.title = PICKER_TIP;
    for (const [value, words] of ENCODING_CHOICES) {
      const option = createElement('option');
      option.value = value;
      option.textContent = words;
      picker.append(option);
    }
    picker.addEventListener('change', () => {
      const chosen = picker.value;
      picker.value = picker.dataset.current;
      onChoose(chosen);
    });
    footer.prepend(picker);
  }
  picker.value = encodingOf(file);
  picker.dataset.current = picker.value;
}
