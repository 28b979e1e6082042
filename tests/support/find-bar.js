// Helpers for the find and replace bar's page tests.

// What the bar and the page show of a search.
export function findState(page) {
  return page.evaluate(() => {
    // Painted ranges may be static ones, which have no text of their own.
    const textOf = (painted) => {
      const range = document.createRange();
      range.setStart(painted.startContainer, painted.startOffset);
      range.setEnd(painted.endContainer, painted.endOffset);
      return range.toString();
    };
    const texts = (name) => [...(globalThis.CSS?.highlights?.get(name) ?? [])].map(textOf);
    const id = window.app.currentTabId;
    const title = document.getElementById(`titleInput-${id}`);
    return {
      open: Boolean(document.getElementById('findBar') && !document.getElementById('findBar').hidden),
      count: document.getElementById('findCount')?.textContent ?? null,
      all: texts('larkspen-find'),
      current: texts('larkspen-find-current'),
      title: [title.value, title.classList.contains('find-title-match'), title.classList.contains('find-title-current')],
      body: document.getElementById(`contentEditable-${id}`).innerHTML,
      focused: document.activeElement?.id ?? null,
    };
  });
}

// The current match in the body with the character after it, which tells
// equal matches apart.
export function currentWithNext(page) {
  return page.evaluate(() => {
    const range = [...(CSS.highlights.get('larkspen-find-current') ?? [])][0];
    if (!range) return null;
    return range.endContainer.data.slice(range.startOffset, range.endOffset + 1);
  });
}

export async function openFind(page, query, { replace = false } = {}) {
  await page.keyboard.press(replace ? 'Control+h' : 'Control+f');
  await page.waitForFunction(() => document.activeElement?.classList.contains('find-input'));
  if (query !== undefined) {
    await page.focus('#findInput');
    await page.fill('#findInput', '');
    await page.keyboard.type(query);
  }
}
