// Draws Kelvorn's app icon as a PNG of any size, from the shapes below: the
// FCB1010 from above on the site's blue, its ten switches in two rows of
// five and its two pedals. Each pixel is the share of it that the shapes
// cover (4 x 4 samples), so the edges are smooth at 192 and at 512 pixels.
// Node alone: zlib packs the image, nothing else is needed.
//
// node icon.js SIZE OUT.png
'use strict';

const fs = require('fs');
const zlib = require('zlib');

const blue = [0x0a, 0x4e, 0xa8];
const white = [0xff, 0xff, 0xff];
const pale = [0xc8, 0xda, 0xf2];

// Shapes on a square of side 1, the later ones over the earlier:
// [left, top, right, bottom, corner radius, colour].
function shapes() {
  const list = [[0, 0, 1, 1, 0.18, blue]];
  // The switches: 6 to 10 at the back, 1 to 5 in front, as the device has them.
  for (let row = 0; row < 2; row++) {
    for (let column = 0; column < 5; column++) {
      const left = 0.12 + column * 0.158;
      const top = 0.2 + row * 0.2;
      list.push([left, top, left + 0.12, top + 0.12, 0.025, white]);
    }
  }
  // The two expression pedals, to the right of each other under the switches.
  list.push([0.2, 0.66, 0.46, 0.86, 0.04, pale]);
  list.push([0.54, 0.66, 0.8, 0.86, 0.04, pale]);
  return list;
}

function inside([left, top, right, bottom, radius], x, y) {
  if (x < left || x > right || y < top || y > bottom) return false;
  const cx = Math.min(Math.max(x, left + radius), right - radius);
  const cy = Math.min(Math.max(y, top + radius), bottom - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2;
}

// RGBA rows, each led by PNG's filter byte (0: none).
function pixels(size) {
  const drawn = shapes();
  const samples = 4;
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let py = 0; py < size; py++) {
    const rowStart = py * (size * 4 + 1);
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples) / size;
          const y = (py + (sy + 0.5) / samples) / size;
          let colour = null;
          for (const shape of drawn) if (inside(shape, x, y)) colour = shape[5];
          if (!colour) continue;
          for (let c = 0; c < 3; c++) sum[c] += colour[c];
          sum[3] += 255;
        }
      }
      const covered = sum[3] / 255;
      const at = rowStart + 1 + px * 4;
      for (let c = 0; c < 3; c++) rows[at + c] = covered ? Math.round(sum[c] / covered) : 0;
      rows[at + 3] = Math.round(sum[3] / (samples * samples));
    }
  }
  return rows;
}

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
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

function png(size) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bits per sample
  header[9] = 6; // RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(pixels(size), { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

module.exports = { png, blue };

if (require.main === module) {
  const [size, out] = process.argv.slice(2);
  if (!(Number(size) > 0) || !out) throw new Error('usage: node icon.js SIZE OUT.png');
  fs.writeFileSync(out, png(Number(size)));
}
