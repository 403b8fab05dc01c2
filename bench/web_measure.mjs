// web_measure.mjs -- the page's figures in a real Chromium: site size, start-up, CPU, key delay, waits.
//
//   node bench/web_measure.mjs [SITE_DIR] [--sizes]   (SITE_DIR: build/web/site; needs scripts/install-deps.sh
//                                                     web; --sizes: the size table alone, no browser)
//
// Chromium runs with a window of its own under a private Xvfb (tests/web/browser.mjs), served from loopback.
// Start-up is taken on each machine profile (?machine=NAME), three times each: to the click, to the first
// present, and to the first picture, the first present that puts a pixel that is not black on the canvas
// (a DAC colour other than 0,0,0; the intro's first presents are black). CPU is the tab's task time
// (DevTools Performance.getMetrics TaskDuration) over wall time, 10 s each; it and the rest run on the
// page's default profile.
// The whole browser's CPU beside it: user + system time of every process of it (/proc), over the same stretch.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

const args = process.argv.slice(2);
const siteDir = resolve(args.find(a => !a.startsWith('--')) || 'build/web/site');

// ---- size as served -------------------------------------------------------------------------------------
let rawTotal = 0, gzTotal = 0;
console.log('site file             raw bytes   gzip -9 bytes');
for (const name of readdirSync(siteDir).sort()) {
    const bytes = readFileSync(join(siteDir, name));
    if (!statSync(join(siteDir, name)).isFile() || /\.(br|gz)$/.test(name)) continue;  // the server's forms of a file
    const gz = gzipSync(bytes, { level: 9 }).length;
    rawTotal += bytes.length;
    gzTotal += gz;
    console.log(`${name.padEnd(20)} ${String(bytes.length).padStart(10)} ${String(gz).padStart(15)}`);
}
console.log(`${'whole site'.padEnd(20)} ${String(rawTotal).padStart(10)} ${String(gzTotal).padStart(15)}`);
if (args.includes('--sizes')) process.exit(0);

// The browser's modules only now: the size table needs none of them (nor tests/web's npm package).
const { serveSite } = await import('../tests/web/site_server.mjs');
const { sleep, startBrowser, tap, until } = await import('../tests/web/browser.mjs');

// User + system seconds of the process `root` and all its descendants, as /proc has them now.
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
function treeSeconds(root) {
    const parent = new Map(), ticks = new Map();
    for (const name of readdirSync('/proc').filter(n => /^\d+$/.test(n))) {
        let stat;
        try { stat = readFileSync(`/proc/${name}/stat`, 'utf8'); } catch { continue; }  // ended meanwhile
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // fields from the state on
        parent.set(Number(name), Number(f[1]));
        ticks.set(Number(name), Number(f[11]) + Number(f[12]));
    }
    let sum = 0;
    for (const [pid, t] of ticks) {
        for (let p = pid; p > 1; p = parent.get(p) ?? 0)
            if (p === root) { sum += t; break; }
    }
    return sum / ticksPerSecond;
}

