// touch_test.mjs -- the touch controls in Chromium with touch emulated, at a phone's size, fingers put down
// and lifted through the DevTools protocol: a round played (start, walking and firing held together, a
// kill, the name typed through the device's keyboard's text field, the table, the menu), then key 5: the
// farewell on a cleared picture, and "start again" starts the game anew.
//
//   node touch_test.mjs SITE_DIR HEADLESS DATA_DIR     (SHOTS=DIR keeps screenshots of a game, the name and
//                                                     the farewell there)
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serveSite } from './site_server.mjs';
import { finish, sleep, startBrowser, until } from './browser.mjs';
import { headlessSnaps, installExpected, menuScript, playRound, tableScript, untilShows, watch } from './round.mjs';

const [siteDir, headless, dataDir] = process.argv.slice(2).map(p => resolve(p));
if (!dataDir) {
    console.error('usage: node touch_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}
const shots = process.env.SHOTS ? resolve(process.env.SHOTS) : null;
const work = mkdtempSync(join(tmpdir(), 'ketralon-touch-'));
const problems = [];

// The fingers on the controls, each control by the key it stands for (or its selector).
function fingers(page, client) {
    const at = async control => page.$eval(control.startsWith('#') ? control : `.pad b[data-key="${control}"]`, e => {
        const r = e.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    });
    const ids = {};
    let down = [];  // the points on the screen
    // touchEnd lifts the points it names, touchStart puts down those it names.
    const touches = async wanted => {
        const points = [];
        for (const c of wanted) points.push({ ...(await at(c)), id: (ids[c] ??= Object.keys(ids).length + 1) });
        const lifted = down.filter(d => !points.some(p => p.id === d.id));
        const added = points.filter(p => !down.some(d => d.id === p.id));
        if (lifted.length) await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: lifted });
        if (added.length) await client.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: added });
        down = points;
        // A look at a game on a phone: walking and firing, the two controls lit.
        if (shots && points.length === 2) await page.screenshot({ path: join(shots, 'game-390x844.png') });
    };
    return {
        hold: touches,
        async tap(control) {
            await touches([control]);
            await sleep(80);
            await touches([]);
            await sleep(60);
        },
    };
}

// The name as a phone's keyboard gives it: key code 229 on keydown and the text as an input event; a
// deletion as an input event alone; Enter as its key.
async function typeOnDevice(page, client, text) {
    for (const c of text) {
        await client.send('Input.dispatchKeyEvent', { type: 'keyDown', windowsVirtualKeyCode: 229, key: 'Unidentified' });
        await client.send('Input.insertText', { text: c });
        await client.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified' });
        await sleep(30);
    }
}

async function main() {
    if (shots) mkdirSync(shots, { recursive: true });
    const menu = headlessSnaps(headless, dataDir, join(work, 'menu'), menuScript);
    let tables = 0;
    const snapTable = bytes =>
        headlessSnaps(headless, dataDir, join(work, `table${++tables}`), tableScript, { 'highscor.dat': bytes }).snaps.table;
    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        const page = (await session.browser.pages())[0];
        watch(page, problems);
        const client = await page.target().createCDPSession();
        await client.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 1, mobile: true });
        await client.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
        const touch = fingers(page, client);
        const toMenu = async () => {
            await installExpected(page, menu.snaps);
            await until('the menu, Esc cutting the intro short', async () => {
                await touch.tap('Escape');
                return page.evaluate(() => window.ketralonPage.gameState() !== null);
            }, 30000, 300);
            await untilShows(page, 'menu', 30000);
        };
        await page.goto(site.url);
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
        await touch.tap('#start');
        await toMenu();

        const typed = await page.$('#typed');
        const round = await playRound(page, touch, async () => {
            await touch.tap('#keyboard');
            if (!(await page.evaluate(() => document.activeElement.id === 'typed')))
                throw new Error('the keyboard button left the text field without the focus');
            // A capital is its letter's key; the q is taken back by a deletion.
            await typeOnDevice(page, client, 'Zoeq');
            await sleep(600);
            await typed.evaluate(() => document.execCommand('delete'));
            await sleep(300);
            if (shots) await page.screenshot({ path: join(shots, 'name-390x844.png') });
            await client.send('Input.dispatchKeyEvent', { type: 'keyDown', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter', text: '\r' });
            await client.send('Input.dispatchKeyEvent', { type: 'keyUp', windowsVirtualKeyCode: 13, key: 'Enter', code: 'Enter' });
            if (await page.evaluate(() => document.activeElement.id === 'typed'))
                throw new Error('Enter left the focus on the text field (the device\'s keyboard open)');
            return 'zoe';
        }, snapTable);
        console.log(`a round by touch: ${round.name} ${round.score} in the table, key 2 shows it, Esc the menu`);

        // Key 5: the farewell over nothing but black in the stage, then "start again".
        await touch.tap('Digit5');
        await until('the farewell', () => page.evaluate(() => window.ketralonPage.ended()), 5000);
        const farewell = (await page.$eval('#ending pre', pre => pre.textContent)).split('\n');
        if (JSON.stringify(farewell) !== JSON.stringify(menu.lines))
            throw new Error(`farewell ${JSON.stringify(farewell)}, not ${JSON.stringify(menu.lines)}`);
        await sleep(300);
        const stage = await page.$eval('#stage', e => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height }; });
        const shot = await page.screenshot({ encoding: 'base64', clip: stage });
        if (shots) writeFileSync(join(shots, 'farewell-390x844.png'), Buffer.from(shot, 'base64'));
        const lit = await page.evaluate(async (shot, stage) => {
            const image = new Image();
            image.src = 'data:image/png;base64,' + shot;
            await image.decode();
            const c = document.createElement('canvas');
            c.width = image.width;
            c.height = image.height;
            const g = c.getContext('2d');
            g.drawImage(image, 0, 0);
            const d = g.getImageData(0, 0, c.width, c.height).data, k = c.width / stage.width;
            const words = [...document.querySelectorAll('#ending pre, #ending button')].map(e => e.getBoundingClientRect());
            let count = 0;
            for (let y = 0; y < c.height; y++)
                for (let x = 0; x < c.width; x++) {
                    const px = stage.x + x / k, py = stage.y + y / k, i = (y * c.width + x) * 4;
                    if (words.some(r => px >= r.left - 2 && px <= r.right + 2 && py >= r.top - 2 && py <= r.bottom + 2)) continue;
                    if (d[i] > 24 || d[i + 1] > 24 || d[i + 2] > 24) count++;
                }
            return count;
        }, shot, stage);
        if (lit) throw new Error(`${lit} lit pixels in the stage beside the farewell: the picture is not cleared`);
        await touch.tap('#ending button');
        await until('the game to start again', () => page.evaluate(() =>
            window.ketralonPage && window.ketralonPage.started() && !window.ketralonPage.ended()), 20000);
        await toMenu();
        console.log(`key 5: the ${farewell.length} farewell lines on a cleared stage; "start again" starts the game anew`);
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) throw new Error(problems.join('\n'));
}

finish('touch test', work, main);

