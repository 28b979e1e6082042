// Waiting on things that happen elsewhere: another process, the page, the X
// server. Everything waits for a signal within a bound, and says what it
// waited for when the bound passes; the only plain pause is `sleep`, for the
// time between polls and for measured quiet.
import { setTimeout as sleep } from 'node:timers/promises';

export { sleep };

// Polls `predicate` (which may be async) until it answers truthily; resolves
// with that answer. `intervalMs` is the pause between polls.
export async function until(predicate, { what = 'a condition', timeoutMs = 10000, intervalMs = 50 } = {}) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() >= end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(intervalMs);
  }
}

// The bounded wait for something that must not happen: polls `check` for
// `ms` and fails, naming `what`, as soon as it answers truthily (a string
// answer says what was seen).
export async function expectNothingFor(ms, what, check, { intervalMs = 50 } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    const seen = await check();
    if (seen) throw new Error(`${what} within ${ms} ms${typeof seen === 'string' ? `: ${seen}` : ''}`);
    if (Date.now() >= end) return;
    await sleep(intervalMs);
  }
}
