// Packs rendered PNGs into a Windows .ico (PNG-encoded entries) and a macOS
// .icns, so the packaging set needs no image tool beyond the SVG renderer.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [hicolorDir, squareDir, icoPath, icnsPath] = process.argv.slice(2);

function ico(sizes) {
  const images = sizes.map((size) => readFileSync(join(hicolorDir, `${size}x${size}.png`)));
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // icon
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  images.forEach((png, i) => {
    const entry = Buffer.alloc(16);
    const size = sizes[i] >= 256 ? 0 : sizes[i]; // 0 means 256
    entry.writeUInt8(size, 0);
    entry.writeUInt8(size, 1);
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += png.length;
    entries.push(entry);
  });
  return Buffer.concat([header, ...entries, ...images]);
}

function icns(types) {
  const chunks = types.map(([type, size]) => {
    const png = readFileSync(join(squareDir, `${size}.png`));
    const head = Buffer.alloc(8);
    head.write(type, 0, 'ascii');
    head.writeUInt32BE(png.length + 8, 4);
    return Buffer.concat([head, png]);
  });
  const body = Buffer.concat(chunks);
  const head = Buffer.alloc(8);
  head.write('icns', 0, 'ascii');
  head.writeUInt32BE(body.length + 8, 4);
  return Buffer.concat([head, body]);
}

writeFileSync(icoPath, ico([16, 24, 32, 48, 64, 256]));
writeFileSync(icnsPath, icns([['icp4', 16], ['icp5', 32], ['icp6', 64], ['ic07', 128], ['ic08', 256], ['ic09', 512], ['ic10', 1024]]));
