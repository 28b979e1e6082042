// The page's questions are native boxes whose default keeps the work: Enter,
// Escape and the box's close button all give the keeping answer; another
// answer takes a click or its access key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeLikeAUser, findDialog, windowGone, xdotool } from '../../support/xdotool.js';
import { INVOKE, useScreenAndFolder, withProgram } from './session.js';

let x;
useScreenAndFolder('larkspen-questions-', (display) => {
  x = display;
});

// Asks without waiting; the answer lands in window.__answer.
const ASK = `${INVOKE}
  window.__answer = undefined;
  __invoke('ask_question', args[0]).then((answer) => (window.__answer = answer));`;

const DISCARD_OR_KEEP = { text: 'このメモを閉じますか？', detail: '保存されていない変更は失われます。', answers: ['破棄(_D)', 'キャンセル(_C)'], keep: 1 };
const RECOVERY = { text: '前回のメモを復元しますか？', answers: ['復元(_R)', '後で(_L)', '破棄(_D)'], keep: 1 };

// The box's buttons share its bottom row, each as wide as the others.
const BUTTON_ROW_FROM_BOTTOM = 15;
const buttonPoint = (box, index, count) => [Math.round((box.width * (index + 0.5)) / count), box.height - BUTTON_ROW_FROM_BOTTOM];

const cases = [
  { name: 'Enter', question: DISCARD_OR_KEEP, answer: 1, act: () => xdotool(x.display, 'key', 'Return') },
  { name: 'Escape', question: DISCARD_OR_KEEP, answer: 1, act: () => xdotool(x.display, 'key', 'Escape') },
  { name: 'the close button', question: DISCARD_OR_KEEP, answer: 1, act: (box) => closeLikeAUser(x.display, box.id) },
  { name: 'Enter, three answers', question: RECOVERY, answer: 1, act: () => xdotool(x.display, 'key', 'Return') },
  {
    name: 'a click on the other button',
    question: DISCARD_OR_KEEP,
    answer: 0,
    act: async (box) => {
      const [left, top] = buttonPoint(box, 0, 2);
      await xdotool(x.display, 'mousemove', '--window', box.id, '--sync', String(left), String(top));
      await xdotool(x.display, 'click', '1');
    },
  },
  { name: 'an access key', question: RECOVERY, answer: 2, act: () => xdotool(x.display, 'key', 'alt+d') },
];

test('a question answers its keeping answer to Enter, Escape and the close button, and another to a click or access key', async () => {
  await withProgram(x.display, [], async (app) => {
    for (const c of cases) {
      await app.run(ASK, c.question);
      const box = await findDialog(x.display, app.mainWindow);
      await xdotool(x.display, 'windowactivate', '--sync', box.id);
      await c.act(box);
      await windowGone(x.display, box.id).catch((error) => assert.fail(`${c.name}: ${error.message}`));
      const answer = await app.session.until('window.__answer', `the answer after ${c.name}`);
      assert.deepEqual(answer, ['ok', { answer: c.answer }], c.name);
    }
  });
});

test('a question the host cannot ask is refused as invalid-args', async () => {
  await withProgram(x.display, [], async (app) => {
    const refused = await app.run(`${INVOKE} return __invoke('ask_question', args[0]);`, { text: '?', answers: ['はい(_Y)'], keep: 0 });
    assert.equal(refused[0], 'err');
    assert.equal(refused[2], 'invalid-args');
  });
});
