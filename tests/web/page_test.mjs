// page_test.mjs -- the game's page in a real Chromium: what it shows, the keys it takes, what it keeps.
//
//   node page_test.mjs SITE_DIR HEADLESS DATA_DIR
//
// The pictures the canvas must show exactly come from ketralon-headless given the same keys (and, for the
// high-score table, the same file the page saved); the canvas is read back (ketralonPage.picture) and each
// colour computed from the snap's 6-bit DAC as v << 2 | v >> 4. One browser, one profile, in this order:
// tab A loads (only from the test's own server, no console error), shows the intro, then the menu; key 4
// and key 3 change the delay shown; key 1 starts a game; Pause, and the window's focus lost, stand it still
// (a key held is let go), F8 and F7 step the period PC; a tab opened in front hides A and its clock and
// frame count stand still for 3 s, then move again once A is in front; Space held kills; Esc ends the game;
// a typed name and Enter put it in the table; key 2 shows it. The session so far, as the browser's storage
// keeps it (last-session.replay), and then the whole of it once key 5 has ended it, each played with
// ketralon-headless --replay, leave the same highscor.dat and ketralon.dat as storage holds. After a reload key
// 2 still shows the result. Tab B opens beside A; A and B each save a result, and both are in the table; key 5
// shows the farewell lines.
// The test's folder is removed at its end, also when it fails, unless KEEP is set.
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { untilKillOrEnd } from './round.mjs';
import { serveSite } from './site_server.mjs';
import { finish, sleep, startBrowser, tap, until } from './browser.mjs';

