// The tab bar as a tab list for the keyboard and for assistive technology.
// While a tab has the focus, Left and Right (and Home, End) move to another
// tab and show it, and Delete closes it as its close button would. Which tab
// is selected, which one the Tab key reaches, and what each close button is
// called follow the headers, whatever changed them.
import { closeLabel } from './tabElements.js';

const STEPS = { ArrowLeft: -1, ArrowRight: 1 };

function tabsOf(bar) {
  return [...bar.querySelectorAll('.tab-item > [role="tab"]')];
}

function headerOf(tab) {
  return tab.closest('.tab-item');
}

// Only the selected tab is in the focus order, so Tab goes on to the
// toolbar instead of walking every header; while no header is active the
// first tab takes that stop, so the list never drops out of the order.
function syncTabs(bar) {
  const tabs = tabsOf(bar);
  const selected = tabs.find((tab) => headerOf(tab).classList.contains('active'));
  const stop = selected ?? tabs[0];
  for (const tab of tabs) {
    tab.setAttribute('aria-selected', String(tab === selected));
    tab.tabIndex = tab === stop ? 0 : -1;
    const close = headerOf(tab).querySelector('.tab-close');
    const label = closeLabel(tab.textContent);
    if (close && close.getAttribute('aria-label') !== label) {
      close.setAttribute('aria-label', label);
      close.title = label;
    }
  }
}

function targetTab(tabs, index, key) {
  if (key in STEPS) return tabs[(index + STEPS[key] + tabs.length) % tabs.length];
  if (key === 'Home') return tabs[0];
  if (key === 'End') return tabs[tabs.length - 1];
  return null;
}

function focusSelectedTab(bar) {
  bar.querySelector('.tab-item.active > [role="tab"]')?.focus();
}

export function installTabList(bar, editorManager) {
  if (!bar) return null;
  bar.addEventListener('keydown', (event) => {
    const tab = event.target.closest?.('[role="tab"]');
    if (!tab || !bar.contains(tab) || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const tabs = tabsOf(bar);
    if (event.key === 'Delete') {
      event.preventDefault();
      // Closing may ask first; the focus comes back to the list once it is done.
      Promise.resolve(editorManager.closeTab(headerOf(tab).dataset.tabId)).then(() => focusSelectedTab(bar));
      return;
    }
    const next = targetTab(tabs, tabs.indexOf(tab), event.key);
    if (!next) return;
    event.preventDefault();
    editorManager.switchTab(headerOf(next).dataset.tabId);
    next.focus();
  });
  const observer = new MutationObserver(() => syncTabs(bar));
  observer.observe(bar, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ['class'] });
  syncTabs(bar);
  return observer;
}
