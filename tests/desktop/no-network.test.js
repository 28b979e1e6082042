// Larkspen opens no internet socket and looks up no name, whatever a note
// holds and wherever the user clicks in it: every process it starts is
// traced while real clicks (plain, Ctrl, middle) land on a note's links.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { binary, freshProfile, programPidWith, startProgram } from '../../support/program.js';
import { startDriver } from '../../support/webdriver.js';
import { expectNothingFor, until } from '../../support/timing.js';
import { findWindow, xdotool } from '../../support/xdotool.js';
import { PAGE_READY, clickPage, useScreenAndFolder } from './session.js';
import { noteFileText } from '../support/note-file.js';

let x;
let dir;
useScreenAndFolder('larkspen-no-network-', (display, folder) => {
  x = display;
  dir = folder;
});

// Links to a loopback port, a documentation address and a name the note
// chose; one that reacts to a plain click, one that covers the window, one
// that asks for a new window.
const LINKS = `
  <p><a href="http://127.0.0.1:8097/plain">plain</a></p>
  <p><span contenteditable="false"><a href="http://192.0.2.10/fixed">fixed</a></span></p>
  <p><a href="http://beacon.larkspen-probe.example/new" target="_blank">new window</a></p>
  <a href="https://beacon.larkspen-probe.example/cover" style="position:fixed;inset:0;opacity:0;z-index:2147483647">cover</a>`;

// How long the trace is watched for a connection after the last click; the
// engine's connect came before the navigation was even refused.
const CONNECT_WAIT_MS = 3000;

