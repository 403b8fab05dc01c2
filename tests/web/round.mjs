// round.mjs -- what the page tests of the touch controls, the gamepads and the layout share: the pictures
// ketralon-headless shows for the same keys, the canvas compared with them, the page's own figures.
import { execFileSync } from 'node:child_process';
import { cpSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sleep, until } from './browser.mjs';

// The snaps (frame and 6-bit DAC, base64) a headless run of `script` makes in a folder of its own.
export function headlessSnaps(headless, dataDir, dir, script, files = {}) {
    cpSync(dataDir, dir, { recursive: true });
    for (const [file, bytes] of Object.entries(files)) writeFileSync(join(dir, file), bytes);
    writeFileSync(join(dir, 'script'), script);
    const out = execFileSync(headless, ['--script', 'script', '--dump', dir], { cwd: dir, encoding: 'latin1' });
    const snaps = {};
    for (const f of readdirSync(dir).filter(f => f.endsWith('.frame'))) {
        const name = f.slice(0, -'.frame'.length);
        snaps[name] = { frame: readFileSync(join(dir, f)).toString('base64'),
                        dac: readFileSync(join(dir, name + '.dac')).toString('base64') };
    }
    return { snaps, lines: out.split('\n').filter(line => line) };
}

// The menu, and the high-score table a highscor.dat gives.
export const menuScript = '20000 snap menu\n+100 tap 5\n';
export const tableScript = '20000 tap 2\n+3000 snap table\n+100 tap esc\n+3000 tap 5\n';

// The high-score file's names and scores: twenty records, each a length byte and its characters plus 9Dh.
export function decodeTable(bytes) {
    const records = [];
    for (let at = 0; at < bytes.length; at += 1 + bytes[at])
        records.push(String.fromCharCode(...bytes.subarray(at + 1, at + 1 + bytes[at]).map(b => (b - 0x9d) & 0xff)));
    if (records.length !== 20) throw new Error(`high-score file of ${records.length} records`);
    return records.slice(0, 10).map((name, i) => ({ name, score: Number(records[10 + i]) }));
}

// Console errors, failed requests and page errors: any one fails a test.
export function watch(page, problems) {
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    page.on('requestfailed', r => problems.push(`request failed: ${r.url()}`));
    page.on('response', r => { if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`); });
}

// Each colour from the snap's DAC as v << 2 | v >> 4, as the page shows it.
export async function installExpected(page, snaps) {
    await page.evaluate(snaps => {
        window.testExpected = window.testExpected || {};
        for (const [name, { frame, dac }] of Object.entries(snaps)) {
            const f = Uint8Array.from(atob(frame), c => c.charCodeAt(0));
            const d = Uint8Array.from(atob(dac), c => c.charCodeAt(0));
            const rgba = new Uint8ClampedArray(640 * 480 * 4).fill(255);
            for (let i = 0; i < 640 * 480; i++)
                for (let k = 0; k < 3; k++) rgba[i * 4 + k] = (d[f[i] * 3 + k] << 2) | (d[f[i] * 3 + k] >> 4);
            window.testExpected[name] = rgba;
        }
    }, snaps);
}

// How many canvas bytes differ from a snap: 0 for the same picture.
export function canvasDiff(page, name) {
    return page.evaluate(name => {
        const shown = window.ketralonPage.picture();
        const want = window.testExpected[name];
        let count = 0;
        for (let i = 0; i < want.length; i++) if (shown[i] !== want[i]) count++;
        return count;
    }, name);
}

export async function untilShows(page, name, timeoutMs) {
    let last;
    try {
        await until(`the canvas to show ${name}`, async () => (last = await canvasDiff(page, name)) === 0, timeoutMs, 150);
    } catch (error) {
        throw new Error(`${error.message}${last === undefined ? '' : `: ${last} bytes differ`}`);
    }
}

export const state = page => page.evaluate(() => ({
    frames: window.ketralonPage.frames(), score: window.ketralonPage.score(),
}));
// Until the game's first kill, or its end (the frame count standing still for ten looks): the last state.
export async function untilKillOrEnd(page) {
    let last = await state(page), still = 0;
    await until('a kill, or the end of the game', async () => {
        const now = await state(page);
        still = now.frames === last.frames ? still + 1 : 0;
        last = now;
        return now.score >= 1 || still >= 10;
    }, 40000);
    return last;
}
// The game's key-state entries (set-1 codes) that are held.
export const held = (page, codes) => page.evaluate(codes => codes.filter(c => window.ketralonPage.keyState(c) === 1), codes);
export const Codes = { Esc: 0x01, Space: 0x39, Up: 0x48, Left: 0x4b, Right: 0x4d, Down: 0x50 };
export const savedTable = async page =>
    Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/save/highscor.dat'))));

// One round as a player plays it with `input` (tap(control) and hold([controls]), controls named by the
// key they stand for): key 1, walking and firing held together until a kill, Esc, the name (enterName,
// which says the name the table is to hold), key 2 showing the table, Esc back to the menu. The menu is
// on the canvas when it is called; `snapTable(bytes)` gives the table's snap for a highscor.dat.
export async function playRound(page, input, enterName, snapTable) {
    const codes = [Codes.Right, Codes.Space];
    let score = 0;
    for (let attempt = 1; !score; attempt++) {
        const before = (await state(page)).frames;
        await input.tap('Digit1');
        await until('the game to run', async () => (await state(page)).frames > before + 20, 10000);
        await input.hold(['ArrowRight', 'Space']);
        await until('walk and fire held together', async () => (await held(page, codes)).length === 2, 3000, 20);
        await sleep(400);
        await input.hold(['Space']);
        await until('the walk let go, the fire still held',
                    async () => JSON.stringify(await held(page, codes)) === JSON.stringify([Codes.Space]), 3000, 20);
        const last = await untilKillOrEnd(page);
        await input.hold([]);
        await until('everything let go', async () => (await held(page, codes)).length === 0, 3000, 20);
        score = last.score;
        if (!score && attempt === 3) throw new Error('three games without a kill');
        if (!score) await sleep(4000);  // the game-over screen of a game without a place, then the menu
    }
    await input.tap('Escape');
    await sleep(500);
    score = (await state(page)).score;  // kills up to the end: a shot may land after the fire is let go
    await sleep(2000);
    const name = await enterName();
    await sleep(1500);
    const table = await savedTable(page);
    const entries = decodeTable(table);
    if (!entries.some(e => e.name === name && e.score === score))
        throw new Error(`no entry ${name} ${score} in ${JSON.stringify(entries)}`);
    await installExpected(page, { table: snapTable(table) });
    await input.tap('Digit2');
    await untilShows(page, 'table', 8000);
    await input.tap('Escape');
    await untilShows(page, 'menu', 8000);
    return { name, score };
}
