// The soak's steps, as a table: each has a name, a weight (how often it is
// drawn), when it applies, and an action that does what a person does and
// answers what it expects:
//   kind      'none' (no tab changes), 'active' (only the active tab may
//             change), 'tabs' (tabs may come and go: `closed` lists the ids
//             that may go, and every other tab must stay as it was)
//   expect    (before, after) => void, throwing what it did not find
// A step marked `undoable` leaves at least one undo step in the tab it
// changed.
// A new step is one more entry.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { existsSync, readFileSync } from 'node:fs';
import { repoRoot } from '../../../support/program.js';
import { dragBetweenWindows, findDialog, findWindow } from '../../../support/xdotool.js';
import { until } from '../../../support/timing.js';
import { cancelFileDialog, typeIntoFileDialog } from '../file-dialog.js';
import { BENIGN_PASTES, HOSTILE_PASTES } from './markup.js';
import { isBlankUntied, reopened, savedTo, stored } from './checks.js';

const active = (seen) => seen.tabs.find((t) => t.active);
const squeeze = (text) => text.replace(/\s+/g, '');
const spaced = (text) => text.replace(/\u00a0/g, ' ');

function expectThat(ok, message) {
  if (!ok) throw new Error(message);
}

const EDIT_KEYS = ['Return', 'BackSpace', 'Delete', 'Left', 'Right', 'Up', 'Down', 'Home', 'End',
  'ctrl+Home', 'ctrl+End', 'shift+Left', 'shift+Right', 'shift+Home', 'shift+End', 'ctrl+a', 'Tab', 'shift+Tab'];
const FORMAT_KEYS = ['ctrl+b', 'ctrl+i', 'ctrl+u'];
const TOOLBAR = ['[data-command="bold"]', '[data-command="italic"]', '[data-command="underline"]', '.remove-style-btn',
  '[data-value="H1"]', '[data-value="H3"]', '[data-command="insertUnorderedList"]', '[data-command="insertOrderedList"]',
  '[data-value="BLOCKQUOTE"]', '[data-command="justifyCenter"]', '[data-command="justifyRight"]', '[data-command="justifyLeft"]'];

// A few keys that select: nothing selected, a little, or all.
async function select(ctx) {
  const { int, chance } = ctx.random;
  if (chance(0.2)) return ctx.keys('ctrl+a');
  const keys = Array.from({ length: int(1, 6) }, () => 'shift+Left');
  return ctx.keys(...keys);
}

// The words of the soak's vocabulary that `text` holds.
const wordsIn = (ctx, text) => ctx.random.WORDS.filter((w) => text.toLowerCase().includes(w));

// What the page says when the bin holds nothing.
const BIN_EMPTY = '閉じたタブはありません';

const escapeRegExp = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Opens a file dialog with `keys`, pressed again if the first press was lost
// while the window manager settled the focus.
async function withDialog(ctx, keys) {
  for (let attempt = 1; ; attempt++) {
    await ctx.press(keys);
    try {
      return await findDialog(ctx.display, ctx.app.mainWindow, 6000);
    } catch (error) {
      if (attempt >= 2) throw new Error(`no dialog after ${keys}: ${error.message}`, { cause: error });
    }
  }
}

async function saveThroughDialog(ctx, keys, before) {
  const tab = active(before);
  await withDialog(ctx, keys);
  if (ctx.random.chance(0.15)) {
    await cancelFileDialog(ctx.display, ctx.app.mainWindow);
    return { kind: 'none' };
  }
  const path = ctx.newPath('.lkp');
  await typeIntoFileDialog(ctx.display, ctx.app.mainWindow, path);
  await ctx.app.session.until(`window.app.tabCache.get(${JSON.stringify(tab.id)})?.filePath === ${JSON.stringify(path)}
    && !window.app.hasUnsavedChanges(${JSON.stringify(tab.id)})`, `${path} saved`, 10000);
  savedTo(ctx, path);
  return {
    kind: 'active',
    pathMayChange: true,
    expect: (b, after) => expectThat(active(after).path === path, `the tab is tied to ${active(after).path}, not ${path}`),
  };
}

