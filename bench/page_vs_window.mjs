// page_vs_window.mjs -- the CPU the page costs the whole machine beside what the window game costs it, in one run.
//
//   node bench/page_vs_window.mjs SITE_DIR GAME DATA_DIR [ROUNDS]   (e.g. build/web/site build/default/ketralon
//                                                                   build/default/data 3; needs
//                                                                   scripts/install-deps.sh web;
//                                                                   --page-only: the page's figures alone;
//                                                                   --before OTHER_SITE: another build of
//                                                                   the site played too in each round)
//
// Each round plays the page, then the window, each under an Xvfb of its own (1280 x 1024) on the default
// profile (486): 10 s idle in the title menu, then key 1 and 6 s of a game at delay ratio 3 with Space held;
// the page also 10 s hidden behind another tab. Each side's game frames a second are shown (the window's
// from its --trace, a buffered line a frame): a busy scene on the 486 plays fewer, and costs less, so the
// two sides compare where both played alike. The window's figure is the game's process plus its X server;
// the page's is every process of the browser (Chromium with a window of its own and software rendering, as
// the page test runs it) plus its X server. Both are user + system time from /proc over wall time. The
// browser's share is also shown by process type (renderer, gpu-process, utility, the browser itself).
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serveSite } from '../tests/web/site_server.mjs';
import { sleep, startBrowser, tap, until } from '../tests/web/browser.mjs';

const pageOnly = process.argv.includes('--page-only');
const beforeAt = process.argv.indexOf('--before');
const beforeDir = beforeAt > 0 ? resolve(process.argv[beforeAt + 1] || '') : null;
const args = process.argv.slice(2).filter((a, i) => a !== '--page-only' && i + 2 !== beforeAt && i + 1 !== beforeAt);
const [siteDir, game, dataDir] = args.slice(0, 3).map(p => p && resolve(p));
const rounds = Number(args[3] || 3);
if (!siteDir || !game || !dataDir || !(rounds > 0)) {
    console.error('usage: node bench/page_vs_window.mjs SITE_DIR GAME DATA_DIR [ROUNDS]');
    process.exit(2);
}

const hz = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
// Every process now: its parent, its CPU ticks and its Chromium process type.
function processes() {
    const all = new Map();
    for (const name of readdirSync('/proc').filter(n => /^\d+$/.test(n))) {
        let stat, cmdline;
        try {
            stat = readFileSync(`/proc/${name}/stat`, 'utf8');
            cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8');
        } catch { continue; }  // ended meanwhile
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const type = (cmdline.match(/--type=([a-z-]+)/) || [, 'browser'])[1];
        all.set(Number(name), { parent: Number(f[1]), ticks: Number(f[11]) + Number(f[12]), type });
    }
    return all;
}
// Seconds of CPU of each root and its descendants, by the Chromium process type.
function secondsByType(roots) {
    const all = processes(), sums = {};
    for (const [pid, p] of all) {
        for (let q = pid; q > 1; q = all.get(q)?.parent ?? 0) {
            if (!roots.includes(q)) continue;
            const type = roots.indexOf(q) !== 0 ? 'X server' : roots.game ? 'game' : p.type;
            sums[type] = (sums[type] || 0) + p.ticks / hz;
            break;
        }
    }
    return sums;
}
async function measure(roots, seconds) {
    const a = secondsByType(roots), w0 = Date.now();
    await sleep(seconds * 1000);
    const b = secondsByType(roots), wall = (Date.now() - w0) / 1000;
    const share = {};
    for (const type of Object.keys(b)) share[type] = 100 * (b[type] - (a[type] || 0)) / wall;
    share.total = Object.values(share).reduce((s, v) => s + v, 0);
    return share;
}
const shown = share => `${share.total.toFixed(2)} %  (` + Object.entries(share).filter(([t]) => t !== 'total')
    .sort((x, y) => y[1] - x[1]).map(([t, v]) => `${t} ${v.toFixed(2)}`).join(', ') + ')';

