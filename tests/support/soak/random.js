// A small seeded generator: the same seed gives the same run, so that a
// failure's seed and step replay it.
export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function randomTools(next) {
  const int = (low, high) => low + Math.floor(next() * (high - low + 1));
  const pick = (list) => list[int(0, list.length - 1)];
  const chance = (p) => next() < p;
  // One entry of `table`, each as likely as its `weight`.
  const weighted = (table) => {
    const total = table.reduce((sum, entry) => sum + entry.weight, 0);
    let at = next() * total;
    for (const entry of table) {
      at -= entry.weight;
      if (at < 0) return entry;
    }
    return table[table.length - 1];
  };
  const WORDS = ['larkspur', 'meadow', 'ink', 'paper', 'river', 'stone', 'lantern', 'quiet', 'tea', 'north', 'bell', 'moss'];
  const words = (count) => Array.from({ length: count }, () => pick(WORDS)).join(' ');
  return { next, int, pick, chance, weighted, words, WORDS };
}
