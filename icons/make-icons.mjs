// Draws the application icon at every size the desktop and the page use and writes them as
// PNG files: icons/<n>x<n>.png, icons/128x128@2x.png and the page's ui/public/icon.png; and
// the packaging icons of the other desktops, icons/icon.ico and icons/icon.icns, which hold
// PNG images of the same drawing. Run with `node icons/make-icons.mjs`; the files are kept in
// the repository.
import { deflateSync } from "node:zlib";
import { writeFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function png(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per channel
  header[9] = 6; // RGBA
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) {
    rows[y * (size * 4 + 1)] = 0;
    rgba.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// Coverage of one point (unit square coordinates) and its colour: a rounded teal tile with
// a white speech bubble and a small gold coin, the program's three themes of talk and money.
function inRoundedSquare(x, y, inset, radius) {
  const lo = inset + radius, hi = 1 - inset - radius;
  const dx = Math.max(lo - x, 0, x - hi), dy = Math.max(lo - y, 0, y - hi);
  return dx * dx + dy * dy <= radius * radius && x >= inset && x <= 1 - inset && y >= inset && y <= 1 - inset;
}
function sample(x, y) {
  if (!inRoundedSquare(x, y, 0.04, 0.2)) return null;
  const t = y;
  let colour = [Math.round(18 + 20 * t), Math.round(120 - 40 * t), Math.round(140 - 30 * t)];
  const bubble = ((x - 0.47) / 0.33) ** 2 + ((y - 0.44) / 0.25) ** 2 <= 1;
  const tail = y > 0.58 && y < 0.8 && x > 0.26 && x < 0.42 && x - 0.26 < (0.8 - y) * 0.8;
  if (bubble || tail) colour = [250, 250, 246];
  const coin = (x - 0.7) ** 2 + (y - 0.7) ** 2 <= 0.15 ** 2;
  const coinRim = (x - 0.7) ** 2 + (y - 0.7) ** 2 <= 0.17 ** 2;
  if (coinRim) colour = [250, 250, 246];
  if (coin) colour = [236, 178, 46];
  return colour;
}
function draw(size) {
  const samples = 4;
  const rgba = Buffer.alloc(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const c = sample((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size);
          if (!c) continue;
          r += c[0]; g += c[1]; b += c[2]; a += 1;
        }
      }
      const i = (py * size + px) * 4;
      if (a > 0) {
        rgba[i] = Math.round(r / a);
        rgba[i + 1] = Math.round(g / a);
        rgba[i + 2] = Math.round(b / a);
      }
      rgba[i + 3] = Math.round((255 * a) / (samples * samples));
    }
  }
  return png(size, rgba);
}

// An icon directory of PNG images (a width or height of 256 is written as 0).
function ico(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2); // an icon, not a cursor
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { size, data } of images) {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size;
    entry[1] = size >= 256 ? 0 : size;
    entry.writeUInt16LE(1, 4); // colour planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(data.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += data.length;
    entries.push(entry);
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.data)]);
}

// An Apple icon family: each element a four-letter type, its length with the header, and a PNG.
function icns(elements) {
  const parts = elements.map(({ type, data }) => {
    const head = Buffer.alloc(8);
    head.write(type, 0, "ascii");
    head.writeUInt32BE(data.length + 8, 4);
    return Buffer.concat([head, data]);
  });
  const head = Buffer.alloc(8);
  head.write("icns", 0, "ascii");
  head.writeUInt32BE(8 + parts.reduce((n, p) => n + p.length, 0), 4);
  return Buffer.concat([head, ...parts]);
}

const drawn = new Map();
const drawing = (size) => {
  if (!drawn.has(size)) drawn.set(size, draw(size));
  return drawn.get(size);
};

writeFileSync(join(here, "icon.ico"), ico([16, 24, 32, 48, 64, 256].map((size) => ({ size, data: drawing(size) }))));
writeFileSync(
  join(here, "icon.icns"),
  icns([
    { type: "icp4", data: drawing(16) },
    { type: "icp5", data: drawing(32) },
    { type: "icp6", data: drawing(64) },
    { type: "ic07", data: drawing(128) },
    { type: "ic08", data: drawing(256) },
    { type: "ic09", data: drawing(512) },
    { type: "ic11", data: drawing(32) }, // 16 at double density
    { type: "ic12", data: drawing(64) }, // 32 at double density
    { type: "ic13", data: drawing(256) }, // 128 at double density
    { type: "ic14", data: drawing(512) }, // 256 at double density
  ]),
);

for (const size of [16, 24, 32, 48, 64, 128, 256]) writeFileSync(join(here, `${size}x${size}.png`), draw(size));
writeFileSync(join(here, "128x128@2x.png"), draw(256));
const pageIcon = join(here, "..", "ui", "public", "icon.png");
mkdirSync(dirname(pageIcon), { recursive: true });
writeFileSync(pageIcon, draw(128));