const [siteDir, headless, dataDir] = process.argv.slice(2).map(p => resolve(p));
if (!siteDir || !headless || !dataDir) {
    console.error('usage: node page_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}

const work = mkdtempSync(join(tmpdir(), 'ketralon-page-'));
const problems = [];  // console errors, failed or foreign requests: any one fails the test

// ---- what the headless machine shows for the same keys ------------------------------------------------
function runHeadless(name, script, files = {}) {
    const dir = join(work, name);
    cpSync(dataDir, dir, { recursive: true });
    for (const [file, bytes] of Object.entries(files)) writeFileSync(join(dir, file), bytes);
    writeFileSync(join(dir, 'script'), script);
    let stdout = '';
    try {
        stdout = execFileSync(headless, ['--script', 'script', '--dump', dir], { cwd: dir, encoding: 'latin1' });
    } catch (error) {
        throw new Error(`ketralon-headless (${name}) failed: ${error.stderr || error.message}`);
    }
    const snaps = {};
    for (const f of readdirSync(dir).filter(f => f.endsWith('.frame'))) {
        const snap = f.slice(0, -'.frame'.length);
        snaps[snap] = { frame: readFileSync(join(dir, f)).toString('base64'),
                        dac: readFileSync(join(dir, snap + '.dac')).toString('base64') };
    }
    return { snaps, lines: stdout.split('\n').filter(line => line !== '') };
}

// A run that ends with a run-time error: highscor.dat is a folder. Its lines on stderr.
function runHeadlessFailing(name, script) {
    const dir = join(work, name);
    cpSync(dataDir, dir, { recursive: true });
    mkdirSync(join(dir, 'highscor.dat'));
    writeFileSync(join(dir, 'script'), script);
    const run = spawnSync(headless, ['--script', 'script'], { cwd: dir, encoding: 'latin1' });
    if (run.status === 0) throw new Error('ketralon-headless ran without an error with highscor.dat a folder');
    return { code: run.status, lines: run.stderr.split('\n').filter(line => line !== '') };
}

// A recording from the page's storage played with --replay: the exit code, stderr, and the two files it left.
function replayHeadless(name, recording) {
    const dir = join(work, name);
    mkdirSync(dir);
    writeFileSync(join(dir, 'session.replay'), recording);
    const run = spawnSync(headless, ['--replay', 'session.replay', '--save-dir', 'saves', '--data-dir', dataDir,
                                     '--trace', 'trace'], { cwd: dir, encoding: 'latin1', timeout: 120000 });
    const left = f => (existsSync(join(dir, 'saves', f)) ? readFileSync(join(dir, 'saves', f)) : null);
    const trace = existsSync(join(dir, 'trace')) ? readFileSync(join(dir, 'trace'), 'latin1') : '';
    return { code: run.status, err: run.stderr, trace: trace.split('\n').filter(l => l).map(l => JSON.parse(l)),
             files: { 'highscor.dat': left('highscor.dat'), 'ketralon.dat': left('ketralon.dat') } };
}

// The high-score file's names and scores, each record a length byte and its characters plus 9Dh.
function decodeTable(bytes) {
    const records = [];
    let at = 0;
    while (at < bytes.length) {
        const length = bytes[at];
        records.push(String.fromCharCode(...bytes.subarray(at + 1, at + 1 + length).map(b => (b - 0x9d) & 0xff)));
        at += 1 + length;
    }
    if (records.length !== 20) throw new Error(`high-score file of ${records.length} records`);
    return records.slice(0, 10).map((name, i) => ({ name, score: Number(records[10 + i]) }));
}

// ---- the page -------------------------------------------------------------------------------------------
function watch(page, siteUrl) {
    const origin = new URL(siteUrl).origin;
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    page.on('requestfailed', r => problems.push(`request failed: ${r.url()}`));
    page.on('response', r => { if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`); });
    page.on('request', r => {
        const url = r.url();
        if (!url.startsWith('data:') && !url.startsWith('blob:') && new URL(url).origin !== origin)
            problems.push(`request to another host: ${url}`);
    });
}

async function installExpected(page, snaps) {
    await page.evaluate(snaps => {
        window.testExpected = window.testExpected || {};
        for (const [name, { frame, dac }] of Object.entries(snaps)) {
            const f = Uint8Array.from(atob(frame), c => c.charCodeAt(0));
            const d = Uint8Array.from(atob(dac), c => c.charCodeAt(0));
            const rgba = new Uint8ClampedArray(640 * 480 * 4);
            for (let i = 0; i < 640 * 480; i++) {
                for (let k = 0; k < 3; k++) {
                    const v = d[f[i] * 3 + k];
                    rgba[i * 4 + k] = (v << 2) | (v >> 4);
                }
                rgba[i * 4 + 3] = 255;
            }
            window.testExpected[name] = rgba;
        }
    }, snaps);
}

// How many canvas bytes differ from a snap (0: the same picture), and where the first one is.
function canvasDiff(page, name) {
    return page.evaluate(name => {
        const shown = window.ketralonPage.picture();
        const want = window.testExpected[name];
        let count = 0, first = -1;
        for (let i = 0; i < want.length; i++)
            if (shown[i] !== want[i]) {
                if (first < 0) first = i;
                count++;
            }
        return { count, first: first < 0 ? null : { x: (first >> 2) % 640, y: Math.floor((first >> 2) / 640) } };
    }, name);
}

async function untilShows(page, name, timeoutMs) {
    let last;
    try {
        await until(`the canvas to show ${name}`, async () => (last = await canvasDiff(page, name)).count === 0,
                    timeoutMs, 150);
    } catch (error) {
        if (!last) throw error;
        const png = await page.evaluate(() => window.ketralonPage.picturePng());
        writeFileSync(join(work, `shown-${name}.png`), Buffer.from(png, 'base64'));
        throw new Error(`${error.message}: ${last.count} bytes differ, the first at ${JSON.stringify(last.first)}`);
    }
}

const state = page => page.evaluate(() => ({
    clock: window.ketralonPage.clockMs(), frames: window.ketralonPage.frames(),
    score: window.ketralonPage.score(), hidden: document.hidden,
}));
const stored = async (page, name) => {
    const bytes = await page.evaluate(name => window.ketralonPage.stored(name), name);
    return bytes && Buffer.from(bytes);
};
const sameBytes = (x, y) => (x === null || y === null ? x === y : x.equals(y));

// A trace line's game state alone: without the clock, the frame and game numbers, the end and machineMs.
function gameState(line) {
    const { t, frame, game, end, machineMs, ...state } = typeof line === 'string' ? JSON.parse(line) : line;
    return JSON.stringify(state);
}

// The recording storage holds, replayed to its end, leaves the files storage holds, and its last game ended
// by Esc ends in the state the page's did (the freaks are the seed's: the files alone would not show it).
async function replaysToStoredFiles(page, what, recording, lastEscState) {
    const run = replayHeadless(what, recording);
    if (run.code !== 0) throw new Error(`--replay of ${what} ended with ${run.code}: ${run.err}`);
    const escs = run.trace.filter(line => line.end === 'esc');
    if (!escs.length || gameState(escs[escs.length - 1]) !== gameState(lastEscState))
        throw new Error(`--replay of ${what}: the last game ended by Esc ends in ` +
                        `${escs.length ? gameState(escs[escs.length - 1]) : 'none'}, the page's in ` +
                        gameState(lastEscState));
    for (const name of ['highscor.dat', 'ketralon.dat']) {
        const kept = await stored(page, name);
        if (!sameBytes(run.files[name], kept))
            throw new Error(`--replay of ${what}: ${name} ${run.files[name] && run.files[name].toString('hex')}, ` +
                            `storage holds ${kept && kept.toString('hex')}`);
    }
}
const savedTable = async page => Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/save/highscor.dat'))));

// The game's clock and frame count stand for a second, and the page says it is paused.
async function standsStill(page, when) {
    await until(`the page to say it is paused ${when}`,
                async () => (await page.$eval('#status', e => e.textContent)).startsWith('paused'), 3000);
    const s0 = await state(page);
    await sleep(1000);
    const s1 = await state(page);
    if (s1.clock !== s0.clock || s1.frames !== s0.frames)
        throw new Error(`${when}, the game went on: ${JSON.stringify(s0)} -> ${JSON.stringify(s1)}`);
}

async function goesOn(page, when) {
    const s0 = await state(page);
    await until(`the game to go on ${when}`, async () => (await state(page)).frames > s0.frames + 10, 5000);
    if (await page.$eval('#status', e => e.textContent)) throw new Error(`${when}, the page still says paused`);
}

async function openAndStart(page, url, snaps) {
    await page.goto(url);
    await installExpected(page, snaps);
    await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
    await page.click('#start');
}

// One game from the menu: Space held until a kill, Esc, the name typed, Enter. The game's kill count back,
// and its state at the end as a trace line. A game that the freaks end before any kill is played again (at
// most three times).
async function playGame(page, name) {
    for (let attempt = 1; ; attempt++) {
        const before = (await state(page)).frames;
        await tap(page, 'Digit1');
        await until('the game to run', async () => (await state(page)).frames > before + 10, 10000);
        await page.keyboard.down('Space');
        const last = await untilKillOrEnd(page);
        await page.keyboard.up('Space');
        if (last.score >= 1) break;
        if (attempt === 3) throw new Error('three games without a kill with Space held');
        await sleep(4000);  // the game-over screen of a game without a place in the table, then the menu
    }
    await tap(page, 'Escape');
    await sleep(500);
    const ended = await state(page);
    const endState = await page.evaluate(() => window.ketralonPage.gameState());
    await sleep(1000);
    if ((await state(page)).frames !== ended.frames) throw new Error('frames still go on after Esc');
    await sleep(1000);
    for (const c of name) await tap(page, 'Key' + c.toUpperCase());
    await tap(page, 'Enter');
    await sleep(1500);
    return { score: ended.score, endState };
}

function expectEntries(table, entries, where) {
    for (const { name, score } of entries)
        if (!table.some(e => e.name === name && e.score === score))
            throw new Error(`${where}: no entry ${name} ${score} in ${JSON.stringify(table)}`);
}

async function main() {
    const menus = runHeadless('menus', '20000 snap menu\n+100 tap 4\n+500 tap a\n+500 snap menu4\n' +
                                       '+100 tap 3\n+500 tap a\n+500 snap menu3\n+100 tap 5\n');
    for (const name of ['menu', 'menu4', 'menu3'])
        if (!menus.snaps[name]) throw new Error(`ketralon-headless made no snap ${name}`);
    if (menus.snaps.menu.frame === menus.snaps.menu4.frame) throw new Error('the delay shown does not change');
    const failing = runHeadlessFailing('error', '20000 tap 2\n+3000 tap 5\n');
    const tableSnap = (name, bytes) =>
        runHeadless(name, '20000 tap 2\n+3000 snap table\n+100 tap esc\n+3000 tap 5\n', { 'highscor.dat': bytes })
            .snaps.table;

    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        const a = (await session.browser.pages())[0];
        watch(a, site.url);
        const started = Date.now();
        await openAndStart(a, site.url, menus.snaps);
        await until('the intro', () => a.evaluate(() => {
            const d = window.ketralonPage.picture();
            let lit = 0;
            for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
            return lit > 10000;
        }), 15000);
        if ((await canvasDiff(a, 'menu')).count === 0) throw new Error('the menu came without an intro');
        await untilShows(a, 'menu', 40000);
        console.log(`menu shown exactly ${((Date.now() - started) / 1000).toFixed(1)} s after navigation`);
        // The period PC: the window game's default, its modelled work on top of the game's clock.
        const pc = await a.evaluate(() => ({ machine: window.ketralonPage.machine(),
                                             shown: document.getElementById('machine').value,
                                             clock: window.ketralonPage.clockMs(),
                                             machineMs: window.ketralonPage.machineMs() }));
        if (pc.machine !== '486' || pc.shown !== '486') throw new Error(`the page plays on ${JSON.stringify(pc)}`);
        // The intro's picture alone is about half a second of a 486's work.
        if (!(pc.machineMs > pc.clock + 400))
            throw new Error(`no modelled work on the 486 by the menu: ${JSON.stringify(pc)}`);
        console.log(`on the 486 by default: ${Math.round(pc.machineMs)} ms lived through at ${pc.clock} ms of ` +
                    'the game\'s clock');

        await tap(a, 'Digit4');
        await tap(a, 'KeyA');
        await untilShows(a, 'menu4', 5000);
        await tap(a, 'Digit3');
        await tap(a, 'KeyA');
        await untilShows(a, 'menu3', 5000);
        console.log('keys 4 and 3 change the delay shown');

        // A game: paused by the Pause key and by the page's window losing the focus, hidden behind a tab
        // opened in front, then shown again.
        const before = (await state(a)).frames;
        await tap(a, 'Digit1');
        await until('the game to run', async () => (await state(a)).frames > before + 20, 10000);
        if ((await canvasDiff(a, 'menu')).count === 0) throw new Error('key 1 left the menu on the canvas');
        await tap(a, 'Pause');
        await standsStill(a, 'after Pause');
        await tap(a, 'Pause');
        await goesOn(a, 'after Pause again');
        // Left held as the focus goes: let go at once (its release would never come), and the game stands.
        await a.keyboard.down('ArrowLeft');
        await until('Left to be held', () => a.evaluate(() => window.ketralonPage.keyState(0x4b) === 1), 3000);
        await a.evaluate(() => window.dispatchEvent(new Event('blur')));
        await until('Left let go', () => a.evaluate(() => window.ketralonPage.keyState(0x4b) === 0), 3000);
        await standsStill(a, 'without the focus');
        await a.keyboard.up('ArrowLeft');
        await a.evaluate(() => window.dispatchEvent(new Event('focus')));
        await goesOn(a, 'with the focus back');
        if (await a.evaluate(() => window.ketralonPage.keyState(0x4b)) !== 0) throw new Error('Left held again');
        // F8 and F7 step the period PC, as in the window: the choice shown and kept follows.
        for (const [key, want] of [['F8', 'pentium'], ['F7', '486']]) {
            await tap(a, key);
            await until(`${key} to choose the ${want}`, () => a.evaluate(want =>
                window.ketralonPage.machine() === want && document.getElementById('machine').value === want &&
                localStorage.getItem('ketralon.machine') === want, want), 3000);
        }
        console.log('Pause, the focus lost, F8 and F7 act in a game as in the window');
        const front = await session.browser.newPage();
        await until('tab A to be hidden', async () => (await state(a)).hidden, 5000);
        await sleep(200);
        const hidden0 = await state(a);
        await sleep(3000);
        const hidden1 = await state(a);
        if (hidden1.clock !== hidden0.clock || hidden1.frames !== hidden0.frames)
            throw new Error(`hidden, the game went on: ${JSON.stringify(hidden0)} -> ${JSON.stringify(hidden1)}`);
        await front.close();
        await a.bringToFront();
        await sleep(1000);
        const shown = await state(a);
        if (shown.hidden || !(shown.clock > hidden1.clock) || !(shown.frames > hidden1.frames))
            throw new Error(`shown again, the game stands: ${JSON.stringify(hidden1)} -> ${JSON.stringify(shown)}`);
        console.log(`hidden 3 s: clock ${hidden0.clock} ms and frame ${hidden0.frames} stood; shown: ` +
                    `${shown.clock} ms, frame ${shown.frames}`);
        await tap(a, 'Escape');
        await sleep(2500);
        if (await a.evaluate(() => window.ketralonPage.ended()))
            throw new Error(`the program ended: ${JSON.stringify(await a.evaluate(() => window.ketralonPage.lines()))}`);
        await tap(a, 'Enter');  // a game without a kill has no place: the table is shown, or nothing waits
        await untilShows(a, 'menu', 15000);

        // A result in the table, on the canvas, and still there after a reload.
        const { score: alice, endState: aliceEnd } = await playGame(a, 'alice');
        const afterGame = await savedTable(a);
        expectEntries(decodeTable(afterGame), [{ name: 'alice', score: alice }], 'after the game');
        await installExpected(a, { table: tableSnap('table1', afterGame) });
        await tap(a, 'Digit2');
        await untilShows(a, 'table', 8000);
        await tap(a, 'Escape');
        console.log(`alice ${alice} in the table; key 2 shows it`);

        // The session as storage keeps it while it goes on (what a closed tab would leave): up to the save,
        // without the last line.
        await until('the result in storage', async () => sameBytes(await stored(a, 'highscor.dat'), afterGame), 10000);
        const sofar = await a.evaluate(() => window.ketralonPage.lastSession());
        if (!sofar || !sofar.startsWith('# ketralon recording\n') || sofar.includes('# end of recording'))
            throw new Error(`storage holds as the session so far: ${JSON.stringify(sofar && sofar.slice(0, 200))}`);
        await replaysToStoredFiles(a, 'the session so far', sofar, aliceEnd);
        // The whole session, which key 5 ends: the settings saved too, the recording's last line written.
        await untilShows(a, 'menu', 8000);
        await tap(a, 'Digit5');
        const whole = await until('the whole session in storage', async () => {
            const text = await a.evaluate(() => window.ketralonPage.lastSession());
            return text && text.endsWith('# end of recording\n') && text;
        }, 10000);
        if (!whole.startsWith(sofar)) throw new Error('the whole session does not go on from the session so far');
        if (!(await stored(a, 'ketralon.dat'))) throw new Error('the quit left no ketralon.dat in storage');
        await replaysToStoredFiles(a, 'the whole session', whole, aliceEnd);
        console.log(`the session kept in storage (${whole.split('\n').length - 1} lines) replays headless to the ` +
                    'files storage holds, so far and whole');

        await a.reload();
        await installExpected(a, { ...menus.snaps, table: tableSnap('table1', afterGame) });
        await until('the page to be ready', () => a.evaluate(() => window.ketralonPage.ready()), 20000);
        await a.click('#start');
        await untilShows(a, 'menu', 40000);
        await tap(a, 'Digit2');
        await untilShows(a, 'table', 8000);
        await tap(a, 'Escape');
        await untilShows(a, 'menu', 8000);
        console.log('after a reload key 2 still shows it');

        // Two tabs, each with a result.
        const b = await session.browser.newPage();
        watch(b, site.url);
        await openAndStart(b, site.url + '?machine=native', menus.snaps);
        await untilShows(b, 'menu', 40000);
        const nativePc = await b.evaluate(() => ({ machine: window.ketralonPage.machine(),
                                                   clock: window.ketralonPage.clockMs(),
                                                   machineMs: window.ketralonPage.machineMs() }));
        if (nativePc.machine !== 'native' || nativePc.machineMs !== nativePc.clock)
            throw new Error(`?machine=native gave ${JSON.stringify(nativePc)}`);
        await a.bringToFront();
        await sleep(300);
        const carol = (await playGame(a, 'carol')).score;
        await b.bringToFront();
        await sleep(300);
        const dave = (await playGame(b, 'dave')).score;
        const both = await savedTable(b);
        expectEntries(decodeTable(both), [{ name: 'alice', score: alice }, { name: 'carol', score: carol },
                                          { name: 'dave', score: dave }], 'after a game in each tab');
        await installExpected(b, { table: tableSnap('table2', both) });
        await tap(b, 'Digit2');
        await untilShows(b, 'table', 8000);
        await tap(b, 'Escape');
        await untilShows(b, 'menu', 8000);
        console.log(`carol ${carol} (tab A) and dave ${dave} (tab B) both in the table`);

        await tap(b, 'Digit5');
        await until('the farewell', () => b.evaluate(() => window.ketralonPage.ended()), 5000);
        const farewell = (await b.$eval('#ending pre', pre => pre.textContent)).split('\n');
        if (JSON.stringify(farewell) !== JSON.stringify(menus.lines))
            throw new Error(`farewell ${JSON.stringify(farewell)}, not ${JSON.stringify(menus.lines)}`);
        if (!(await b.$eval('#ending', e => !e.hidden && !!e.querySelector('button'))))
            throw new Error('no button to start again');
        console.log(`key 5 shows the ${farewell.length} farewell lines`);

        // A run-time error: the line the PC's run gives, shown in the page instead of a frame.
        const c = await session.browser.newPage();
        watch(c, site.url);
        await openAndStart(c, site.url, menus.snaps);
        await untilShows(c, 'menu', 40000);
        // A choice of PC while the game runs is taken at once and kept for the next visit.
        await c.select('#machine', 'pentium');
        const chosen = await c.evaluate(() => ({ machine: window.ketralonPage.machine(),
                                                 kept: localStorage.getItem('ketralon.machine') }));
        if (chosen.machine !== 'pentium' || chosen.kept !== 'pentium')
            throw new Error(`choosing the pentium gave ${JSON.stringify(chosen)}`);
        // The table a folder in storage (an entry as IDBFS keeps a folder): the reload under the table's lock
        // brings it into the game's folder.
        await c.evaluate(() => new Promise((resolve, reject) => {
            const open = indexedDB.open('/save', 21);
            open.onerror = () => reject(open.error);
            open.onsuccess = () => {
                const tx = open.result.transaction(['FILE_DATA'], 'readwrite');
                tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o40755 }, '/save/highscor.dat');
                tx.oncomplete = () => { open.result.close(); resolve(); };
                tx.onerror = () => reject(tx.error);
            };
        }));
        await tap(c, 'Digit2');
        await until('the run-time error', () => c.evaluate(() => window.ketralonPage.ended()), 5000);
        const shownError = (await c.$eval('#ending pre', pre => pre.textContent)).split('\n');
        const code = await c.$eval('#ending', e => Number(e.dataset.code));
        if (JSON.stringify(shownError) !== JSON.stringify(failing.lines) || code !== failing.code)
            throw new Error(`run-time error ${JSON.stringify(shownError)} (${code}), not ` +
                            `${JSON.stringify(failing.lines)} (${failing.code})`);
        console.log(`a run-time error shows its line: ${shownError[0]}`);
        const asked = new Set(site.requests.map(r => r.path));
        if (!asked.has('/favicon.svg')) problems.push('the favicon was not asked for');
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) throw new Error(problems.join('\n'));
}

finish('page test', work, main);