function childrenOf(pid) {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .filter((name) => {
      try {
        // The parent is the fourth field, after the command name in parentheses.
        return readFileSync(`/proc/${name}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(pid);
      } catch {
        return false;
      }
    })
    .map(Number);
}

const seccompFilters = (pid) => Number(/^Seccomp_filters:\s*(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);

// A process may end between being listed and being read.
function commandLineOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';
  }
}

// The program and the engine's network and web processes, once all exist.
async function engineProcesses(pid) {
  return until(() => {
    const children = childrenOf(pid).filter((child) => /WebKit(Network|Web)Process/.test(commandLineOf(child)));
    return children.length >= 2 && [pid, ...children];
  }, { what: "the engine's network and web processes", timeoutMs: 20000 });
}

// Lines of the trace that reach the network: a connect to an internet
// address, or anything sent to port 53. The program's own connect to the
// driver's inspector port (automation only) is the one exception.
function networkLines(path, programPid, inspectorPort) {
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter((line) => /connect\(.*AF_INET6?\b/.test(line) || /sendto\(.*htons\(53\)/.test(line))
    .filter((line) => !(line.startsWith(`${programPid} `) && line.includes(`htons(${inspectorPort})`)));
}

// Where each link of the note shows on the page.
const LINK_POINTS = `return [...document.querySelectorAll('.tab-content.active .content-editable a')].map((a) => {
  const r = a.getBoundingClientRect();
  const left = Math.max(r.left, 0), right = Math.min(r.right, innerWidth);
  const top = Math.max(r.top, 0), bottom = Math.min(r.bottom, innerHeight);
  return { href: a.href, point: [(left + right) / 2, (top + bottom) / 2], shown: right > left && bottom > top };
});`;

// A transparent link over the whole window, put past the cleaner: the one
// kind of link that surely reacts to a click, where the engine once
// connected before the navigation was refused.
const PLANT_COVER = `document.querySelector('#planted')?.remove();
  const a = document.createElement('a');
  a.id = 'planted';
  a.href = arguments[0];
  a.textContent = 'cover';
  a.style.cssText = 'position:fixed;inset:0;opacity:0;z-index:2147483647';
  document.body.append(a);`;
const COVER_TARGETS = ['http://127.0.0.1:8097/cover', 'http://192.0.2.10/cover', 'https://beacon.larkspen-probe.example/cover'];

const refusalsOf = (app, href) => app.stderrText().split('\n').filter((line) => line.endsWith(` refused: ${href}`)).length;

// Plain, Ctrl and middle clicks at the page's point. The window is brought
// forward once (the first click through clickPage, which also finds where
// the page is on the screen): bringing it forward again after a refused
// new window waits long for a change that never comes.
async function clickThreeWays(app, [left, top]) {
  if (!app.pageOrigin) {
    await clickPage(x.display, app, [left, top], '1');
    const at = Object.fromEntries((await xdotool(x.display, 'getmouselocation', '--shell')).split('\n').map((l) => l.split('=')));
    app.pageOrigin = [Number(at.X) - Math.round(left), Number(at.Y) - Math.round(top)];
  }
  const [ox, oy] = app.pageOrigin;
  await xdotool(x.display, 'mousemove', '--sync', String(ox + Math.round(left)), String(oy + Math.round(top)));
  await xdotool(x.display, 'click', '1');
  await xdotool(x.display, 'keydown', 'ctrl');
  await xdotool(x.display, 'click', '1').finally(() => xdotool(x.display, 'keyup', 'ctrl'));
  await xdotool(x.display, 'click', '2');
}

// The program started by the driver under strace, which follows every
// process it starts; only the calls traced stop them.
async function openTracedProgram(notePath, tracePath) {
  const profile = freshProfile();
  const driver = await startDriver({ ...process.env, DISPLAY: x.display, LARKSPEN_AUTOMATION: '1', LARKSPEN_NO_NETWORK_RUN: String(process.pid), ...profile.env }, { captureStderr: true });
  const strace = ['-f', '--seccomp-bpf', '-e', 'trace=connect,socket,sendto', '-o', tracePath, binary, notePath];
  try {
    const session = await driver.newSession('strace', strace);
    await session.until(`document.querySelector('.tab-item.active .tab-title')?.textContent === 'links' && ${PAGE_READY}`, 'the note shown', 20000);
    return {
      display: x.display,
      session,
      mainWindow: await findWindow(x.display, 'Larkspen'),
      stderrText: driver.stderrText,
      async close() {
        await session.delete();
        await driver.stop();
        profile.remove();
      },
    };
  } catch (error) {
    await driver.stop();
    profile.remove();
    throw error;
  }
}

test('clicking links in a note, plainly, with Ctrl or the middle button, opens no internet socket and sends no query', async (t) => {
  const notePath = join(dir, 'links.lkp');
  writeFileSync(notePath, noteFileText('links', LINKS));
  const tracePath = join(dir, 'trace.txt');
  const app = await openTracedProgram(notePath, tracePath);
  try {
    const pid = programPidWith(`LARKSPEN_NO_NETWORK_RUN=${process.pid}`);
    const inspectorPort = /:(\d+)$/.exec(readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').find((e) => e.startsWith('WEBKIT_INSPECTOR_SERVER=')) ?? '')?.[1];
    assert.ok(inspectorPort, "the driver's port in the program's environment");
    const traced = new Set(readFileSync(tracePath, 'utf8').split('\n').map((line) => line.split(' ')[0]).filter(Boolean));
    assert.ok(traced.size >= 3, `the program and the engine's processes traced: ${[...traced].join(', ')}`);

    // The note's own links, however the cleaner left them.
    const links = (await app.session.execute(LINK_POINTS)).filter((link) => link.shown);
    assert.ok(links.length >= 3, `the note's links are on screen: ${JSON.stringify(links)}`);
    for (const { point } of links) await clickThreeWays(app, point);

    for (const href of COVER_TARGETS) {
      await app.session.execute(PLANT_COVER, href);
      await clickThreeWays(app, [600, 400]);
      await until(() => refusalsOf(app, href) > 0, { what: `the navigation to ${href} refused` });
    }
    await app.session.execute("document.querySelector('#planted').remove();");
    t.diagnostic(`refusals: ${app.stderrText().split('\n').filter((line) => / refused: http/.test(line)).length}`);
    await expectNothingFor(CONNECT_WAIT_MS, 'a connection or a name query in the trace', () => networkLines(tracePath, pid, inspectorPort).join('\n'));
  } finally {
    await app.close();
  }
});

test('without automation, the program and every process it starts carry the socket filter', async () => {
  const profile = freshProfile();
  const notePath = join(dir, 'plain.lkp');
  writeFileSync(notePath, noteFileText('plain', LINKS));
  const program = startProgram(x.display, profile, [notePath]);
  try {
    await findWindow(x.display, 'Larkspen');
    const processes = await engineProcesses(program.child.pid);
    assert.deepEqual(processes.filter((pid) => seccompFilters(pid) === 0), [], 'processes without the filter');
  } finally {
    program.child.kill('SIGKILL');
    await program.exited;
    profile.remove();
  }
});
