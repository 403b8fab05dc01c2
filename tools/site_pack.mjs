// site_pack.mjs -- finishes a built site: the service worker with the build's hash and file list, and each
// file that compresses also as NAME.br and NAME.gz beside it for the server to send as they are.
//
//   node site_pack.mjs SITE_DIR SW_TEMPLATE
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const [site, template] = process.argv.slice(2);
if (!site || !template) {
    console.error('usage: node site_pack.mjs SITE_DIR SW_TEMPLATE');
    process.exit(64);
}
const sha256 = bytes => createHash('sha256').update(bytes).digest('hex');

// Every file of the site but the worker and the compressed forms (the folder is flat).
const names = readdirSync(site).filter(n => !/\.(br|gz)$/.test(n) && n !== 'sw.js' && statSync(join(site, n)).isFile())
    .sort();
// The worker keeps what the page loads; the app's icons are the browser's to fetch when it installs the app.
const kept = names.filter(n => !/^icon-.*\.png$/.test(n));
const files = Object.fromEntries(kept.map(n => [n, sha256(readFileSync(join(site, n)))]));
const build = sha256(JSON.stringify(files)).slice(0, 16);
const marker = "const Site = { build: '', files: {} }; // filled in by the build";
const source = readFileSync(template, 'utf8');
if (!source.includes(marker)) throw new Error(`${template} has no line: ${marker}`);
writeFileSync(join(site, 'sw.js'), source.replace(marker, `const Site = ${JSON.stringify({ build, files })};`));

// Images are compressed already; the rest is sent in the smaller form the browser takes.
for (const name of [...names, 'sw.js'].filter(n => !/\.(png|ico|jpe?g|webp)$/.test(n))) {
    const bytes = readFileSync(join(site, name));
    const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_LGWIN]: 24, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } });
    const gz = gzipSync(bytes, { level: 9, memLevel: 9 });
    writeFileSync(join(site, name + '.br'), br);
    writeFileSync(join(site, name + '.gz'), gz);
}
console.log(`site ${build}: ${names.length + 1} files, ${kept.length} kept by the worker`);
