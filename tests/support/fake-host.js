// A stand-in for the desktop host's bridge, injected before the page's
// scripts, and a page opener that can install it.
//
// The fake answers commands from a plain, serialisable table so that a test
// states the host's behaviour up front:
//   commands: { name: answer | [answer, ...] }   (a list is consumed in order,
//             its last answer repeating) where answer is { value } resolving,
//             { error } rejecting with that message, { pending: true } never
//             settling, or { deferred: true } settled later by the test with
//             settleDeferred(name, answer);
//   files:    { path: text } for read_file_content and save_file_overwrite
//             when no explicit answer is given for them;
//   cliArgs:  the answer of get_cli_args when not in commands (default null);
//   failListen: event names whose subscription rejects;
//   oldDrafts: drafts an ended instance left behind, as recover_drafts
//             {action: "take"} answers them, until {action: "remove"};
//   damagedDrafts: the damaged list of that answer.
//   closedTabs: the bin of closed tabs at start, newest first, as
//             closed_tabs {action: "read"} answers each (its `file` the
//             state of its file now); bin_tab puts new ones in front, with
//             `file` from fileStates[path] ("unchanged" unless given).
// store_draft and discard_draft keep this instance's drafts by tab.
//   questionAnswer: the label ask_question answers with, or a list of them
//             taken in order (see below).
// In the page, window.__fakeHost exposes calls, alerts, confirms, questions, listeners,
// files, drafts, oldDrafts, closedTabs, emit(name, payload), setAnswer(name, answer) and
// settleDeferred(name, answer).

import { openPageIn } from '../../support/browser.js';

