// gamepad_test.mjs -- gamepads in Chromium, scripted: the test supplies navigator.getGamepads and sends the
// connect and disconnect events. A pad starts the page and plays a round (key 1, the d-pad and A held
// together until a kill, B, Start for the name, the table, the menu); the stick's dead zone is the window's;
// a pad that leaves mid-game lets go of its keys and not of another pad's; a pad without the standard layout
// is not played.
//
//   node gamepad_test.mjs SITE_DIR HEADLESS DATA_DIR
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serveSite } from './site_server.mjs';
import { finish, sleep, startBrowser, tap, until } from './browser.mjs';
import { Codes, canvasDiff, headlessSnaps, held, installExpected, menuScript, playRound, state, tableScript,
         untilShows, watch } from './round.mjs';

const [siteDir, headless, dataDir] = process.argv.slice(2).map(p => resolve(p));
if (!dataDir) {
    console.error('usage: node gamepad_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}
const work = mkdtempSync(join(tmpdir(), 'ketralon-pad-'));
const problems = [];

// The pads the page sees: navigator.getGamepads gives snapshots of window.testPads.
function scriptedPads() {
    window.testPads = [];
    const snapshot = p => p && { index: p.index, mapping: p.mapping, connected: true, axes: p.axes.slice(),
                                 buttons: p.buttons.map(pressed => ({ pressed, value: pressed ? 1 : 0 })) };
    Object.defineProperty(navigator, 'getGamepads', { value: () => window.testPads.map(snapshot) });
    const send = (type, pad) => {
        const event = new Event(type);
        Object.defineProperty(event, 'gamepad', { value: snapshot(pad) });
        window.dispatchEvent(event);
    };
    window.testPad = {
        connect(index, mapping = 'standard') {
            window.testPads[index] = { index, mapping, axes: [0, 0, 0, 0], buttons: Array(17).fill(false) };
            send('gamepadconnected', window.testPads[index]);
        },
        disconnect(index) {
            const pad = window.testPads[index];
            window.testPads[index] = null;
            send('gamepaddisconnected', pad);
        },
    };
}

// The standard layout's buttons by the key the window's mapping gives them.
const Buttons = { Space: 0, Escape: 1, Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Enter: 9, ArrowUp: 12,
                  ArrowDown: 13, ArrowLeft: 14, ArrowRight: 15 };
function pad(page, index) {
    const set = (buttons, axes) => page.evaluate((index, buttons, axes) => {
        const p = window.testPads[index];
        for (const [b, on] of Object.entries(buttons)) p.buttons[b] = on;
        Object.assign(p.axes, axes);
    }, index, buttons, axes);
    const hold = controls => set(Object.fromEntries(Object.entries(Buttons).map(([c, b]) => [b, controls.includes(c)])), {});
    return {
        hold,
        async tap(control) {
            await hold([control]);
            await sleep(80);
            await hold([]);
            await sleep(60);
        },
        stick: (x, y) => set({}, { 0: x, 1: y }),
    };
}

async function main() {
    const menu = headlessSnaps(headless, dataDir, join(work, 'menu'), menuScript).snaps;
    const snapTable = bytes =>
        headlessSnaps(headless, dataDir, join(work, 'table'), tableScript, { 'highscor.dat': bytes }).snaps.table;
    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        const page = (await session.browser.pages())[0];
        watch(page, problems);
        await page.evaluateOnNewDocument(scriptedPads);
        await page.goto(site.url);
        await installExpected(page, menu);
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
        await page.evaluate(() => window.testPad.connect(0));
        const first = pad(page, 0);
        await first.tap('Space');
        await until('A to start the game', () => page.evaluate(() => window.ketralonPage.started()), 3000);
        await until('the menu, B cutting the intro short', async () => {
            await first.tap('Escape');
            return page.evaluate(() => window.ketralonPage.gameState() !== null);
        }, 30000, 300);
        await untilShows(page, 'menu', 30000);

        const round = await playRound(page, first, async () => {
            await first.tap('Enter');
            return 'noname';  // Enter as the first key of the name
        }, snapTable);
        console.log(`a round by gamepad: ${round.name} ${round.score} in the table, Y shows it, B the menu`);

        // A game, short enough that no freak ends it: the pads leaving, then the stick.
        const before = (await state(page)).frames;
        await first.tap('Digit1');
        await until('the game to run', async () => (await state(page)).frames > before + 20, 10000);
        const all = [Codes.Up, Codes.Down, Codes.Left, Codes.Right, Codes.Space];
        // A second pad joins holding Down; the first, holding Left and A, leaves: only its keys are let go.
        await first.hold(['ArrowLeft', 'Space']);
        await page.evaluate(() => window.testPad.connect(1));
        const second = pad(page, 1);
        await second.hold(['ArrowDown']);
        await until('both pads\' keys held', async () => (await held(page, all)).length === 3, 3000, 20);
        await page.evaluate(() => window.testPad.disconnect(0));
        await until('the leaving pad\'s keys let go',
                    async () => JSON.stringify(await held(page, all)) === JSON.stringify([Codes.Down]), 3000, 20);
        const status = await page.$eval('#status', e => e.textContent);
        if (status) throw new Error(`a pad leaving: "${status}"`);
        await page.evaluate(() => window.testPad.disconnect(1));
        await until('the second pad\'s key let go', async () => (await held(page, all)).length === 0, 3000, 20);
        // The stick (the first pad back): pressed past half its travel, let go below three eighths.
        await page.evaluate(() => window.testPad.connect(0));
        for (const [x, y, want] of [[0.45, 0, []], [0.55, 0, [Codes.Right]], [0.4, 0, [Codes.Right]],
                                    [0.3, 0, []], [-0.6, -0.6, [Codes.Up, Codes.Left]], [0, 0, []]]) {
            await first.stick(x, y);
            await sleep(250);
            const now = await held(page, all);
            if (JSON.stringify(now) !== JSON.stringify(want))
                throw new Error(`the stick at (${x}, ${y}) holds ${JSON.stringify(now)}, not ${JSON.stringify(want)}`);
        }
        console.log('the stick holds and lets go as in the window; a pad leaving mid-game lets go of its keys only');

        // A pad without the standard layout plays nothing: its X does not start a game.
        await tap(page, 'Escape');
        await sleep(2500);
        await tap(page, 'Enter');  // the name, if that game has a place
        await untilShows(page, 'menu', 15000);
        await page.evaluate(() => {
            window.testPad.connect(2, '');
            window.testPads[2].buttons[2] = true;
        });
        await sleep(1000);
        if (await canvasDiff(page, 'menu')) throw new Error('a pad without the standard layout left the menu');
        const said = await page.$eval('#status', e => e.textContent);
        if (!/standard/.test(said)) throw new Error(`the page says of the pad: ${JSON.stringify(said)}`);
        console.log(`a pad without the standard layout: "${said}"`);
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) throw new Error(problems.join('\n'));
}

finish('gamepad test', work, main);

