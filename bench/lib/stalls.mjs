// The main-loop probe's report (LARKSPEN_MAIN_LOOP_PROBE): one line per
// stall, "<wall-clock ms when it ended> <stall ms>". Returns [{ began, ms }].
import { readFileSync } from 'node:fs';

export function readStalls(report) {
  return readFileSync(report, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
    const [endedAt, ms] = line.split(' ').map(Number);
    return { began: endedAt - ms, ms };
  });
}
