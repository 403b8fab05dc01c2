// board_page_test.mjs -- the board's page in Chromium: entries as the game's font shows their names, a declared
// profile that is markup shown as text, each recording downloadable as it was sent, the game's page on the
// same origin, and a game played there sent from it with the board's answer shown; after a second game the
// session sent again adds only that game.
//
//   node board_page_test.mjs BOARD HEADLESS DATA_DIR SITE_DIR
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { sleep, startBrowser, tap, until } from '../web/browser.mjs';

const [board, headless, data, site] = process.argv.slice(2).map(p => resolve(p));
const work = mkdtempSync(join(tmpdir(), 'ketralon-board-page-'));
let server, browser, failed = false;

function fail(message) {
    console.error(`board page test: ${message}`);
    failed = true;
}

// A recording of a game that kills, with NAME typed at its prompt and PROFILE declared in its header.
function record(seed, name, profile) {
    const dir = join(work, `rec${seed}`);
    mkdirSync(dir);
    writeFileSync(join(dir, 'script'), `seed ${seed}\n7100 tap 4\n+300 tap 1\n+1000 press space\n` +
                  `16000 release space\n26000 type ${name}\\n\n33000 tap 5\n`);
    execFileSync(headless, ['--script', 'script', '--data-dir', data, '--save-dir', 'game', '--record', 'rec'],
                 { cwd: dir, stdio: 'ignore' });
    const text = readFileSync(join(dir, 'rec'), 'utf8').replace(/^# machine .*$/m, `# machine ${profile}`);
    writeFileSync(join(dir, 'rec'), text);
    return text;
}

async function startBoard() {
    server = spawn(board, ['--listen', '127.0.0.1:0', '--exit-after-seconds', '120', '--database',
                           join(work, 'board.sqlite'), '--work-dir', join(work, 'verify'), '--verifier', headless,
                           '--data-dir', data, '--site', site], { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    return new Promise((resolve, reject) => {
        server.stderr.on('data', d => {
            log += d;
            const m = log.match(/listening on (http:\/\/[0-9.:]+)/);
            if (m) resolve(m[1]);
        });
        server.on('exit', code => reject(new Error(`the board ended (${code}): ${log}`)));
        setTimeout(() => reject(new Error('the board did not start')), 10000);
    });
}

async function submit(url, text) {
    const posted = await (await fetch(`${url}/api/runs`, { method: 'POST', body: text })).json();
    for (let i = 0; i < 200; i++) {
        const run = await (await fetch(`${url}/api/runs/${posted.id}`)).json();
        if (run.state !== 'waiting') return run;
        await new Promise(r => setTimeout(r, 50));
    }
    throw new Error(`run ${posted.id} still waiting`);
}

try {
    const url = await startBoard();
    const markup = '<b id=owned>bold</b>';
    const sent = [record(5, 'åsa öberg', '486'), record(6, 'bo', markup)];
    const runs = [];
    for (const text of sent) {
        const run = await submit(url, text);
        if (run.state !== 'verified') fail(`a recording was not verified: ${JSON.stringify(run)}`);
        runs.push(run);
    }
    ({ browser } = { browser: await startBrowser() });
    const page = await browser.browser.newPage();
    await page.goto(`${url}/board`, { waitUntil: 'load' });
    const rows = await page.$$eval('tbody tr', trs => trs.map(tr => [...tr.cells].map(td => td.textContent)));
    const expected = runs.map((run, i) => [run.entries[0].name, String(run.entries[0].score), '4',
                                           i === 0 ? '486' : markup]);
    expected.sort((a, b) => Number(b[1]) - Number(a[1]));
    const shown = rows.map(r => [r[1], r[2], r[3], r[4]]);
    if (JSON.stringify(shown) !== JSON.stringify(expected))
        fail(`the page shows ${JSON.stringify(shown)}, not ${JSON.stringify(expected)}`);
    if (!rows.some(r => r[1] === 'åsa öberg')) fail('the name with å and ö is not shown as the font draws it');
    if (await page.$('#owned')) fail('a declared profile became markup');
    // Each entry's recording, fetched from its link (by the test: the page's own policy allows no fetch), is
    // the text that was sent.
    const links = await page.$$eval('tbody a', as => as.map(a => a.getAttribute('href')));
    for (const [i, run] of runs.entries()) {
        const href = links.find(h => h.includes(run.id));
        if (!href) { fail(`no link to run ${run.id}'s recording`); continue; }
        const text = await (await fetch(new URL(href, `${url}/board`))).text();
        if (text !== sent[i]) fail(`run ${run.id}'s recording is not the one sent`);
    }
    // The game's page, on the same origin.
    const game = await page.goto(`${url}/`, { waitUntil: 'load' });
    if (!game.ok() || !(await page.$('canvas'))) fail('the game\'s page is not served beside the board');
    // A game played there: once it is over the page offers to send the session, and shows the board's answer,
    // the entry the board's own replay gave, which is then on the board.
    await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
    if (await page.$eval('#send', b => !b.hidden)) fail('the page offers to send before any game');
    await page.click('#start');
    await until('the menu', () => page.evaluate(() => window.ketralonPage.clockMs() > 5000), 30000);
    await sleep(1000);
    await tap(page, 'Digit1');
    await page.keyboard.down('Space');
    await until('a kill', () => page.evaluate(() => window.ketralonPage.score() >= 1), 20000);
    await page.keyboard.up('Space');
    await tap(page, 'Escape');
    const kills = await page.evaluate(() => window.ketralonPage.score());
    await until('the offer to send', () => page.$eval('#send', b => !b.hidden), 5000);
    await sleep(2500);  // the name prompt
    for (const key of ['KeyZ', 'KeyO', 'KeyE', 'Enter']) await tap(page, key);
    await sleep(2000);
    await page.click('#send');
    const told = await until('the board\'s answer', async () => {
        const text = await page.$eval('#told', t => t.textContent);
        return /verified|refused|not answer/.test(text) && text;
    }, 30000);
    if (told !== `the board verified it: zoe ${kills}`) fail(`after sending, the page says "${told}"`);
    // A second game, and the same session sent again: the board adds only the second game, and the page says
    // why the first is not added again.
    await until('the menu after the name', () => page.evaluate(() => window.ketralonPage.score() === 0), 10000);
    await tap(page, 'Digit1');
    await page.keyboard.down('Space');
    await until('a kill in the second game', () => page.evaluate(() => window.ketralonPage.score() >= 1), 20000);
    await page.keyboard.up('Space');
    await tap(page, 'Escape');
    await until('the offer to send again', () => page.$eval('#send', b => !b.hidden), 5000);
    const kills2 = await page.evaluate(() => window.ketralonPage.score());
    await sleep(2500);
    for (const key of ['KeyI', 'KeyD', 'KeyA', 'Enter']) await tap(page, key);
    await sleep(2000);
    await page.$eval('#told', t => { t.textContent = ''; });
    await page.click('#send');
    const toldAgain = await until('the board\'s second answer', async () => {
        const text = await page.$eval('#told', t => t.textContent);
        return /verified|refused|not answer/.test(text) && text;
    }, 30000);
    const again = new RegExp(`^the board verified it: ida ${kills2} \\(game 1 \\(run [0-9a-f]{16}\\) was already ` +
                             'taken; each game counts once\\)$');
    if (!again.test(toldAgain)) fail(`after sending the session again, the page says "${toldAgain}"`);
    const listed = (await (await fetch(`${url}/api/board`)).json()).entries || [];
    const mine = listed.filter(e => e.name === 'zoe' || e.name === 'ida').map(e => `${e.name} ${e.score}`).sort();
    if (JSON.stringify(mine) !== JSON.stringify([`ida ${kills2}`, `zoe ${kills}`]))
        fail(`the page's games are not on the board once each: ${JSON.stringify(listed)}`);
} catch (error) {
    fail(error.stack || String(error));
} finally {
    if (browser) await browser.close();
    if (server && server.exitCode === null) server.kill('SIGTERM');
    rmSync(work, { recursive: true, force: true });
}
if (failed) process.exit(1);
console.log('board page test: passed');
