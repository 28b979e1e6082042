export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  if (!sorted.length) return NaN;
  const index = Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1));
  return sorted[index];
}

export const median = (values) => percentile(values, 50);

export const round = (value, digits = 0) => (Number.isFinite(value) ? Number(value.toFixed(digits)) : value);

// How many unmeasured runs come first; the quick mode sets none.
export const repeatDefaults = { warmup: 1 };

// Runs `once` warm-up times then `runs` measured times; returns the figures.
export async function repeat(runs, once, { warmup = repeatDefaults.warmup } = {}) {
  for (let i = 0; i < warmup; i++) await once(-1);
  const figures = [];
  for (let i = 0; i < runs; i++) figures.push(await once(i));
  return figures;
}
