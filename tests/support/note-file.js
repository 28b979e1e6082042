// A note file's text as Larkspen writes it: the five members, compact.
export function noteFileText(title, content, { lastEdited = 'then', date = '2024-01-01T00:00:00.000Z' } = {}) {
  return JSON.stringify({ title, content, imageData: {}, date, lastEdited });
}
