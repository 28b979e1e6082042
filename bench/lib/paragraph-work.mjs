// What the paragraphs section does inside a page, in Larkspen and in the
// floor (the minimal WebKitGTK window, one contenteditable): each body
// returns the milliseconds it measured. The two differ only where Larkspen
// has a road of its own (opening, the find bar, saving); elsewhere the same
// body runs against either editor.
import { SCROLL_FRAMES, SETTLE } from './common.mjs';

export const EDITOR = {
  larkspen: 'window.app.editorManager.getActiveEditor()',
  floor: "document.getElementById('editor')",
};

const FRAMES = 'const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';
const PAINTED = 'const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));';

// The box that scrolls the editor, whichever element that is.
const SCROLLER = `const scrollerOf = (element) => {
  for (let e = element; e; e = e.parentElement) {
    const overflow = getComputedStyle(e).overflowY;
    if ((overflow === 'auto' || overflow === 'scroll') && e.scrollHeight > e.clientHeight) return e;
  }
  return document.scrollingElement;
};`;

// Opened: the tab or window shows the note's paragraphs (a note of many
// may show only those near the screen). Read after the clock stops.
const CHECK_SHOWN = (editor) => `
  const shown = (${editor}).querySelector('p')?.textContent ?? '';
  if (!/^\\d+ /.test(shown)) throw new Error('the note opened with ' + JSON.stringify(shown.slice(0, 80)));`;

export const OPEN = {
  // The road of a file given at start-up or dropped, until painted.
  larkspen: `
    const [path, , expectedTitle] = args;
    ${FRAMES}
    const t0 = performance.now();
    await window.app.loadFileFromPath(path);
    await frames();
    const ms = performance.now() - t0;
    ${CHECK_SHOWN(EDITOR.larkspen)}
    const title = document.querySelector('.tab-content.active .title-input')?.value;
    if (title !== expectedTitle) throw new Error('the tab is titled ' + title);
    return ms;`,
  // The file's bytes through the custom scheme; a note's body, or a text's
  // lines as paragraphs, into the contenteditable; painted.
  floor: `
    const [url, asText] = args;
    ${FRAMES}
    const editor = ${EDITOR.floor};
    editor.innerHTML = '<p><br></p>';
    await frames();
    const escape = (line) => line.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    const t0 = performance.now();
    const text = await (await fetch(url)).text();
    if (asText) {
      const lines = text.split('\\n');
      if (lines.at(-1) === '') lines.pop();
      editor.innerHTML = lines.map((line) => '<p>' + (escape(line) || '<br>') + '</p>').join('');
    } else {
      editor.innerHTML = JSON.parse(text).content;
    }
    editor.focus();
    await frames();
    const ms = performance.now() - t0;
    ${CHECK_SHOWN(EDITOR.floor)}
    return ms;`,
};

export { SETTLE };

// Larkspen saves a note tied to its file a second after the last edit; the
// next measure waits for that save to be done.
export const SAVED = `
  const end = performance.now() + 300000;
  while (window.app.hasUnsavedChanges(window.app.currentTabId)) {
    if (performance.now() > end) throw new Error('the note was not saved by itself');
    await new Promise((r) => setTimeout(r, 50));
  }
  return true;`;

// The paragraph numbered 2 (in a shorter note, the first), near the top:
// the editor scrolled to the top, until that paragraph is there.
const NEAR_TOP = (editor) => `
  ${SCROLLER}
  const editor = ${editor};
  scrollerOf(editor).scrollTop = 0;
  const blocks = () => editor.querySelectorAll('p');
  const nearTop = () => Array.prototype.find.call(blocks(), (p) => p.textContent.startsWith('2 ')) ?? (blocks().length < 3 ? blocks()[0] : null);
  for (let i = 0; i < 600 && !nearTop(); i++) await new Promise((r) => requestAnimationFrame(r));
  const block = nearTop();
  if (!block) throw new Error('no paragraph 2 near the top');`;

// The caret at the end of that paragraph.
export const CARET_NEAR_TOP = (editor) => `
  ${NEAR_TOP(editor)}
  editor.focus();
  const range = document.createRange();
  range.selectNodeContents(block);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  return block.textContent.length;`;