// A file the soak may open: a fixture, or one a tab saved.
const someFile = (ctx) => ctx.random.pick([...ctx.fixtures, ...[...ctx.files.keys()].filter((p) => p.endsWith('.lkp'))]);

function expectOpened(path, before) {
  return {
    kind: 'tabs',
    closed: before.tabs.filter((t) => !t.unsaved && !t.path && squeeze(t.text) === '' && t.title === '').map((t) => t.id),
    pathMayChange: true,
    expect: (b, after) => {
      expectThat(active(after).path === path, `the active tab is tied to ${active(after).path}, not ${path}`);
      expectThat(after.tabs.length <= before.tabs.length + 1, 'more than one tab for one file');
    },
  };
}

async function opening(ctx, before, path) {
  if (!before.tabs.some((t) => t.path === path)) reopened(ctx, path);
  await ctx.app.session.until(`document.querySelector('.tab-item.active')
    && window.app.tabCache.get(window.app.currentTabId)?.filePath === ${JSON.stringify(path)}`, `${path} open`, 10000);
  return expectOpened(path, before);
}

export const STEPS = [
  {
    name: 'type',
    weight: 20,
    undoable: true,
    async act(ctx) {
      await ctx.focusBody();
      const text = ` ${ctx.random.words(ctx.random.int(1, 3))}`;
      await ctx.type(text);
      return {
        kind: 'active',
        expect: (b, after) => expectThat(spaced(active(after).text).includes(text.trim()), `"${text}" not in the body: ${active(after).text.slice(-200)}`),
      };
    },
  },
  {
    name: 'edit keys',
    weight: 10,
    async act(ctx) {
      await ctx.focusBody();
      await ctx.keys(...Array.from({ length: ctx.random.int(1, 4) }, () => ctx.random.pick(EDIT_KEYS)));
      return { kind: 'active' };
    },
  },
  {
    name: 'format keys',
    weight: 6,
    async act(ctx, before) {
      await ctx.focusBody();
      await select(ctx);
      await ctx.keys(ctx.random.pick(FORMAT_KEYS));
      return { kind: 'active', expect: sameText(before) };
    },
  },
  {
    name: 'toolbar format',
    weight: 5,
    async act(ctx, before) {
      await ctx.focusBody();
      await select(ctx);
      const button = ctx.random.pick(TOOLBAR);
      await ctx.click(`.toolbar ${button}`);
      await ctx.app.session.until('document.activeElement?.classList.contains("content-editable")', 'the body focused after the button');
      return { kind: 'active', expect: sameText(before) };
    },
  },
  {
    name: 'undo and redo',
    weight: 6,
    // Only as many undos as the tab surely has: past its first state, the
    // redos would go on to states after the one the step began in.
    when: (ctx, before) => (ctx.undoDepth.get(active(before).id) ?? 0) > 0,
    async act(ctx, before) {
      await ctx.focusBody();
      const times = ctx.random.int(1, Math.min(3, ctx.undoDepth.get(active(before).id)));
      await ctx.keys(...Array(times).fill('ctrl+z'));
      await ctx.keys(...Array(times).fill(ctx.random.pick(['ctrl+y', 'ctrl+shift+z'])));
      return { kind: 'active', expect: sameText(before) };
    },
  },
  {
    name: 'undo',
    weight: 4,
    async act(ctx, before) {
      await ctx.focusBody();
      const times = ctx.random.int(1, 4);
      await ctx.keys(...Array(times).fill('ctrl+z'));
      const { id } = active(before);
      ctx.undoDepth.set(id, Math.max(0, (ctx.undoDepth.get(id) ?? 0) - times));
      return { kind: 'active' };
    },
  },
  {
    name: 'paste',
    weight: 6,
    undoable: true,
    async act(ctx, before) {
      await ctx.focusBody();
      const mark = `pasted${ctx.random.int(100, 999)}`;
      const hostile = ctx.random.chance(0.5);
      const html = ctx.random.pick(hostile ? HOSTILE_PASTES : BENIGN_PASTES)(mark);
      // A text file's tab takes text: the clipboard holds one flavour at a
      // time here, where a web page's copy would hold both.
      const asText = active(before).titleReadOnly;
      await ctx.setClipboard(asText ? `${mark} ${html}` : html, asText ? 'text/plain' : 'text/html');
      await ctx.keys('ctrl+v');
      await ctx.app.session.until(`document.querySelector('.tab-content.active .content-editable')?.textContent.includes(${JSON.stringify(mark)})`,
        `the pasted "${mark}"${hostile ? ' (hostile)' : ''}`, 5000);
      return { kind: 'active' };
    },
  },
  {
    name: 'drop a file',
    weight: 2,
    async act(ctx, before) {
      const path = someFile(ctx);
      const source = spawn(join(repoRoot, 'build/tests/larkspen_drag_source'), [path], {
        env: { ...process.env, DISPLAY: ctx.display }, stdio: 'ignore',
      });
      try {
        const sourceWindow = await findWindow(ctx.display, 'drag-source');
        await dragBetweenWindows(ctx.display, sourceWindow, ctx.app.mainWindow);
        return await opening(ctx, before, path);
      } finally {
        source.kill();
        await until(() => source.exitCode !== null || source.signalCode !== null, { what: 'the drag source to end' });
      }
    },
  },
  {
    name: 'new tab',
    weight: 4,
    async act(ctx, before) {
      await ctx.keys(ctx.random.pick(['ctrl+n', 'ctrl+t']));
      return {
        kind: 'tabs',
        closed: [],
        expect: (b, after) => {
          expectThat(after.tabs.length === before.tabs.length + 1, `${after.tabs.length} tabs after a new one, from ${before.tabs.length}`);
          const made = active(after);
          expectThat(!before.tabs.some((t) => t.id === made.id) && made.text === '' && made.title === '', 'the new tab is not a new blank active tab');
        },
      };
    },
  },
  {
    name: 'switch tab',
    weight: 6,
    async act(ctx, before) {
      const ids = before.tabs.map((t) => t.id);
      const at = ids.indexOf(active(before).id);
      const { pick, int } = ctx.random;
      const [key, expected] = pick([
        () => ['ctrl+Tab', ids.length > 1 ? ids[(at + 1) % ids.length] : ids[at]],
        () => ['ctrl+shift+Tab', ids.length > 1 ? ids[(at - 1 + ids.length) % ids.length] : ids[at]],
        () => ['ctrl+Next', ids.length > 1 ? ids[(at + 1) % ids.length] : ids[at]],
        () => ['ctrl+Prior', ids.length > 1 ? ids[(at - 1 + ids.length) % ids.length] : ids[at]],
        () => {
          const place = int(1, 9);
          return [`alt+${place}`, place === 9 ? ids[ids.length - 1] : ids[place - 1] ?? ids[at]];
        },
      ])();
      await ctx.keys(key);
      await ctx.app.session.until(`window.app.currentTabId === ${JSON.stringify(expected)}`, `${key} to reach tab ${expected}`, 5000);
      return { kind: 'none' };
    },
  },
  {
    name: 'close tab',
    weight: 4,
    async act(ctx, before) {
      const tab = active(before);
      const last = before.tabs.length === 1;
      const asks = tab.unsaved && !tab.path;
      const discard = asks && ctx.random.chance(0.5);
      const flushes = tab.unsaved && tab.path;
      await ctx.press('ctrl+w');
      if (asks) await ctx.answer(discard ? 'alt+w' : 'Escape'); // 保存せずに閉じる(W), or キャンセル
      const goes = !asks || discard;
      if (goes && !last) await ctx.app.session.until(`!document.getElementById('contentEditable-${tab.id}')`, `tab ${tab.id} to close`, 10000);
      if (goes) {
        ctx.undoDepth.delete(tab.id);
        keepInBin(ctx, tab);
      }
      if (goes && last) await ctx.app.session.until(`window.app.tabCache.get(${JSON.stringify(tab.id)})?.filePath == null
        && document.getElementById('contentEditable-${tab.id}').textContent === ''`, 'the last tab emptied', 10000);
      if (flushes) {
        // Its pending change was written before it went.
        const record = JSON.parse(readFileSync(tab.path, 'utf8'));
        expectThat(record.content === stored(tab.body) && record.title === tab.title,
          `${tab.path} does not hold what its closed tab showed:\n  file ${JSON.stringify([record.title, record.content])}\n  tab  ${JSON.stringify([tab.title, tab.body])}`);
        ctx.files.get(tab.path).last = readFileSync(tab.path, 'utf8');
      }
      if (!goes) return { kind: 'none' };
      return {
        kind: 'tabs',
        closed: [tab.id],
        expect: (b, after) => {
          if (last) {
            const only = after.tabs[0];
            expectThat(after.tabs.length === 1 && only.text === '' && only.title === '' && !only.path, 'the last tab is not emptied');
          } else {
            expectThat(after.tabs.length === before.tabs.length - 1 && !after.tabs.some((t) => t.id === tab.id), `tab ${tab.id} did not go`);
          }
        },
        // The last tab stays, emptied: its id remains.
        emptied: last ? tab.id : null,
      };
    },
  },
  {
    name: 'bring back a closed tab',
    weight: 2,
    async act(ctx, before) {
      const newestFirst = [...ctx.binned].reverse();
      const way = ctx.random.pick(['ctrl+shift+t', 'list by keys', 'list by mouse']);
      if (way === 'ctrl+shift+t') {
        await ctx.keys('ctrl+shift+t');
        return broughtBack(ctx, before, newestFirst[0]);
      }
      await ctx.keys('ctrl+shift+l');
      await ctx.app.session.until("document.activeElement?.closest('#closedTabsMenu')", 'the list of closed tabs focused', 5000);
      const listed = await ctx.app.session.execute("return document.querySelectorAll('#closedTabsMenu [data-closed-id]').length;");
      expectThat(listed === newestFirst.length, `the bin lists ${listed} tabs, ${newestFirst.length} were closed`);
      if (!listed || ctx.random.chance(0.15)) {
        await ctx.keys('Escape');
        await ctx.app.session.until("!document.getElementById('closedTabsMenu')", 'the list closed');
        return { kind: 'none' };
      }
      const at = ctx.random.int(0, listed - 1);
      if (way === 'list by mouse') {
        await ctx.click(`#closedTabsMenu [data-closed-id]:nth-of-type(${at + 1})`);
      } else {
        await ctx.keys(...Array(at).fill('Down'), 'Return');
      }
      return broughtBack(ctx, before, newestFirst[at]);
    },
  },
  {
    name: 'save',
    weight: 5,
    async act(ctx, before) {
      const tab = active(before);
      if (!tab.path) return saveThroughDialog(ctx, 'ctrl+s', before);
      await ctx.press('ctrl+s');
      await ctx.app.session.until(`!window.app.hasUnsavedChanges(${JSON.stringify(tab.id)})`, `tab ${tab.id} saved`, 10000);
      return { kind: 'active' };
    },
  },
  {
    name: 'save as',
    weight: 3,
    act: (ctx, before) => saveThroughDialog(ctx, 'ctrl+shift+s', before),
  },
  {
    name: 'open',
    weight: 3,
    async act(ctx, before) {
      await withDialog(ctx, 'ctrl+o');
      if (ctx.random.chance(0.15)) {
        await cancelFileDialog(ctx.display, ctx.app.mainWindow);
        return { kind: 'none' };
      }
      const path = someFile(ctx);
      await typeIntoFileDialog(ctx.display, ctx.app.mainWindow, path, { open: true });
      return opening(ctx, before, path);
    },
  },
  {
    name: 'find',
    weight: 3,
    async act(ctx, before) {
      const [query = 'absent'] = wordsIn(ctx, active(before).text);
      await ctx.keys('ctrl+f');
      await ctx.app.session.until("document.activeElement?.id === 'findInput'", 'the find field focused');
      await ctx.keys('ctrl+a');
      await ctx.type(query);
      await ctx.keys(...Array(ctx.random.int(0, 3)).fill(ctx.random.pick(['Return', 'F3', 'shift+F3'])));
      await ctx.keys('Escape');
      await ctx.app.session.until("document.getElementById('findBar').hidden", 'the find bar closed');
      return { kind: 'none' };
    },
  },
  {
    name: 'replace all',
    weight: 3,
    // A match never runs from one line into the next: the words are looked
    // for line by line.
    when: (ctx, before) => wordsIn(ctx, active(before).lines).length > 0 && !active(before).titleReadOnly,
    async act(ctx, before) {
      const tab = active(before);
      const query = ctx.random.pick(wordsIn(ctx, tab.lines));
      const replacement = ctx.random.pick(ctx.random.WORDS.filter((w) => !w.includes(query) && !query.includes(w)));
      await ctx.keys('ctrl+h');
      // With a search already there, the bar opens on the replacement.
      await ctx.app.session.until("['findInput', 'replaceInput'].includes(document.activeElement?.id) && !document.querySelector('.replace-row').hidden", 'the replace bar');
      await ctx.click('#findInput');
      await ctx.app.session.until("document.activeElement?.id === 'findInput'", 'the find field focused');
      await ctx.keys('ctrl+a');
      await ctx.type(query);
      await ctx.click('#replaceInput');
      await ctx.app.session.until("document.activeElement?.id === 'replaceInput'", 'the replacement field focused');
      await ctx.keys('ctrl+a');
      await ctx.type(replacement);
      await ctx.click('#replaceAllBtn');
      await ctx.app.session.until("document.getElementById('findCount')?.textContent.includes('置換しました')", 'the replace-all done', 5000);
      await ctx.keys('Escape');
      await ctx.app.session.until("document.getElementById('findBar').hidden", 'the find bar closed');
      const pattern = new RegExp(escapeRegExp(query), 'gi');
      return {
        kind: 'active',
        expect: (b, after) => {
          const now = active(after);
          expectThat(spaced(now.lines) === spaced(tab.lines).replace(pattern, replacement),
            `replacing "${query}" with "${replacement}":\n  before ${JSON.stringify(tab.lines.slice(0, 300))}\n  after  ${JSON.stringify(now.lines.slice(0, 300))}`);
        },
      };
    },
  },
  {
    name: 'type a title',
    weight: 3,
    async act(ctx, before) {
      const tab = active(before);
      await ctx.click(`#titleInput-${tab.id}`);
      await ctx.app.session.until(`document.activeElement?.id === 'titleInput-${tab.id}'`, 'the title field focused');
      const text = ` ${ctx.random.pick(ctx.random.WORDS)}`;
      await ctx.keys('End');
      await ctx.type(text);
      return {
        kind: 'active',
        expect: (b, after) => {
          const title = active(after).title;
          if (tab.titleReadOnly) expectThat(title === tab.title, `a read-only title changed to "${title}"`);
          else expectThat(title.endsWith(text), `the title "${title}" does not end with "${text}"`);
        },
      };
    },
  },
  {
    name: 'zoom',
    weight: 2,
    async act(ctx) {
      const keys = Array.from({ length: ctx.random.int(1, 3) }, () => ctx.random.pick(['ctrl+equal', 'ctrl+minus', 'ctrl+0']));
      const level = () => ctx.app.session.execute("return Number(getComputedStyle(document.querySelector('.editor')).zoom);");
      await ctx.keys(...keys);
      const zoomed = await level();
      // Back to 100 %: the soak clicks where the engine says an element is,
      // and WebKit reports boxes inside a zoomed element at their unzoomed size.
      await ctx.keys('ctrl+0');
      const back = await level();
      return {
        kind: 'none',
        expect: () => expectThat(zoomed >= 0.5 && zoomed <= 3 && back === 1, `the note area zoomed to ${zoomed}, then ${back}`),
      };
    },
  },
  {
    name: 'export a pdf',
    weight: 1,
    async act(ctx) {
      await withDialog(ctx, 'ctrl+shift+e');
      if (ctx.random.chance(0.15)) {
        await cancelFileDialog(ctx.display, ctx.app.mainWindow);
        return { kind: 'none' };
      }
      const path = ctx.newPath('.pdf');
      await typeIntoFileDialog(ctx.display, ctx.app.mainWindow, path);
      // The finished file replaces the name in one rename: once there, it is whole.
      await until(() => existsSync(path), { what: `${path} written`, timeoutMs: 60000 });
      const head = readFileSync(path).subarray(0, 5).toString('latin1');
      return { kind: 'none', expect: () => expectThat(head === '%PDF-', `${path} is no PDF: ${JSON.stringify(head)}`) };
    },
  },
  {
    name: 'kill and restart',
    weight: 1,
    act: (ctx) => ctx.killAndRestart(),
  },
  {
    name: 'quit and start again',
    weight: 0.4,
    act: (ctx) => ctx.quitAndRestart(),
  },
  {
    name: 'kill while typing',
    weight: 0.5,
    async act(ctx) {
      await ctx.focusBody();
      await ctx.type(` ${ctx.random.words(ctx.random.int(1, 3))}`);
      return ctx.killAndRestart(await ctx.observe());
    },
  },
];

