// two_tabs_test.mjs -- the page's saves in real tabs of one Chromium profile: no tab loses another's result,
// whatever the stored table's bytes, and what storage holds is all waited for, checked and capped.
//
//   node two_tabs_test.mjs SITE_DIR HEADLESS DATA_DIR
//
// Each case starts from storage as the case sets it (empty, or entries put in the site's IndexedDB as the
// page keeps them), opens its tabs and waits on what storage holds, never on a sleep alone:
// - two tabs open on an empty profile; both games end, then A saves its result, then B: both are in the
//   stored table;
// - A first only shows the table (the stored default, its score texts "0000"), B opens, A saves, B saves;
// - the same two saves over a stored table with bytes after its 20th record, and over one with a name of
//   more than 20 characters (the game keeps its first 20);
// - a stored entry of another type beside a good table and delay 9: the menu shows delay 9 and the quit
//   stores 9, the entry is reported; a stored ketralon.dat the page cannot read is never written over;
// - a 30 MB stored highscor.dat: the run-time error's ending, and the stored file left as it was;
// - storage turned off (a recording played in the page): the tab's own folder, storage never touched.
// The menus the canvas must show come from ketralon-headless with the same ketralon.dat.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { untilKillOrEnd } from './round.mjs';
import { serveSite } from './site_server.mjs';
import { finish, startBrowser, tap, until } from './browser.mjs';

