// recordings_test.mjs -- the page's recordings in Chromium: downloaded through its buttons, watched in it.
//
//   node recordings_test.mjs SITE_DIR HEADLESS DATA_DIR [GAME]
//
// With GAME (the window), the recording watched is one the window made under an Xvfb of the test's own: keys
// sent by xdotool (1, Space held), then the window told to close (SIGTERM) mid-game.
// A session played in the page, downloaded by the "last session" button, replays on ketralon-headless --replay
// to the highscor.dat and ketralon.dat the game left in the page's folder. On the next visit the button gives
// what storage kept, and "the one before" gives the same once the new session has started. A recording that
// ketralon-headless --record made (or the window's) plays in the page ("watch…"): Space stands it still and
// lets it go on, and once played out it shows the very frame that ketralon-headless --replay --dump leaves as
// `last` (each colour from the 6-bit DAC as v << 2 | v >> 4); a key gives the page back to the player's game,
// not reloaded, which takes keys again; F7 and then Esc in a second watch, of a recording dropped on the page,
// stop it. What storage keeps for the site (the player's PC choice too) is unchanged by watching.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serveSite } from './site_server.mjs';
import { finish, sleep, startBrowser, startXvfb, tap, until } from './browser.mjs';

const [siteDir, headless, dataDir, game] = process.argv.slice(2).map(p => resolve(p));
if (!siteDir || !headless || !dataDir) {
    console.error('usage: node recordings_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'ketralon-recordings-'));
const downloads = join(work, 'downloads');
const problems = [];

function headlessRun(dir, args) {
    mkdirSync(dir, { recursive: true });
    return spawnSync(headless, [...args, '--data-dir', dataDir], { cwd: dir, encoding: 'latin1', timeout: 60000 });
}

// The file a button of the page downloads.
async function downloaded(page, button) {
    rmSync(downloads, { recursive: true, force: true });
    mkdirSync(downloads);
    await page.click(button);
    const name = await until(`a download from ${button}`, () => readdirSync(downloads).find(f => f.endsWith('.replay')),
                             10000);
    return readFileSync(join(downloads, name));
}

const fileOf = (dir, f) => (existsSync(join(dir, f)) ? readFileSync(join(dir, f)) : null);
const gameFile = async (page, f) => {
    const bytes = await page.evaluate(f => {
        try { return Array.from(FS.readFile('/save/' + f)); } catch (e) { return null; }
    }, f);
    return bytes && Buffer.from(bytes);
};
const kept = page => page.evaluate(async () => {
    const files = {};
    for (const f of ['highscor.dat', 'ketralon.dat', 'last-session.replay', 'previous-session.replay'])
        files[f] = JSON.stringify(await window.ketralonPage.stored(f));
    return { files, local: JSON.stringify(Object.entries(localStorage)) };
});
const clock = target => target.evaluate(() => window.ketralonPage.clockMs());
// The menu spins on the keys without waiting: the game's clock stands still there, after the intro's waits.
async function atMenu(page) {
    let last = -1;
    await until('the menu', async () => {
        const now = await clock(page);
        const there = now > 3000 && now === last;
        last = now;
        return there;
    }, 30000, 400);
}

// A session in the window: the menu, a game with Space held, the window closed; its recording's path.
async function windowRecording() {
    const dir = join(work, 'window');
    mkdirSync(join(dir, 'home'), { recursive: true });
    const x = await startXvfb();
    const env = { ...process.env, DISPLAY: x.display, HOME: join(dir, 'home'), XDG_CONFIG_HOME: join(dir, 'home'),
                  XDG_DATA_HOME: join(dir, 'home') };
    const xdo = (...args) => spawnSync('xdotool', args, { env, encoding: 'latin1' });
    const child = spawn(game, ['--data-dir', dataDir, '--save-dir', join(dir, 'save'), '--record', join(dir, 'rec'),
                               '--machine', '486'], { cwd: dir, env, stdio: 'ignore' });
    const ended = new Promise(done => child.on('exit', done));
    try {
        const win = await until('the window', () => xdo('search', '--name', '^ketralon( |$)').stdout.split('\n')[0],
                                20000);
        xdo('windowfocus', '--sync', win);
        await sleep(8000);  // the intro, then the menu
        xdo('keydown', '1');
        await sleep(100);
        xdo('keyup', '1');
        await sleep(1000);
        xdo('keydown', 'space');
        await sleep(2500);
        xdo('keyup', 'space');
        await sleep(500);
        child.kill('SIGTERM');
        await Promise.race([ended, sleep(10000)]);
    } finally {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
        x.stop();
    }
    const text = readFileSync(join(dir, 'rec'), 'latin1');
    if (!/ byte 0x39\n/.test(text) || !/ quit\n# end of recording\n$/.test(text))
        throw new Error(`the window's recording has no Space or does not end with its quit:\n${text}`);
    return join(dir, 'rec');
}

async function main() {
    // The recording to watch, and the frame its replay ends on.
    const rec = join(work, 'made');
    // Its keys come at times the game's own waits reach (5538 ms is the intro's end), as in a window's
    // recording: the headless clock moves on at a poll point, a real-time one does not.
    writeFileSync(join(rec + '.script'),
                  'seed 11\n5538 press 1\n5600 release 1\n6600 press space\n8500 release space\n');
    headlessRun(rec, ['--script', '../made.script', '--save-dir', 'game', '--record', 'rec']);
    const watched = game ? await windowRecording() : join(rec, 'rec');
    const last = headlessRun(join(work, 'replayed'), ['--replay', watched, '--save-dir', 'game', '--dump', 'dump']);
    if (last.status !== 0 || !existsSync(join(work, 'replayed', 'dump', 'last.frame')))
        throw new Error(`ketralon-headless made no last frame: ${last.stderr}`);
    const expected = { frame: readFileSync(join(work, 'replayed', 'dump', 'last.frame')).toString('base64'),
                       dac: readFileSync(join(work, 'replayed', 'dump', 'last.dac')).toString('base64') };

    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        const page = (await session.browser.pages())[0];
        page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
        page.on('pageerror', e => problems.push(`page error: ${e.message}`));
        page.on('response', r => { if (r.status() >= 400) problems.push(`HTTP ${r.status()} for ${r.url()}`); });
        const cdp = await session.browser.target().createCDPSession();
        await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
        const open = async () => {
            await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
            await page.click('#start');
            await atMenu(page);
        };

        // A session: the delay raised, a game with Space held, a name typed into the table, key 5.
        await page.goto(site.url);
        await open();
        await tap(page, 'Digit4');
        await tap(page, 'Digit1');
        await page.keyboard.down('Space');
        await until('a kill', () => page.evaluate(() => window.ketralonPage.score() >= 1), 20000);
        await page.keyboard.up('Space');
        await tap(page, 'Escape');
        await sleep(1500);
        for (const key of ['KeyA', 'KeyN', 'KeyN', 'Enter']) await tap(page, key);
        await sleep(2500);
        await tap(page, 'Digit5');  // the settings are saved at the end
        await until('the end', () => page.evaluate(() => window.ketralonPage.ended()), 10000);
        const played = await downloaded(page, '#recordings button:nth-of-type(1)');
        writeFileSync(join(work, 'session.replay'), played);
        const replay = headlessRun(join(work, 'session'), ['--replay', '../session.replay', '--save-dir', 'saves']);
        if (replay.status !== 0)
            throw new Error(`--replay of the downloaded session ended ${replay.status}: ${replay.stderr}`);
        for (const f of ['highscor.dat', 'ketralon.dat']) {
            const theirs = await gameFile(page, f), ours = fileOf(join(work, 'session', 'saves'), f);
            if (!theirs || !ours || !theirs.equals(ours))
                throw new Error(`${f}: the page left ${theirs && theirs.toString('hex')}, ` +
                                `the replay ${ours && ours.toString('hex')}`);
        }
        console.log(`the downloaded session (${played.length} bytes) replays headless to the page's highscor.dat ` +
                    'and ketralon.dat');

        // The next visit: the last session from storage, then as the one before.
        await page.reload();
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
        const stored = Buffer.from(await page.evaluate(() => window.ketralonPage.lastSession()), 'utf8');
        const before = await downloaded(page, '#recordings button:nth-of-type(1)');
        if (!before.equals(stored)) throw new Error('before a game, "last session" is not the one storage keeps');
        await page.click('#start');
        await atMenu(page);
        const previous = await downloaded(page, '#recordings button:nth-of-type(2)');
        if (!previous.equals(stored)) throw new Error('"the one before" is not the session storage kept');
        console.log('the next visit downloads the kept session, and the same as the one before once it plays');

        // Watching, while the player's game waits at its menu.
        const keptBefore = await kept(page);
        await page.evaluate(() => { window.notReloaded = true; });
        // Chosen through the button's file chooser, or dropped on the page.
        const watch = async (file, drop) => {
            if (drop) {
                const data = { items: [], files: [file], dragOperationsMask: 1 };
                const pageCdp = await page.createCDPSession();
                for (const type of ['dragEnter', 'dragOver', 'drop'])
                    await pageCdp.send('Input.dispatchDragEvent', { type, x: 300, y: 300, data });
                await pageCdp.detach();
            } else {
                await (await page.$('#recordings input[type=file]')).uploadFile(file);
            }
            const frame = await until('the replay\'s frame',
                                      () => page.frames().find(f => f.url().endsWith('#watch')), 10000);
            await until('the replay to start',
                        () => frame.evaluate(() => window.ketralonPage?.started()).catch(() => false), 20000);
            await frame.evaluate(() => document.getElementById('screen').focus());
            return frame;
        };
        const frame = await watch(watched);
        await until('the replayed game', async () => (await clock(frame)) >= 7000, 20000);
        await tap(page, 'Space');
        const still = await clock(frame);
        await sleep(1000);
        if ((await clock(frame)) !== still) throw new Error('Space does not stand the replay still');
        await tap(page, 'Space');
        await until('the replay to go on', async () => (await clock(frame)) > still, 3000);
        await until('the replay to be over',
                    () => frame.evaluate(() => /over/.test(document.getElementById('status').textContent)), 30000);
        await sleep(500);
        const diff = await frame.evaluate(({ frame: f64, dac: d64 }) => {
            const bytes = text => Uint8Array.from(atob(text), c => c.charCodeAt(0));
            const f = bytes(f64), d = bytes(d64);
            const shown = window.ketralonPage.picture();
            let count = 0;
            for (let i = 0; i < 640 * 480; i++)
                for (let k = 0; k < 3; k++) {
                    const v = d[f[i] * 3 + k];
                    if (shown[i * 4 + k] !== ((v << 2) | (v >> 4))) count++;
                }
            return count;
        }, expected);
        if (diff !== 0) throw new Error(`the replay's last frame differs from the headless replay's in ${diff} bytes`);
        const text = readFileSync(watched, 'latin1');
        const endMs = /(\d+):\d+ quit|(\d+):\d+ byte [^\n]*\n# end/.exec(text)?.slice(1).find(Boolean);
        console.log(`${game ? 'the window\'s' : 'a headless'} recording (${text.split('\n').length - 1} lines, ` +
                    `ending at ${endMs} ms) plays in the page to ` +
                    'the headless replay\'s last frame; Space stands it still');
        await tap(page, 'KeyA');
        await until('the player\'s page back', () => page.evaluate(() => !window.ketralonRecordings.watching()), 5000);
        if (!(await page.evaluate(() => window.notReloaded))) throw new Error('the page was reloaded');

        const second = await watch(join(rec, 'rec'), true);
        await until('the replay to run', async () => (await clock(second)) >= 1000, 20000);
        // Another PC chosen while watching (F7: the recording's is the fastest) is not kept as the player's choice.
        const pc = await second.evaluate(() => window.ketralonPage.machine());
        await tap(page, 'F7');
        await until('F7 to choose another PC',
                    () => second.evaluate(pc => window.ketralonPage.machine() !== pc, pc), 3000);
        await tap(page, 'Escape');
        await until('Esc to stop the replay', () => page.evaluate(() => !window.ketralonRecordings.watching()), 5000);
        const keptAfter = await kept(page);
        if (JSON.stringify(keptAfter) !== JSON.stringify(keptBefore))
            throw new Error('watching changed what storage keeps');
        const frames = await page.evaluate(() => window.ketralonPage.frames());
        await tap(page, 'Digit1');
        await until('the player\'s game to start',
                    () => page.evaluate(f => window.ketralonPage.frames() > f + 10, frames), 10000);
        console.log('a recording dropped on the page plays; Esc stops it; the player\'s game goes on, not reloaded; ' +
                    'storage as it was');
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) throw new Error(problems.join('\n'));
}

finish('recordings test', work, main);