const site = await serveSite(siteDir);
const session = await startBrowser();
try {
    const page = (await session.browser.pages())[0];
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const taskSeconds = async () => {
        const { metrics } = await cdp.send('Performance.getMetrics');
        return metrics.find(m => m.name === 'TaskDuration').value;
    };
    const browserPid = session.browser.process().pid;
    const cpu = async (what, seconds) => {
        const t0 = await taskSeconds(), b0 = treeSeconds(browserPid), w0 = Date.now();
        await sleep(seconds * 1000);
        const t1 = await taskSeconds(), b1 = treeSeconds(browserPid), w1 = Date.now();
        const wall = (w1 - w0) / 1000;
        console.log(`cpu ${what.padEnd(32)} ${(t1 - t0).toFixed(3)} s of tasks in ${wall.toFixed(2)} s` +
                    ` = ${(100 * (t1 - t0) / wall).toFixed(2)} % of one core; whole browser ` +
                    `${(100 * (b1 - b0) / wall).toFixed(2)} %`);
    };

    // ---- start-up on each profile: navigation, the click, the first present, the first picture ---------
    // Every put onto the canvas is looked at until one puts a pixel that is not black.
    await page.evaluateOnNewDocument(() => {
        window.ketralonFirstPictureAt = null;
        // The page draws on an OffscreenCanvas where there is one, else on the canvas.
        const drawn = typeof OffscreenCanvasRenderingContext2D === 'function'
            ? OffscreenCanvasRenderingContext2D.prototype : CanvasRenderingContext2D.prototype;
        const put = drawn.putImageData;
        drawn.putImageData = function (image, dx, dy, x0 = 0, y0 = 0, w = image.width, h = image.height) {
            put.apply(this, arguments);
            if (window.ketralonFirstPictureAt !== null) return;
            const d = image.data;
            for (let y = y0; y < y0 + h; y++)
                for (let i = (y * image.width + x0) * 4, end = i + w * 4; i < end; i += 4)
                    if (d[i] | d[i + 1] | d[i + 2]) {
                        window.ketralonFirstPictureAt = performance.now();
                        return;
                    }
        };
    });
    const startups = new Map();
    for (const machine of ['native', 'pentium', '486', '386']) {
        for (let run = 0; run < 3; run++) {
            await page.goto(`${site.url}?machine=${machine}`);
            await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000, 5);
            await page.click('#start');
            await until('the first picture', () => page.evaluate(() => window.ketralonFirstPictureAt !== null), 20000, 5);
            const t = await page.evaluate(() => ({ machine: window.ketralonPage.machine(),
                started: window.ketralonPage.startedAt(), present: window.ketralonPage.firstPresentAt(),
                picture: window.ketralonFirstPictureAt }));
            if (t.machine !== machine) throw new Error(`the page played on ${t.machine}, not ${machine}`);
            console.log(`start-up on ${machine.padEnd(7)} navigation to the click ${t.started.toFixed(1)} ms; click to ` +
                        `the first present ${(t.present - t.started).toFixed(1)} ms, to the first picture ` +
                        `${(t.picture - t.started).toFixed(1)} ms; navigation to the first picture ${t.picture.toFixed(1)} ms`);
            if (!startups.has(machine)) startups.set(machine, []);
            startups.get(machine).push(t.picture - t.started);
        }
    }
    for (const [machine, ms] of startups) {
        ms.sort((a, b) => a - b);
        console.log(`click to the first picture on ${machine.padEnd(7)} min ${ms[0].toFixed(1)} median ` +
                    `${ms[1].toFixed(1)} max ${ms[2].toFixed(1)} ms`);
    }
    // The rest on the page's default profile.
    await page.goto(site.url);
    await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000, 5);
    await page.click('#start');

    // ---- CPU: the menu, a game at delay 3, hidden --------------------------------------------------------
    await sleep(14000);  // the intro is over
    await cpu('idle in the title menu:', 10);

    // ---- key event to KeyState, in the menu (key A does nothing there) ----------------------------------
    const delays = [];
    for (let i = 0; i < 50; i++) {
        await page.keyboard.down('KeyA');
        await sleep(30);
        delays.push(await page.evaluate(() => [window.ketralonPage.lastKeyDelayMs(), window.ketralonPage.keyState(0x1e)]));
        await page.keyboard.up('KeyA');
        await sleep(30);
    }
    if (delays.some(([, state]) => state !== 1)) throw new Error('KeyState did not hold key A while it was down');
    const d = delays.map(([ms]) => ms).sort((a, b) => a - b);
    console.log(`key event to KeyState (50 presses): median ${d[25].toFixed(3)} ms, max ${d[49].toFixed(3)} ms ` +
                `(one animation frame at 60 Hz: 16.7 ms)`);

    // Space held: the shots keep the freaks off a while, so that the game outlasts the 6 s.
    await tap(page, 'Digit1');
    await sleep(1000);
    await page.keyboard.down('Space');
    const f0 = await page.evaluate(() => window.ketralonPage.frames());
    await cpu('in a game at delay 3, Space held:', 6);
    const f1 = await page.evaluate(() => window.ketralonPage.frames());
    await page.keyboard.up('Space');
    console.log(`    (${f1 - f0} game frames in that time, ${((f1 - f0) / 6).toFixed(0)} a second)`);
    const front = await session.browser.newPage();
    await sleep(1000);
    if (!(await page.evaluate(() => document.hidden))) throw new Error('the tab did not become hidden');
    await cpu('hidden behind another tab:', 10);
    await front.close();
    await page.bringToFront();

    // ---- waits on the browser's clock ------------------------------------------------------------------------
    const waits = await session.browser.newPage();
    await waits.goto(site.url + '?measure=waits');
    await until('the page to be ready', () => waits.evaluate(() => window.ketralonPage.ready()), 20000);
    await waits.click('#start');
    const runs = await until('the waits', () => waits.evaluate(() => window.ketralonWaits && window.ketralonWaits.length === 2 && window.ketralonWaits), 60000);
    for (const r of runs)
        console.log(`waits ${r.count} x ${r.ms} ms: ${r.elapsedMs.toFixed(1)} ms, ideal ${r.count * r.ms} ms ` +
                    `(${(r.elapsedMs / (r.count * r.ms)).toFixed(3)} of ideal)`);
} finally {
    await session.close();
    site.close();
}
