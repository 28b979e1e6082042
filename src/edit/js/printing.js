// Printing the active note, and writing it as a PDF. Only the note goes to
// paper: a sheet of its title and a copy of its body, shown by the print
// style sheet in place of the page. The copy is of every block, so a large
// note prints whole although its body holds only the blocks near the
// screen; the body itself is left as it is.
import { keepHeadingsWithNext } from './engineQuirks.js';
import { BUILTIN } from './protocol.js';
import { createElement, createTreeWalker, pageBody } from './pageDocument.js';
import { errorText, proposedFileName } from './utils.js';

export const PRINT_SHEET_ID = 'printSheet';
// What a PDF reader may follow: addresses that leave the document.
const LIVE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

export function pdfFileName(title) {
  return proposedFileName(title).replace(/\.lkp$/, '.pdf');
}

// Characters the host counts as the PDF's reader does: code points, blanks
// left out.
function nonBlankCount(text) {
  let count = 0;
  for (const character of text) if (!/\s/u.test(character)) count += 1;
  return count;
}

function liveAddress(anchor) {
  try {
    const url = new URL(anchor.getAttribute('href').trim());
    return LIVE_SCHEMES.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

// Each link of the sheet with how many non-blank characters come before it,
// which tells the host which of several equal texts is the link.
export function linksOf(sheet) {
  const links = [];
  const seen = new Set();
  let count = 0;
  const walker = createTreeWalker(sheet, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const anchor = node.parentElement?.closest('a[href]');
    if (anchor && !seen.has(anchor)) {
      seen.add(anchor);
      const uri = liveAddress(anchor);
      if (uri) links.push({ uri, text: anchor.textContent, at: count });
    }
    count += nonBlankCount(node.data);
  }
  return links;
}

export class Printing {
  // `host`: the desktop host's bridge, or null in a plain browser.
  constructor({ model, view, host, notices, dialogs }) {
    this._model = model;
    this._view = view;
    this._host = host;
    this._notices = notices;
    this._dialogs = dialogs;
    this._busy = false;
  }

  // Ctrl+P: the print dialog, whose "Print to File" also makes a PDF.
  print() {
    return this._withSheet(async (sheet, tabId) => {
      if (!this._host) return this._browserPrint();
      try {
        // A PDF printed from the dialog gets its links live as well.
        await this._host.core.invoke(BUILTIN.printDialog, { links: linksOf(sheet) });
      } catch (error) {
        alert(`印刷できませんでした: ${errorText(error)}`);
      }
      return tabId;
    });
  }

  // Straight to a PDF file named in the save dialog.
  exportPdf() {
    return this._withSheet(async (sheet, tabId) => {
      if (!this._host) return this._browserPrint();
      const request = {
        defaultName: pdfFileName(this._view.titleOf(tabId)?.value),
        links: linksOf(sheet),
        ...(this._model.filePath(tabId) ? { near: this._model.filePath(tabId) } : {}),
      };
      try {
        const answer = await this._dialogs.withFileDialog(() => this._host.core.invoke(BUILTIN.printPdf, request));
        if (answer?.success) this._notices.show('PDF に書き出しました');
      } catch (error) {
        alert(`PDF を書き出せませんでした: ${errorText(error)}`);
      }
      return tabId;
    });
  }

  // A browser prints from its own dialog, which also saves PDFs.
  _browserPrint() {
    window.print();
  }

  // The sheet stands while `work` runs: the engine paints pages after it
  // was asked to print, so the sheet goes only once the host has answered.
  async _withSheet(work) {
    const tabId = this._model.activeId;
    if (this._busy || !tabId) return;
    this._busy = true;
    const sheet = this._laySheet(tabId);
    try {
      await this._picturesReady(sheet);
      await work(sheet, tabId);
    } finally {
      sheet.remove();
      this._busy = false;
    }
  }

  _laySheet(tabId) {
    const sheet = createElement('div');
    sheet.id = PRINT_SHEET_ID;
    sheet.className = 'print-sheet';
    sheet.setAttribute('aria-hidden', 'true');
    const content = createElement('div');
    content.className = 'editor-content';
    const title = this._view.titleOf(tabId)?.value.trim();
    if (title) {
      const heading = createElement('h1');
      heading.className = 'print-title';
      heading.textContent = title;
      content.append(heading);
    }
    const body = createElement('div');
    body.className = 'print-body';
    // Copies of nodes already cleaned: nothing is parsed again.
    body.append(...this._view.nodesOf(tabId).map((node) => node.cloneNode(true)));
    keepHeadingsWithNext(body);
    content.append(body);
    sheet.append(content);
    pageBody().append(sheet);
    return sheet;
  }

  // A picture not yet decoded would print as a blank.
  _picturesReady(sheet) {
    return Promise.allSettled([...sheet.querySelectorAll('img')].map((picture) => picture.decode()));
  }
}
