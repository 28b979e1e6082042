// Questions that could cost the user work. In the desktop host they are
// native boxes whose default, Escape and close button give the answer that
// keeps the work; a web confirm defaults to OK, so Enter would discard.
import { COMMAND } from './protocol.js';
import { errorText } from './utils.js';

// Button words carry a mnemonic (Alt and the letter), as GTK's own do.
export const CANCEL = 'キャンセル(_C)';

export class Questions {
  constructor(host) {
    this._host = host;
  }

  // Asks with these answers; resolves the index of the one chosen, or
  // `keep` when the box could not be shown.
  async ask({ text, detail, answers, keep }) {
    if (!this._host) return this._askInPage(text, answers, keep);
    try {
      const { answer } = await this._host.core.invoke(COMMAND.askQuestion, { text, detail, answers, keep });
      return Number.isInteger(answer) && answer >= 0 && answer < answers.length ? answer : keep;
    } catch (error) {
      console.warn('質問を表示できません', errorText(error));
      return keep;
    }
  }

  // Whether the user goes ahead with `action` (the button's words).
  async confirm(text, action) {
    return (await this.ask({ text, answers: [CANCEL, action], keep: 0 })) === 1;
  }

  // A browser has only confirm: OK takes the first answer that does not keep.
  async _askInPage(text, answers, keep) {
    if (!(await window.confirm(text))) return keep;
    return answers.findIndex((_, index) => index !== keep);
  }
}