// ---- the window game under an Xvfb of its own, keys by xdotool ------------------------------------------
async function startX(work) {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const display = await new Promise((ok, no) => {
        let text = '';
        xvfb.stdio[3].on('data', d => { text += d; if (text.includes('\n')) ok(':' + text.trim()); });
        setTimeout(() => no(new Error('Xvfb did not start within 10 s')), 10000);
    });
    return { display, pid: xvfb.pid, stop: () => xvfb.kill() };
}
async function windowRound(work) {
    const folder = join(work, 'window');
    rmSync(folder, { recursive: true, force: true });
    cpSync(dataDir, folder, { recursive: true });
    const x = await startX(work);
    const env = { PATH: process.env.PATH, DISPLAY: x.display, HOME: folder, XDG_CONFIG_HOME: join(folder, 'config'),
                  XDG_DATA_HOME: join(folder, 'data') };
    // The trace's lines count the game frames (one a frame).
    const trace = join(folder, 'trace.jsonl');
    const frames = () => { try { return readFileSync(trace, 'utf8').split('\n').length - 1; } catch { return 0; } };
    const child = spawn(game, ['--trace', trace], { cwd: folder, env, stdio: 'ignore' });
    const xdo = (...a) => execFileSync('xdotool', a, { env, encoding: 'utf8' }).trim();
    try {
        const window = await until('the window', () => {
            try { return xdo('search', '--pid', String(child.pid)).split('\n')[0]; } catch { return null; }
        }, 20000);
        await sleep(16000);  // the intro is over
        const roots = Object.assign([child.pid, x.pid], { game: true });
        const menu = await measure(roots, 10);
        xdo('windowfocus', '--sync', window);
        xdo('key', '1');
        await sleep(1000);
        xdo('keydown', 'space');
        const f0 = frames();
        const play = await measure(roots, 6);
        const f1 = frames();
        xdo('keyup', 'space');
        return { menu, play, fps: (f1 - f0) / 6 };
    } finally {
        child.kill('SIGTERM');
        await new Promise(ok => child.exitCode !== null ? ok() : child.on('exit', ok));
        x.stop();
    }
}

// ---- the page in Chromium ---------------------------------------------------------------------------------
async function pageRound(site) {
    const session = await startBrowser();
    try {
        const page = (await session.browser.pages())[0];
        const roots = [session.browser.process().pid, session.xPid];
        await page.goto(site.url);
        await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000, 5);
        await page.click('#start');
        await sleep(16000);
        const menu = await measure(roots, 10);
        await tap(page, 'Digit1');
        await sleep(1000);
        await page.keyboard.down('Space');
        const f0 = await page.evaluate(() => window.ketralonPage.frames());
        const play = await measure(roots, 6);
        const f1 = await page.evaluate(() => window.ketralonPage.frames());
        if (process.env.KETRALON_STATE) console.log(await page.evaluate(() => window.ketralonPage.gameState()));
        await page.keyboard.up('Space');
        const front = await session.browser.newPage();
        await sleep(1000);
        if (!(await page.evaluate(() => document.hidden))) throw new Error('the tab did not become hidden');
        const hidden = await measure(roots, 10);
        await front.close();
        return { menu, play, hidden, fps: (f1 - f0) / 6 };
    } finally {
        await session.close();
    }
}

const work = mkdtempSync(join(tmpdir(), 'ketralon-cpu-'));
const site = await serveSite(siteDir);
const before = beforeDir && await serveSite(beforeDir);
const ratios = [];
try {
    for (let round = 1; round <= rounds; round++) {
        const p = await pageRound(site);
        console.log(`round ${round}`);
        if (before) {
            const b = await pageRound(before);
            console.log(`  before: page, a game at delay 3: ${shown(b.play)}  ` +
                        `[${b.fps.toFixed(0)} game frames a second]`);
        }
        if (pageOnly) {
            console.log(`  page, menu ${shown(p.menu)}\n  page, game ${shown(p.play)} [${p.fps.toFixed(0)} frames a second]`);
            continue;
        }
        const w = await windowRound(work);
        console.log(`  window, idle in the title menu:   ${shown(w.menu)}`);
        console.log(`  page,   idle in the title menu:   ${shown(p.menu)}`);
        console.log(`  window, a game at delay 3:        ${shown(w.play)}  [${w.fps.toFixed(0)} game frames a second]`);
        console.log(`  page,   a game at delay 3:        ${shown(p.play)}  [${p.fps.toFixed(0)} game frames a second]`);
        console.log(`  page,   hidden behind another tab: ${shown(p.hidden)}`);
        ratios.push(p.play.total / w.play.total);
        console.log(`  a game: the page costs ${ratios.at(-1).toFixed(2)} x the window ` +
                    `(${p.fps.toFixed(0)} and ${w.fps.toFixed(0)} game frames a second)`);
    }
    ratios.sort((a, b) => a - b);
    if (!pageOnly) console.log(`page / window in a game, min / median / max of ${rounds}: ` +
                `${ratios[0].toFixed(2)} / ${ratios[Math.floor(rounds / 2)].toFixed(2)} / ${ratios.at(-1).toFixed(2)}`);
} finally {
    site.close();
    if (before) before.close();
    rmSync(work, { recursive: true, force: true });
}
