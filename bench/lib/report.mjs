// A markdown table from rows of plain objects (columns from the first row).
export function table(rows) {
  if (!rows.length) return '';
  const columns = Object.keys(rows[0]);
  const line = (cells) => `| ${cells.join(' | ')} |`;
  return [line(columns), line(columns.map(() => '---')), ...rows.map((row) => line(columns.map((c) => row[c])))].join('\n');
}
