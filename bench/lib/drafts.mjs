// Drafts: from the last keystroke in an untied tab to its draft on disk.
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { inPage } from '../../support/webdriver.js';
import { until } from '../../support/timing.js';
import { candidates } from './candidates.mjs';
import { median, repeat, round } from './stats.mjs';

// An untied tab showing the note's content, counted as saved: the next
// keystroke is its first unsaved change.
const FILL_FROM_NOTE = `
  const [path] = args;
  const app = window.app;
  const record = JSON.parse(await window.__HOST__.core.invoke('read_file_content', { path }));
  const id = app.currentTabId;
  app.editorManager.setTabData(id, { title: record.title, content: record.content });
  app.updateLastSavedSnapshot(id);
  return { id, markupMB: document.getElementById('contentEditable-' + id).innerHTML.length / 1048576 };`;

// One keystroke at the end of the first paragraph, through the events the
// engine sends; answers the wall-clock time it was handled.
const ONE_KEY = `
  const body = document.querySelector('.tab-content.active .content-editable');
  body.focus();
  body.dispatchEvent(new InputEvent('beforeinput', { bubbles: true, cancelable: true, inputType: 'insertText', data: 'a' }));
  body.querySelector('p').append('a');
  body.dispatchEvent(new Event('input', { bubbles: true }));
  return Date.now();`;

// The draft file of `tab` under the profile's drafts folder, as it stands:
// its inode changes with every draft written (each one is renamed into place).
function draftInode(profile, tab) {
  const root = join(profile.env.XDG_DATA_HOME, 'app.larkspen.Larkspen', 'drafts');
  if (!existsSync(root)) return null;
  for (const folder of readdirSync(root)) {
    try {
      const st = statSync(join(root, folder, `${tab}.draft`));
      return { ino: st.ino, size: st.size };
    } catch {
      // not in this folder
    }
  }
  return null;
}

// From the last keystroke in an untied tab to its draft on disk (written,
// flushed and renamed into place by the host's file worker). The page waits
// a second after the last change on purpose; afterDelayMs is the rest.
export async function draftLatency(ctx) {
  const { display, notes, runs } = ctx;
  const rows = [];
  for (const mb of [10]) {
    const app = await candidates.larkspen(display);
    try {
      const { id, markupMB } = await inPage(app.session, FILL_FROM_NOTE, notes[mb].file);
      const latencies = await repeat(runs, async () => {
        const before = draftInode(app.profile, id);
        const typedAt = await inPage(app.session, ONE_KEY);
        // Polled closely: the figure is the time to the first poll that sees it.
        const now = await until(() => {
          const draft = draftInode(app.profile, id);
          return draft && draft.ino !== before?.ino && draft;
        }, { what: 'the draft on disk', timeoutMs: 30000, intervalMs: 2 });
        return { ms: Date.now() - typedAt, bytes: now.size };
      });
      const ms = median(latencies.map((l) => l.ms));
      rows.push({
        program: 'Larkspen',
        note: `${mb} MB`,
        markupMB: round(markupMB, 1),
        draftMB: round(median(latencies.map((l) => l.bytes)) / 1048576, 1),
        keyToDraftMs: round(ms),
        afterDelayMs: round(ms - 1000),
      });
    } finally {
      await app.stop();
    }
  }
  return rows;
}
