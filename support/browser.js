// Debian's Chromium, headless, with everything that would reach for the
// network switched off.
import { chromium } from 'playwright-core';

export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// Opens the page in `context`, fencing off every request that would leave
// the page's origin (recorded in `outside`) and recording the console.
// `beforeLoad(page)` runs before the page is loaded (its own routes, a clock);
// `waitUntil` is the load state awaited, Playwright's name.
export async function openPageIn(context, origin, { beforeLoad, waitUntil = 'load' } = {}) {
  const page = await context.newPage();
  await beforeLoad?.(page);
  const outside = [];
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin) || url.startsWith('data:')) return route.continue();
    outside.push(url);
    return route.abort();
  });
  const messages = [];
  const consoleErrors = [];
  page.on('console', (m) => {
    messages.push({ type: m.type(), text: m.text() });
    if (m.type() === 'error') consoleErrors.push(m.text());
  });
  page.on('pageerror', (e) => consoleErrors.push(String(e)));
  await page.goto(`${origin}/index.html`, { waitUntil });
  return { page, context, outside, consoleErrors, messages };
}

export async function openPage(browser, origin, { viewport = { width: 1200, height: 800 } } = {}) {
  return openPageIn(await browser.newContext({ viewport }), origin);
}
