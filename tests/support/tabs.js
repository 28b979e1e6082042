// Every tab as a test reads it, the same way in the page suite and the
// desktop suite: one function that runs in the page.
export function tabsInPage() {
  return [...document.querySelectorAll('.tab-item')].map((el) => {
    const id = el.dataset.tabId;
    return {
      id,
      active: el.classList.contains('active'),
      label: el.querySelector('.tab-title').textContent,
      title: document.getElementById(`titleInput-${id}`).value,
      body: document.getElementById(`contentEditable-${id}`).innerHTML,
      line: document.getElementById(`lastEdited-${id}`).textContent,
      path: window.app.tabCache.get(id)?.filePath ?? null,
      unsaved: window.app.hasUnsavedChanges(id),
      marked: el.classList.contains('unsaved'),
    };
  });
}

// In a Playwright page.
export const readTabs = (page) => page.evaluate(tabsInPage);

// For a WebDriver session's execute.
export const READ_TABS = `return (${tabsInPage})();`;
