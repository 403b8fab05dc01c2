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
// The index asks for its scripts and style with the build's hash (NAME?build=HASH): the worker then gives each
// from the cache of the build whose index asked, whichever way the index itself came (a browser may take a
// page from the network while its worker starts). The hash is of the index without these marks.
const Marked = /(<(?:script|link)\b[^>]*\b(?:src|href)=")([\w.-]+\.(?:js|css))(?:\?build=[0-9a-f]*)?(")/g;
const indexFile = join(site, 'index.html');
const plainIndex = readFileSync(indexFile, 'utf8').replace(Marked, '$1$2$3');
const bytesOf = n => (n === 'index.html' ? Buffer.from(plainIndex) : readFileSync(join(site, n)));
const files = Object.fromEntries(kept.map(n => [n, sha256(bytesOf(n))]));
const build = sha256(JSON.stringify(files)).slice(0, 16);
writeFileSync(indexFile, plainIndex.replace(Marked, `$1$2?build=${build}$3`));
files['index.html'] = sha256(readFileSync(indexFile));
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