const [siteDir, headless, dataDir] = process.argv.slice(2).map(p => resolve(p));
if (!siteDir || !headless || !dataDir) {
    console.error('usage: node two_tabs_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'ketralon-tabs-'));
const problems = [];

// ---- the high-score file, written and read here by its layout ---------------------------------------
// 20 records of a length byte and the characters plus 9Dh: ten names (the lowest entry first), ten scores.
function tableBytes(entries, after = []) {
    const records = [...entries.map(e => e.name), ...entries.map(e => e.score)];
    const out = [];
    for (const text of records) {
        out.push(text.length);
        for (const c of text) out.push((c.charCodeAt(0) + 0x9d) & 0xff);
    }
    return Buffer.from([...out, ...after]);
}
function decodeTable(bytes) {
    const records = [];
    let at = 0;
    while (records.length < 20 && at < bytes.length) {
        const length = bytes[at];
        records.push(String.fromCharCode(...bytes.subarray(at + 1, at + 1 + length).map(b => (b - 0x9d) & 0xff)));
        at += 1 + length;
    }
    return records.slice(0, 10).map((name, i) => ({ name, score: records[10 + i] }));
}
const zeroTable = names => names.map(name => ({ name, score: '0' }));

// ---- what ketralon-headless shows ------------------------------------------------------------------
function menuSnap(name, settings) {
    const dir = join(work, name);
    cpSync(dataDir, dir, { recursive: true });
    if (settings) writeFileSync(join(dir, 'ketralon.dat'), settings);
    writeFileSync(join(dir, 'script'), '20000 snap menu\n+100 tap 5\n');
    execFileSync(headless, ['--script', 'script', '--dump', dir], { cwd: dir });
    return { frame: readFileSync(join(dir, 'menu.frame')).toString('base64'),
             dac: readFileSync(join(dir, 'menu.dac')).toString('base64') };
}

// ---- the page ----------------------------------------------------------------------------------------
function watch(page) {
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
}

// Storage as the page keeps it: IndexedDB "/save", store FILE_DATA, a file's entry under "/save/NAME".
function storage(page, action, name, value) {
    return page.evaluate((action, name, value) => new Promise((resolve, reject) => {
        const open = indexedDB.open('/save', 21);
        open.onupgradeneeded = () => {
            const store = open.result.createObjectStore('FILE_DATA');
            store.createIndex('timestamp', 'timestamp', { unique: false });
        };
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
            const db = open.result;
            const tx = db.transaction(['FILE_DATA'], action === 'get' ? 'readonly' : 'readwrite');
            const store = tx.objectStore('FILE_DATA');
            let result = null;
            if (action === 'clear') store.clear();
            if (action === 'get') {
                store.get('/save/' + name).onsuccess = e => {
                    const entry = e.target.result;
                    const c = entry && entry.contents;
                    result = entry === undefined ? null
                           : ArrayBuffer.isView(c) ? Array.from(new Uint8Array(c.buffer, c.byteOffset, c.byteLength))
                           : c instanceof ArrayBuffer ? Array.from(new Uint8Array(c))
                           : Array.isArray(c) ? c.map(b => b & 0xff)
                           : { mode: entry.mode, contents: typeof c };
                };
            }
            if (action === 'put') {
                const contents = value.bytes ? Uint8Array.from(value.bytes)
                               : value.big ? new Uint8Array(value.big) : value.contents;
                if (value.big) contents.set(value.head);
                store.put({ timestamp: new Date(), mode: value.mode || 0o100644, contents }, '/save/' + name);
            }
            tx.oncomplete = () => { db.close(); resolve(result); };
            tx.onerror = () => { db.close(); reject(tx.error); };
        };
    }), action, name, value);
}
const storedBytes = async (page, name) => {
    const got = await storage(page, 'get', name);
    return Array.isArray(got) ? Buffer.from(got) : got;
};

async function installMenu(page, snap) {
    await page.evaluate(({ frame, dac }) => {
        const f = Uint8Array.from(atob(frame), c => c.charCodeAt(0));
        const d = Uint8Array.from(atob(dac), c => c.charCodeAt(0));
        const rgba = new Uint8ClampedArray(640 * 480 * 4);
        for (let i = 0; i < 640 * 480; i++) {
            for (let k = 0; k < 3; k++) rgba[i * 4 + k] = (d[f[i] * 3 + k] << 2) | (d[f[i] * 3 + k] >> 4);
            rgba[i * 4 + 3] = 255;
        }
        window.testMenu = rgba;
    }, snap);
}
const showsMenu = page => page.evaluate(() => {
    const shown = window.ketralonPage.picture();
    for (let i = 0; i < shown.length; i++) if (shown[i] !== window.testMenu[i]) return false;
    return true;
});
// Lit pixels of the canvas in a rectangle: the name prompt's words are there once the prompt waits.
const litIn = (page, x, y, w, h) => page.evaluate((x, y, w, h) => {
    const d = window.ketralonPage.picture(x, y, w, h);
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
    return lit;
}, x, y, w, h);

const ended = page => page.evaluate(() => window.ketralonPage.ended());
async function untilMenu(page, what) {
    try {
        await until(`${what}: the menu`, async () => {
            if (await ended(page)) throw new Error(`${what}: the program ended: ${await page.evaluate(() =>
                JSON.stringify(window.ketralonPage.lines()))}`);
            return showsMenu(page);
        }, 40000, 150);
    } catch (error) {
        await page.screenshot({ path: join(work, `${what}.png`) });
        throw error;
    }
}

// A tab of the site started (the intro skipped with Esc), at the menu. `before` runs in the page first.
async function openTab(session, url, what, menu, before = null) {
    const page = await session.browser.newPage();
    watch(page);
    await page.goto(url);
    await installMenu(page, menu);
    await until(`${what}: the page to be ready`, () => page.evaluate(() => window.ketralonPage.ready()), 20000);
    if (before) await page.evaluate(before);
    await page.click('#start');
    try {
        await pressUntil(page, 'Escape', async () => {
            if (await ended(page)) throw new Error(`the program ended: ${await page.evaluate(() =>
                JSON.stringify(window.ketralonPage.lines()))}`);
            return showsMenu(page);
        }, `${what}: the intro skipped, the menu`, 20000);
    } catch (error) {
        await page.screenshot({ path: join(work, `${what}.png`) });
        throw error;
    }
    return page;
}

// A key tapped, and again each second and a half, until `test` holds: a tap the game took while it was busy
// elsewhere (making a file, drawing) may go unseen.
async function pressUntil(page, key, test, what, timeoutMs = 10000) {
    let tappedAt = 0;
    await until(what, async () => {
        if (await test()) return true;
        if (Date.now() - tappedAt > 1500) {
            await tap(page, key);
            tappedAt = Date.now();
        }
        return false;
    }, timeoutMs, 100);
}

const frames = page => page.evaluate(() => ({ frames: window.ketralonPage.frames(),
                                               score: window.ketralonPage.score() }));

// One game from the menu with Space held until a kill, then Esc: at the name prompt. A game the freaks end
// before any kill is played again.
async function playToPrompt(page) {
    await page.bringToFront();
    for (let attempt = 1; ; attempt++) {
        const before = (await frames(page)).frames;
        await tap(page, 'Digit1');
        await until('the game to run', async () => (await frames(page)).frames > before + 10, 10000);
        await page.keyboard.down('Space');
        const last = await untilKillOrEnd(page);
        await page.keyboard.up('Space');
        if (last.score >= 1) break;
        if (attempt === 3) throw new Error('three games without a kill with Space held');
        await untilMenu(page, 'after a game without a kill');
    }
    await tap(page, 'Escape');
    // "enter your name :" at the left of row 63, on a screen cleared below it (the fade-out is over).
    await until('the name prompt', async () =>
        (await litIn(page, 0, 63, 272, 16)) > 100 && (await litIn(page, 0, 100, 640, 380)) === 0, 15000);
}

// The name typed at the prompt and Enter; done once storage holds a table with the name in it.
async function typeName(page, name) {
    await page.bringToFront();
    try {
        // Each letter typed once its cell (16 pixels from x = 288) shows the one before; one the prompt did not
        // take (none shown after a second) is typed again.
        for (let i = 0; i < name.length; i++) {
            let typedAt = 0;
            await until(`${name}: letter ${i + 1} shown`, async () => {
                if ((await litIn(page, 288 + 16 * i, 63, 16, 16)) > 0) return true;
                if (Date.now() - typedAt > 1000) {
                    await tap(page, 'Key' + name[i].toUpperCase());
                    typedAt = Date.now();
                }
                return false;
            }, 5000, 50);
        }
        await tap(page, 'Enter');
        await until(`${name} in the stored table`, async () => {
            const bytes = await storedBytes(page, 'highscor.dat');
            return Buffer.isBuffer(bytes) && decodeTable(bytes).some(e => e.name === name);
        }, 10000);
    } catch (error) {
        await page.screenshot({ path: join(work, `${name}.png`) });
        throw error;
    }
}

function expectNames(bytes, names, where) {
    const table = decodeTable(bytes);
    for (const name of names)
        if (!table.some(e => e.name === name))
            throw new Error(`${where}: no ${name} in the stored table ${JSON.stringify(table)}`);
}

async function freshStorage(session, site) {
    const page = await session.browser.newPage();
    for (const p of await session.browser.pages()) if (p !== page) await p.close();
    await page.goto(site.url + 'favicon.svg');
    await storage(page, 'clear');
    return page;
}

// ---- the cases ---------------------------------------------------------------------------------------
async function twoSaves(session, site, menu, title, seed, prepare, keep = []) {
    const started = Date.now();
    const first = await freshStorage(session, site);
    for (const [name, value] of Object.entries(seed)) await storage(first, 'put', name, value);
    const a = await openTab(session, site.url, `${title}, tab A`, menu);
    if (prepare) await prepare(a);
    const b = await openTab(session, site.url, `${title}, tab B`, menu);
    // Both games over, each tab at its name prompt with the table as it read it; then A saves, then B.
    await playToPrompt(a);
    await playToPrompt(b);
    await typeName(a, 'alice');
    await typeName(b, 'bob');
    const table = await storedBytes(b, 'highscor.dat');
    expectNames(table, ['alice', 'bob', ...keep], title);
    console.log(`${title}: alice and bob both kept (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

const cases = [];
// CASE=words runs only the cases whose titles hold them.
const check = async (title, run) => {
    if (process.env.CASE && !title.includes(process.env.CASE)) return;
    try {
        await run();
    } catch (error) {
        cases.push(`${title}: ${error.message}`);
        console.log(`${title}: FAILED: ${error.message}`);
    }
};

async function main() {
    const menu = menuSnap('menu');
    const menu9 = menuSnap('menu9', Buffer.from([9, 0]));
    const names = ['ann', 'ben', 'cal', 'dee', 'eve', 'fay', 'gus', 'hal', 'ida', 'jo'];
    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        await check('row 1, an empty profile', () => twoSaves(session, site, menu, 'an empty profile', {}));
        await check('row 1, the default table shown first', () =>
            twoSaves(session, site, menu, 'the default table shown first', {}, async a => {
                // The scores' column (x from 544, rows 134 to 366) lit, and no menu: the table waits for Esc.
                await pressUntil(a, 'Digit2', async () =>
                    !(await showsMenu(a)) && (await litIn(a, 544, 134, 96, 232)) > 100, 'the table');
                const fresh = await until('the default table in storage', () => storedBytes(a, 'highscor.dat'),
                                          10000);
                // The game's new file: "0000" score texts, 250 bytes.
                if (fresh.length !== 250 || decodeTable(fresh)[0].score !== '0000')
                    throw new Error(`the stored default is ${fresh.toString('hex')}`);
                await pressUntil(a, 'Escape', () => showsMenu(a), 'the menu after the table');
            }));
        await check('row 1, bytes after the 20th record', () =>
            twoSaves(session, site, menu, 'bytes after the 20th record',
                     { 'highscor.dat': { bytes: [...tableBytes(zeroTable(names), [1, 2, 3, 4, 5])] } }, null,
                     ['jo', 'ida']));
        const long = 'a name of more than twenty characters';
        await check('row 1, a name longer than 20 characters', () =>
            twoSaves(session, site, menu, 'a name longer than 20 characters',
                     { 'highscor.dat': { bytes: [...tableBytes(zeroTable([...names.slice(0, 9), long]))] } }, null,
                     [long.slice(0, 20)]));

        await check('row 20, an entry of another type', async () => {
            const first = await freshStorage(session, site);
            const table = tableBytes(zeroTable(names));
            await storage(first, 'put', 'highscor.dat', { bytes: [...table] });
            await storage(first, 'put', 'ketralon.dat', { bytes: [9, 0] });
            // A link, as a file system's entry would say (mode 120777): no file of the game's.
            await storage(first, 'put', 'Link', { mode: 0o120777 });
            const a = await openTab(session, site.url, 'row 20', menu9);
            await tap(a, 'Digit5');
            await until('the quit', () => ended(a), 10000);
            const settings = await storedBytes(a, 'ketralon.dat');
            if (!Buffer.isBuffer(settings) || !settings.equals(Buffer.from([9, 0])))
                throw new Error(`the quit stored ketralon.dat ${JSON.stringify(settings)}, not 0900`);
            if (!(await storedBytes(a, 'highscor.dat')).equals(table)) throw new Error('the table changed');
            const report = await a.evaluate(() => (window.ketralonPage.storageProblems || (() => []))());
            if (!report.some(line => line.includes('/save/Link')))
                throw new Error(`the odd entry not reported: ${JSON.stringify(report)}`);
            console.log(`row 20: the menu shows delay 9, the quit keeps it; reported: ${report.join('; ')}`);
        });
        await check('row 20, a stored ketralon.dat the page cannot read', async () => {
            const first = await freshStorage(session, site);
            await storage(first, 'put', 'ketralon.dat', { contents: 'not bytes' });
            const a = await openTab(session, site.url, 'row 20, ketralon.dat', menu);
            await tap(a, 'Digit5');
            await until('the end', () => ended(a), 10000);
            const after = await storage(a, 'get', 'ketralon.dat');
            if (Array.isArray(after)) throw new Error(`ketralon.dat written over: ${JSON.stringify(after)}`);
            const lines = await a.evaluate(() => window.ketralonPage.lines());
            const code = await a.$eval('#ending', e => Number(e.dataset.code));
            if (!lines.some(l => l.includes('Run-time error') && l.includes('(ketralon.dat)')) || code === 0)
                throw new Error(`the quit ended with ${code}: ${JSON.stringify(lines)}`);
            console.log(`row 20: the unreadable ketralon.dat kept; the quit reports ${lines[lines.length - 1]}`);
        });
        await check('row 21, a 30 MB stored highscor.dat', async () => {
            const first = await freshStorage(session, site);
            const head = [...tableBytes(zeroTable(names))];
            await storage(first, 'put', 'highscor.dat', { big: 30 << 20, head });
            const a = await openTab(session, site.url, 'row 21', menu);
            await tap(a, 'Digit2');
            await until('the run-time error', () => ended(a), 10000);
            const shown = await a.$eval('#ending pre', pre => pre.textContent);
            const code = await a.$eval('#ending', e => Number(e.dataset.code));
            if (!/Run-time error \d+: .*\(highscor\.dat\)/.test(shown) || code === 0)
                throw new Error(`the ending shows ${JSON.stringify(shown)} (${code})`);
            const kept = await storedBytes(a, 'highscor.dat');
            if (!Buffer.isBuffer(kept) || kept.length !== 30 << 20) throw new Error('the stored table changed');
            console.log(`row 21: a 30 MB table ends with ${JSON.stringify(shown.trim())} (${code}), kept as stored`);
        });
        await check('storage off', async () => {
            const first = await freshStorage(session, site);
            await storage(first, 'put', 'ketralon.dat', { bytes: [9, 0] });
            // A folder of the tab's own, as a recording played in the page has: its settings say delay 4.
            const a = await openTab(session, site.url, 'storage off', menuSnap('menu4', Buffer.from([4, 0])), () => {
                ketralonStorage.turnOff();
                FS.mkdir('/save');
                FS.writeFile('/save/ketralon.dat', new Uint8Array([4, 0]));
            });
            await tap(a, 'Digit5');
            await until('the quit', () => ended(a), 10000);
            const saved = await a.evaluate(() => Array.from(FS.readFile('/save/ketralon.dat')));
            const kept = await storedBytes(a, 'ketralon.dat');
            const others = [await storage(a, 'get', 'highscor.dat'), await storage(a, 'get', 'last-session.replay')];
            if (JSON.stringify(saved) !== '[4,0]' || !kept.equals(Buffer.from([9, 0])) || others.some(o => o !== null))
                throw new Error(`storage off: the folder's ketralon.dat ${saved}, storage's ${kept.toString('hex')}`);
            console.log('storage off: the tab played on its own folder, storage untouched');
        });
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) cases.push(...problems);
    if (cases.length) throw new Error(cases.join('\n'));
}

finish('two tabs test', work, main);