function installFakeHost(config) {
  const calls = [];
  const alerts = [];
  const confirms = [];
  const questions = [];
  const listeners = [];
  const files = { ...(config.files ?? {}) };
  const drafts = {};
  const oldDrafts = [...(config.oldDrafts ?? [])];
  const closedTabs = [...(config.closedTabs ?? [])];
  const answers = { ...(config.commands ?? {}) };
  const deferred = [];

  // Refusals arrive as the real bridge throws them: an Error with the
  // host's code, details and message. A plain string is a refusal coded
  // "failed", unless it opens with a code the host uses ("too-large: SIZE
  // PATH", "changed-on-disk: …").
  const refusal = (error) => {
    let { code = 'failed', message = '', details = null } = typeof error === 'string' ? {} : error;
    if (typeof error === 'string') {
      message = error;
      const tooLarge = /^too-large: (\d+) (.+)$/s.exec(error);
      if (tooLarge) [code, details] = ['too-large', { size: Number(tooLarge[1]), path: tooLarge[2] }];
      if (error.startsWith('changed-on-disk:')) code = 'changed-on-disk';
    }
    const thrown = new Error(message);
    Object.assign(thrown, { code, details, toString: () => message });
    return thrown;
  };
  const settle = (answer, name) => {
    if (answer.pending) return new Promise(() => {});
    if (answer.deferred) return new Promise((resolve) => deferred.push({ name, resolve }));
    if ('error' in answer) return Promise.reject(refusal(answer.error));
    return Promise.resolve(answer.value);
  };
  // What the host answers for a file it opened: the text of a .txt file,
  // the value of any other file's JSON.
  const opened = (path, text) => {
    const identity = config.identities?.[path] ?? null;
    const fileName = path.slice(path.lastIndexOf('/') + 1);
    if (/\.txt$/i.test(fileName)) return { success: true, path, fileName, baseName: fileName, txtContent: text, identity };
    try {
      return { success: true, path, data: JSON.parse(text), identity };
    } catch (error) {
      throw { code: 'not-json', message: error.message, details: text === '' ? { empty: true } : null };
    }
  };
  const nextAnswer = (name) => {
    const table = answers[name];
    if (!Array.isArray(table)) return table;
    return table.length > 1 ? table.shift() : table[0];
  };
  const builtIn = {
    get_cli_args: () => ({ value: config.cliArgs ?? null }),
    read_file_content: ({ path }) =>
      path in files ? { value: files[path] } : { error: 'No such file or directory (os error 2)' },
    save_file_overwrite: ({ path, data }) => {
      files[path] = data;
      return { value: { success: true } };
    },
    show_save_dialog: () => ({ value: { success: false } }),
    show_open_dialog: () => ({ value: { success: false } }),
    // Read as read_file_content reads (its answers given, or the files),
    // then answered as the open dialog answers.
    open_file: async ({ path, force }) => {
      const read = nextAnswer('read_file_content') ?? builtIn.read_file_content({ path, force });
      const text = await settle(read, 'read_file_content');
      try {
        return { value: opened(path, text) };
      } catch (error) {
        return { error };
      }
    },
    store_draft: (args) => {
      drafts[args.tab] = { ...args };
      return { value: { success: true } };
    },
    discard_draft: ({ tab }) => {
      delete drafts[tab];
      return { value: { success: true } };
    },
    // A native question: its text goes with the confirms. It is answered
    // with the answer named by config.questionAnswer, else as a confirm
    // (confirmAnswer, true unless set): yes takes the first answer that
    // does not keep the work, no keeps it.
    ask_question: ({ text, detail, answers: labels, keep }) => {
      // Tests name a button by its words, without its mnemonic.
      const answers = labels.map((label) => label.replace(/\(_.\)$/, ''));
      confirms.push(String(text));
      questions.push({ text, detail: detail ?? null, answers, keep });
      const label = Array.isArray(config.questionAnswer) ? config.questionAnswer.shift() : config.questionAnswer;
      const named = answers.indexOf(label);
      if (named >= 0) return { value: { answer: named } };
      const yes = config.confirmAnswer ?? true;
      return { value: { answer: yes ? answers.findIndex((_, i) => i !== keep) : keep } };
    },
    bin_tab: (args) => {
      const id = `closed-${closedTabs.length + 1}-${Math.random().toString(36).slice(2, 8)}`;
      const file = args.path ? config.fileStates?.[args.path] ?? 'unchanged' : 'none';
      closedTabs.unshift({ caret: null, ...args, id, time: new Date().toISOString(), file });
      return { value: { id, success: true } };
    },
    closed_tabs: ({ action, id }) => {
      const at = closedTabs.findIndex((entry) => entry.id === id);
      if (action === 'list') {
        return { value: { tabs: closedTabs.map(({ id: key, title, time, path, kind, unsaved }) => ({ id: key, title, time, path: path ?? null, kind, unsaved })) } };
      }
      if (at < 0) return { error: { code: 'not-found', message: 'no such closed tab' } };
      if (action === 'read') return { value: { tab: { ...closedTabs[at] } } };
      closedTabs.splice(at, 1);
      return { value: { success: true } };
    },
    recover_drafts: ({ action }) =>
      action === 'take'
        ? { value: { damaged: config.damagedDrafts ?? [], drafts: oldDrafts.map((draft) => ({ ...draft })) } }
        : { value: { removed: oldDrafts.splice(0).length, success: true } },
  };

  window.__HOST__ = {
    core: {
      async invoke(name, args = {}) {
        calls.push({ name, args });
        const answer = nextAnswer(name) ?? (await builtIn[name]?.(args)) ?? { error: `Command ${name} not found` };
        return settle(answer, name);
      },
    },
    event: {
      listen(name, handler) {
        if ((config.failListen ?? []).includes(name)) return Promise.reject(`listen ${name} refused`);
        const entry = { name, handler };
        listeners.push(entry);
        return Promise.resolve(() => listeners.splice(listeners.indexOf(entry), 1));
      },
    },
    dialog: {
      message: () => Promise.resolve(),
      ask: () => Promise.resolve(true),
      confirm: () => Promise.resolve(true),
      open: () => Promise.resolve(null),
      save: () => Promise.resolve(null),
    },
  };
  // The desktop host's boxes: alert returns at once, confirm answers by promise.
  window.alert = (text) => {
    alerts.push(String(text));
  };
  window.confirm = (text) => {
    confirms.push(String(text));
    return Promise.resolve(config.confirmAnswer ?? true);
  };
  window.__fakeHost = {
    calls,
    alerts,
    confirms,
    questions,
    listeners,
    files,
    drafts,
    oldDrafts,
    closedTabs,
    emit(name, payload) {
      return Promise.all(listeners.filter((l) => l.name === name).map((l) => l.handler({ event: name, payload })));
    },
    setAnswer(name, answer) {
      answers[name] = answer;
    },
    settleDeferred(name, answer) {
      const index = deferred.findIndex((d) => d.name === name);
      const [{ resolve }] = deferred.splice(index, 1);
      resolve(settle(answer, name));
    },
  };
}

// Opens the editor page in a fresh context. `host` (a config as above)
// installs the fake bridge; `initScript` (a function) runs before the page's
// own scripts too; `storage` preloads page storage with these key/values.
export async function openEditor(browser, origin, { host, initScript, storage, beforeLoad, waitUntil } = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  if (storage) {
    await context.addInitScript((entries) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
  }
  if (host) await context.addInitScript(installFakeHost, host);
  if (initScript) await context.addInitScript(initScript);
  const opened = await openPageIn(context, origin, { beforeLoad, waitUntil });
  await opened.page.waitForFunction(() => window.app && document.querySelector('.tab-item'));
  return opened;
}