// The bin keeps the newest this many.
const BIN_HOLDS = 20;

// A closed tab goes to the bin, unless it held nothing at all.
function keepInBin(ctx, tab) {
  if (isBlankUntied(tab)) return;
  ctx.binned.push({ title: tab.title, body: stored(tab.body), text: tab.text, path: tab.path, textTab: tab.titleReadOnly });
  ctx.binned.splice(0, Math.max(0, ctx.binned.length - BIN_HOLDS));
}

// The entry comes back as it was closed, in a tab of its own, or as the tab
// that has its file open already; the bin holds it no more. With nothing
// binned, nothing changes.
async function broughtBack(ctx, before, entry) {
  if (!entry) {
    await ctx.app.session.until(`document.body.textContent.includes(${JSON.stringify(BIN_EMPTY)})`, 'the notice of an empty bin', 5000);
    return { kind: 'none' };
  }
  ctx.binned.splice(ctx.binned.indexOf(entry), 1);
  const switched = entry.path && before.tabs.some((t) => t.path === entry.path);
  await ctx.app.session.until(switched
    ? `window.app.tabCache.get(window.app.currentTabId)?.filePath === ${JSON.stringify(entry.path)} || document.querySelectorAll('.tab-item').length > ${before.tabs.length}`
    : `document.querySelectorAll('.tab-item').length > ${before.tabs.length}`, `"${entry.title}" back from the bin`, 10000);
  await ctx.app.session.until(`!document.getElementById('closedTabsMenu')`, 'the list closed');
  return {
    kind: 'tabs',
    closed: [],
    pathMayChange: true,
    expect: (b, after) => {
      const now = active(after);
      if (after.tabs.length === before.tabs.length) {
        expectThat(switched && now.path === entry.path, `"${entry.title}" did not come back: the active tab is ${now.id}`);
        return;
      }
      expectThat(after.tabs.length === before.tabs.length + 1 && !before.tabs.some((t) => t.id === now.id), 'not one new active tab');
      const same = entry.textTab && now.path ? squeeze(now.text) === squeeze(entry.text) : stored(now.body) === entry.body;
      expectThat(now.title === entry.title && same && (now.path === entry.path || now.path === null),
        `back from the bin:\n  tab    ${JSON.stringify([now.title, now.body.slice(0, 300), now.path])}\n  closed ${JSON.stringify([entry.title, entry.body.slice(0, 300), entry.path])}`);
    },
  };
}

function sameText(before) {
  const was = squeeze(active(before).text);
  return (b, after) => {
    const now = squeeze(active(after).text);
    expectThat(now === was, `the text changed:\n  before ${was.slice(0, 300)}\n  after  ${now.slice(0, 300)}`);
  };
}
