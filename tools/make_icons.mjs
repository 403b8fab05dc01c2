// make_icons.mjs -- draws the page's app icons (the favicon's green K on black) as PNG files into the built site.
//
//   node tools/make_icons.mjs SITE_DIR
// The K is the favicon's outline on its 16-unit grid; the maskable icon keeps it inside the middle 60 %, the
// part every launcher's mask leaves whole.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const K = [[3, 2], [6, 2], [6, 7], [10, 2], [13, 2], [8.5, 7.5], [13, 14], [9.5, 14], [6, 9], [6, 14], [3, 14]];
const Ink = [0x55, 0xff, 0x55];
const Levels = 16; // shades between black and the ink, from 4 x 4 samples a pixel

function inside(x, y) {
    let hit = false;
    for (let i = 0, j = K.length - 1; i < K.length; j = i++) {
        const [xi, yi] = K[i], [xj, yj] = K[j];
        if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) hit = !hit;
    }
    return hit;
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
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(8 + data.length + 4);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
}

// An indexed PNG of `size` pixels a side with the K spanning `span` of it, centred.
function icon(size, span) {
    const unit = (size * span) / 12; // the K is 10 units wide and 12 high
    const left = (size - 10 * unit) / 2 - 3 * unit, top = (size - 12 * unit) / 2 - 2 * unit;
    const rows = Buffer.alloc(size * (size + 1));
    for (let y = 0; y < size; y++) {
        rows[y * (size + 1)] = 0; // filter: none
        for (let x = 0; x < size; x++) {
            let n = 0;
            for (let sy = 0; sy < 4; sy++)
                for (let sx = 0; sx < 4; sx++)
                    if (inside((x + (sx + 0.5) / 4 - left) / unit, (y + (sy + 0.5) / 4 - top) / unit)) n++;
            rows[y * (size + 1) + 1 + x] = n;
        }
    }
    const palette = Buffer.alloc(3 * (Levels + 1));
    for (let i = 0; i <= Levels; i++)
        for (let c = 0; c < 3; c++) palette[3 * i + c] = Math.round((Ink[c] * i) / Levels);
    const header = Buffer.alloc(13);
    header.writeUInt32BE(size, 0);
    header.writeUInt32BE(size, 4);
    header.set([8, 3, 0, 0, 0], 8); // 8-bit indexed, no interlace
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                          chunk('PLTE', palette), chunk('IDAT', deflateSync(rows, { level: 9 })),
                          chunk('IEND', Buffer.alloc(0))]);
}

const folder = process.argv[2];
if (!folder) {
    console.error('usage: node make_icons.mjs SITE_DIR');
    process.exit(64);
}
for (const [name, size, span] of [['icon-192.png', 192, 0.75], ['icon-512.png', 512, 0.75],
                                  ['icon-maskable-512.png', 512, 0.5]])
    writeFileSync(join(folder, name), icon(size, span));
