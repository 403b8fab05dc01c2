// layout_test.mjs -- the page's layout in Chromium at a desktop's and a phone's sizes: the picture's scale,
// no scrolling, and the PC choice, the description and the keys (or the touch controls) in the view.
//
//   node layout_test.mjs SITE_DIR HEADLESS DATA_DIR     (SHOTS=DIR keeps a screenshot of each size there)
//
// At 1366 x 768 the picture is 1x (2x does not fit the height), at 1920 x 1080 2x; on a phone (touch
// emulated) it is scaled down to the width in portrait and to the height left under the header in
// landscape, with the controls beside it; the fill choice scales it to the stage at an uneven scale and is
// kept over a reload.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serveSite } from './site_server.mjs';
import { finish, sleep, startBrowser, tap, until } from './browser.mjs';
import { headlessSnaps, installExpected, menuScript, untilShows, watch } from './round.mjs';

const [siteDir, headless, dataDir] = process.argv.slice(2).map(p => resolve(p));
if (!dataDir) {
    console.error('usage: node layout_test.mjs SITE_DIR HEADLESS DATA_DIR');
    process.exit(2);
}
const shots = process.env.SHOTS ? resolve(process.env.SHOTS) : null;
const work = mkdtempSync(join(tmpdir(), 'ketralon-layout-'));
const problems = [];

// Where things are, in CSS pixels of the view.
const measure = page => page.evaluate(() => {
    const box = e => { const r = e.getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height }; };
    const touch = document.body.classList.contains('touch');
    const shown = [...document.querySelectorAll(touch ? '.pad b' : '#keys tr, #keys p'), document.getElementById('about'),
                   document.getElementById('machine')].map(e => ({ what: e.id || e.textContent.slice(0, 12), ...box(e) }));
    const scrolls = [document.documentElement, document.body, document.getElementById('keys')]
        .filter(e => e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1).map(e => e.id || e.tagName);
    return { touch, view: { w: innerWidth, h: innerHeight }, canvas: box(document.getElementById('screen')),
             stage: box(document.getElementById('stage')), shown, scrolls,
             sharp: getComputedStyle(document.getElementById('screen')).imageRendering };
});

const inside = (r, v) => r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= v.w + 0.5 && r.y + r.h <= v.h + 0.5;
const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

async function check(page, client, name, { width, height, mobile }, expect) {
    await client.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile });
    await client.send('Emulation.setTouchEmulationEnabled', { enabled: mobile, maxTouchPoints: 5 });
    await sleep(400);
    const m = await measure(page);
    const fault = why => { throw new Error(`${name}: ${why}: ${JSON.stringify(m)}`); };
    if (m.view.w !== width || m.view.h !== height) fault('the view is not the size asked for');
    if (m.scrolls.length) fault(`${m.scrolls.join(', ')} would scroll`);
    if (m.touch !== mobile) fault(mobile ? 'no touch controls on a touch screen' : 'touch controls without touch');
    if (!inside(m.canvas, m.view)) fault('the picture is not inside the view');
    for (const e of m.shown) {
        if (!inside(e, m.view)) fault(`${e.what} is not inside the view`);
        if (overlaps(e, m.canvas)) fault(`${e.what} lies over the picture`);
    }
    expect(m, fault);
    if (shots) await page.screenshot({ path: join(shots, `layout-${name}.png`) });
    console.log(`${name}: picture ${m.canvas.w} x ${m.canvas.h} at (${m.canvas.x}, ${m.canvas.y}), ` +
                `${m.touch ? 'touch controls' : 'keys'} and the PC choice in the view, no scrolling`);
    return m;
}

const exactly = (w, h) => (m, fault) => { if (m.canvas.w !== w || m.canvas.h !== h) fault(`the picture is not ${w} x ${h}`); };

async function main() {
    if (shots) mkdirSync(shots, { recursive: true });
    const menu = headlessSnaps(headless, dataDir, join(work, 'menu'), menuScript).snaps;
    const site = await serveSite(siteDir);
    const session = await startBrowser();
    try {
        const page = (await session.browser.pages())[0];
        watch(page, problems);
        const client = await page.target().createCDPSession();
        await client.send('Emulation.setDeviceMetricsOverride', { width: 1366, height: 768, deviceScaleFactor: 1, mobile: false });
        await page.goto(site.url);
        await installExpected(page, menu);
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
        await page.click('#start');
        await until('the menu, Esc cutting the intro short', async () => {
            await tap(page, 'Escape');
            return page.evaluate(() => window.ketralonPage.gameState() !== null);
        }, 20000, 500);
        await untilShows(page, 'menu', 30000);

        await check(page, client, '1366x768', { width: 1366, height: 768, mobile: false }, exactly(640, 480));
        await check(page, client, '1920x1080', { width: 1920, height: 1080, mobile: false }, exactly(1280, 960));
        await check(page, client, '390x844', { width: 390, height: 844, mobile: true }, (m, fault) => {
            if (m.canvas.w !== 390 || m.canvas.h !== 292) fault('the picture does not fill the width at 4:3');
            if (m.sharp !== 'auto') fault('scaled down with pixels dropped');
        });
        await check(page, client, '844x390', { width: 844, height: 390, mobile: true }, (m, fault) => {
            // The height under the header and the description, at 4:3; the controls on either side.
            const h = 390 - m.stage.y;
            if (Math.abs(m.canvas.h - h) > 1 || Math.abs(m.canvas.w - m.canvas.h * 4 / 3) > 1.5)
                fault(`the picture is not the ${h} pixels' height left`);
            const sides = m.shown.filter(e => e.what !== 'about' && e.what !== 'machine');
            if (!sides.every(e => e.x + e.w <= m.canvas.x || e.x >= m.canvas.x + m.canvas.w))
                fault('controls above or below the picture');
        });

        // Filling at an uneven scale: the stage's width or height, sharp; the choice kept over a reload.
        const filled = async name => check(page, client, name, { width: 1366, height: 768, mobile: false }, (m, fault) => {
            const s = Math.min(m.stage.w / 640, m.stage.h / 480);
            if (!(s > 1 && s < 2) || m.canvas.w !== Math.floor(640 * s) || m.canvas.h !== Math.floor(480 * s))
                fault(`the picture does not fill the stage (scale ${s})`);
            if (!['pixelated', 'crisp-edges'].includes(m.sharp)) fault('filled without sharp pixels');
        });
        await page.click('#fill');
        await filled('1366x768-fill');
        await page.reload();
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000);
        await filled('1366x768-fill-reloaded');
        await page.click('#fill');
        await check(page, client, '1366x768-whole', { width: 1366, height: 768, mobile: false }, exactly(640, 480));
    } finally {
        await session.close();
        site.close();
    }
    if (problems.length) throw new Error(problems.join('\n'));
}

finish('layout test', work, main);