export const TYPED_NEAR_TOP = (editor) => `
  const [count] = args;
  ${NEAR_TOP(editor)}
  return block.textContent.trimEnd().endsWith('x'.repeat(count));`;

export const SCROLL = (editor) => `
  ${SCROLLER}
  const top = scrollerOf(${editor});
  top.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(r));
  const frames = await (async () => { ${SCROLL_FRAMES('top')} })();
  top.scrollTop = 0;
  return frames;`;

// Larkspen: the query given to the find bar whole, until the bar shows
// the number of matches and that is painted.
const IN_FIND_BAR = `
  ${PAINTED}
  // The bar is made when it is first opened.
  const until = async (shown, what) => {
    const count = document.getElementById('findCount');
    const end = performance.now() + 600000;
    while (!shown(count.textContent)) {
      if (performance.now() > end) throw new Error(what + ' not shown: ' + count.textContent);
      await new Promise((r) => requestAnimationFrame(r));
    }
  };`;

export const FIND_ALL = {
  larkspen: `
    const [query, expected] = args;
    ${IN_FIND_BAR}
    const bar = window.app.findBar;
    bar.open();
    await painted();
    const input = document.getElementById('findInput');
    input.value = query;
    const t0 = performance.now();
    input.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: query }));
    await until((text) => text.includes('/ ' + expected + ' '), expected + ' matches');
    await painted();
    const ms = performance.now() - t0;
    bar.close({ toMatch: false });
    return ms;`,
  // Every text node walked, each occurrence counted, as the least any
  // search of the page must do.
  floor: `
    const [query, expected] = args;
    ${PAINTED}
    const t0 = performance.now();
    let found = 0;
    const walker = document.createTreeWalker(${EDITOR.floor}, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      for (let at = node.data.indexOf(query); at >= 0; at = node.data.indexOf(query, at + query.length)) found += 1;
    }
    await painted();
    if (found !== expected) throw new Error('found ' + found);
    return performance.now() - t0;`,
};

export const REPLACE_ALL = {
  larkspen: `
    const [query, replacement, expected] = args;
    ${IN_FIND_BAR}
    const bar = window.app.findBar;
    bar.open({ replace: true });
    const input = document.getElementById('findInput');
    input.value = query;
    input.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: query }));
    await until((text) => text.includes('/ ' + expected + ' '), expected + ' matches');
    document.getElementById('replaceInput').value = replacement;
    await painted();
    const t0 = performance.now();
    document.getElementById('replaceAllBtn').click();
    await until((text) => !text.includes('/') && text.includes(String(expected)), expected + ' replaced');
    await painted();
    const ms = performance.now() - t0;
    bar.close({ toMatch: false });
    return ms;`,
  floor: `
    const [query, replacement, expected] = args;
    ${PAINTED}
    const t0 = performance.now();
    let changed = 0;
    const walker = document.createTreeWalker(${EDITOR.floor}, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.includes(query)) continue;
      changed += node.data.split(query).length - 1;
      node.data = node.data.replaceAll(query, replacement);
    }
    await painted();
    if (changed !== expected) throw new Error('replaced ' + changed);
    return performance.now() - t0;`,
};

export const SAVE = {
  // The Ctrl+S road, the title changed so that there is something to save,
  // until the host has written, flushed and renamed the file.
  larkspen: `
    const title = document.querySelector('.tab-content.active .title-input');
    title.value += '!';
    title.dispatchEvent(new Event('input', { bubbles: true }));
    const t0 = performance.now();
    await window.app.editorManager.saveCurrentTab();
    return performance.now() - t0;`,
  // The body read (a note's markup, or a text's lines), handed to the
  // host, written, flushed and renamed.
  floor: `
    const [url, asText] = args;
    const editor = ${EDITOR.floor};
    const t0 = performance.now();
    const data = asText
      ? Array.from(editor.children, (p) => p.textContent).join('\\n') + '\\n'
      : JSON.stringify({ title: 'floor', content: editor.innerHTML, imageData: {}, date: new Date().toISOString(), lastEdited: 'now' });
    const answer = await fetch(url, { method: 'POST', body: data });
    if (!answer.ok) throw new Error('floor save failed');
    await answer.text();
    return performance.now() - t0;`,
};

export const CLOSE_ACTIVE = 'await window.app.editorManager.closeTab(window.app.currentTabId); return true;';
