// offline_test.mjs -- the site as scripts/web.sh serves it: its bytes on the wire, installable, offline after
// one visit, and a newer build taking over whole.
//
//   node offline_test.mjs KETRALON_SITE SITE_DIR SOURCE_DIR
//
// Chromium reaches ketralon-site through a loopback proxy of the test's own that counts every byte the
// browser receives (heads and bodies, the service worker's requests too) and that can stop, as the server
// does, on the same origin. Builds "two" (marks in the page, its style and both scripts) and "half" (build
// one's files under build two's worker: a site caught half-way through an update) are made from the built
// site by the build's own packing tool.
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { finish, startBrowser, until } from './browser.mjs';

const [siteServer, builtSite, source] = process.argv.slice(2).map(p => resolve(p));
const BudgetBytes = 150 * 1000;
const work = mkdtempSync(join(tmpdir(), 'ketralon-offline-'));

function makeBuilds() {
    const one = builtSite, two = join(work, 'two'), half = join(work, 'half');
    // Times kept: a compressed form older than its file would not be sent.
    const copy = (from, to) => cpSync(from, to, { recursive: true, preserveTimestamps: true });
    copy(one, two);
    for (const f of readdirSync(two)) if (/\.(br|gz)$/.test(f) || f === 'sw.js') rmSync(join(two, f));
    const index = join(two, 'index.html');
    writeFileSync(index, readFileSync(index, 'utf8').replace('<title>ketralon</title>', '<title>ketralon two</title>'));
    appendFileSync(join(two, 'page.js'), "\nwindow.ketralonPageMark = 'two';\n");
    appendFileSync(join(two, 'ketralon.js'), "\nwindow.ketralonJsMark = 'two';\n");
    appendFileSync(join(two, 'style.css'), '\n:root { --build-mark: two; }\n');
    execFileSync(process.execPath, [join(source, 'tools/site_pack.mjs'), two, join(source, 'web/sw.js')]);
    copy(one, half);
    for (const f of ['sw.js', 'sw.js.br', 'sw.js.gz']) copy(join(two, f), join(half, f));
    return { one, two, half };
}

// ketralon-site on a port of its own; resolves with the port once it listens.
function startSite(dir) {
    const child = spawn(siteServer, ['--listen', '127.0.0.1:0', dir], { stdio: ['ignore', 'ignore', 'pipe'] });
    const ended = new Promise(r => child.once('exit', r));
    const stop = () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM'); return ended; };
    return new Promise((resolvePort, reject) => {
        let log = '';
        child.stderr.on('data', d => {
            log += d;
            const m = log.match(/on http:\/\/127\.0\.0\.1:(\d+)\//);
            if (m) resolvePort({ port: Number(m[1]), stop });
        });
        ended.then(code => reject(new Error(`ketralon-site ended (${code}): ${log}`)));
    });
}

// The browser's one origin: forwards to the site server of the moment, counting what comes back.
async function startProxy() {
    const sockets = new Set();
    const proxy = { received: 0, asked: [], upstream: 0, port: 0 };
    const server = createServer(client => {
        const up = connect(proxy.upstream, '127.0.0.1');
        for (const s of [client, up]) {
            sockets.add(s);
            s.on('close', () => sockets.delete(s));
            s.on('error', () => { client.destroy(); up.destroy(); });
        }
        up.on('data', d => { proxy.received += d.length; });
        client.on('data', d => { for (const m of String(d).matchAll(/^GET (\S+) HTTP/gm)) proxy.asked.push(m[1]); });
        client.pipe(up);
        up.pipe(client);
    });
    await new Promise(r => server.listen(0, '127.0.0.1', r));
    proxy.port = server.address().port;
    proxy.stop = () => new Promise(r => { for (const s of sockets) s.destroy(); server.close(r); });
    proxy.start = upstream => { proxy.upstream = upstream; return new Promise(r => server.listen(proxy.port, '127.0.0.1', r)); };
    return proxy;
}

// Which build each of the page's four text files came from.
const marks = page => page.evaluate(() => ({
    index: document.title === 'ketralon two' ? 'two' : 'one',
    page: window.ketralonPageMark || 'one',
    game: window.ketralonJsMark || 'one',
    style: getComputedStyle(document.documentElement).getPropertyValue('--build-mark').trim() || 'one',
}));

async function expectBuild(page, build, when) {
    const got = await marks(page);
    if (Object.values(got).some(b => b !== build)) throw new Error(`${when}: not all of build ${build}: ${JSON.stringify(got)}`);
}

// The game started from the page as it came: the start button, then its clock running and pictures drawn.
async function startsTheGame(page, when) {
    await until(`the page ready ${when}`, () => page.evaluate(() => window.ketralonPage.ready()), 20000);
    await page.click('#start');
    await until(`the game running ${when}`, () => page.evaluate(() =>
        window.ketralonPage.clockMs() > 1500 && window.ketralonPage.presents() > 10), 20000);
}

// The worker's state once no install is under way: whether a new build waits, and the caches kept.
const workerState = page => page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    const w = reg.installing;
    if (w && w.state === 'installing')
        await new Promise(r => w.addEventListener('statechange', () => { if (w.state !== 'installing') r(); }));
    return { tried: !!w, waiting: !!reg.waiting, caches: await caches.keys() };
});

async function main() {
    const builds = makeBuilds();
    const proxy = await startProxy();
    let site = await startSite(builds.one);
    await proxy.stop();
    await proxy.start(site.port);
    const session = await startBrowser();
    const errors = [];
    try {
        const page = (await session.browser.pages())[0];
        page.on('pageerror', e => errors.push(e.message));
        const url = `http://127.0.0.1:${proxy.port}/`;

        // The first visit, the service worker's copy of the site included.
        await page.goto(url);
        await startsTheGame(page, 'on the first visit');
        await until('the worker active', () => page.evaluate(() =>
            navigator.serviceWorker.getRegistration().then(r => r && r.active && r.active.state === 'activated')), 20000);
        await new Promise(r => setTimeout(r, 500));
        console.log(`first visit: ${proxy.received} bytes received from the server (budget ${BudgetBytes}) for ` +
                    `${proxy.asked.length} requests: ${proxy.asked.join(' ')}`);
        if (proxy.received > BudgetBytes) throw new Error(`${proxy.received} bytes on the wire, over ${BudgetBytes}`);
        const first = await workerState(page);
        // Installable as an app: Chromium's own check of the manifest, its icons and the worker.
        const { installabilityErrors } = await (await page.createCDPSession()).send('Page.getInstallabilityErrors');
        if (installabilityErrors.length) throw new Error(`not installable: ${JSON.stringify(installabilityErrors)}`);
        if (first.caches.length !== 1) throw new Error(`caches after the first visit: ${first.caches}`);

        // The server gone: a reload still starts the game.
        await proxy.stop();
        await site.stop();
        await page.reload();
        await startsTheGame(page, 'offline');
        await expectBuild(page, 'one', 'offline');
        console.log('offline: the reload started the game from the kept site');

        // Build two's worker over build one's files: its install fails, build one stays whole.
        site = await startSite(builds.half);
        await proxy.start(site.port);
        await page.reload();
        const half = await workerState(page);
        if (!half.tried || half.waiting || JSON.stringify(half.caches) !== JSON.stringify(first.caches))
            throw new Error(`a half-updated site was taken: ${JSON.stringify(half)}`);
        await page.reload();
        await expectBuild(page, 'one', 'after a half-updated site');
        console.log('a site updated half-way is refused; build one stays');

        // Build two: fetched whole while build one still plays, then the next load is all build two.
        await proxy.stop();
        await site.stop();
        site = await startSite(builds.two);
        await proxy.start(site.port);
        await page.reload();
        await expectBuild(page, 'one', 'while build two installs');
        const installed = await workerState(page);
        if (!installed.waiting || installed.caches.length !== 2)
            throw new Error(`build two not waiting whole beside build one: ${JSON.stringify(installed)}`);
        // A page of build two that came past the worker (a browser may take a navigation from the network
        // while the worker starts, then ask the worker for the rest) gets build two's files from build one's
        // worker; a file asked for without a build is still build one's.
        const twoHash = readFileSync(join(builds.two, 'index.html'), 'utf8').match(/page\.js\?build=([0-9a-f]{16})/)[1];
        const asked = await page.evaluate(async hash => {
            const two = async url => (await (await fetch(url)).text()).includes("ketralonPageMark = 'two'");
            return { marked: await two(`page.js?build=${hash}`), plain: await two('page.js') };
        }, twoHash);
        if (!asked.marked || asked.plain)
            throw new Error(`build two's page.js asked of build one's worker: ${JSON.stringify(asked)}`);
        await page.reload();
        await expectBuild(page, 'two', 'the load after build two was kept');
        // Build two's worker takes over once build one's has no request in hand, and removes its cache.
        const t0 = Date.now();
        await until('build one\'s cache removed', async () => {
            const kept = await page.evaluate(() => caches.keys());
            return kept.length === 1 && !first.caches.includes(kept[0]);
        }, 15000, 250);
        console.log(`build one's cache removed ${Date.now() - t0} ms after the load of build two`);
        await proxy.stop();
        await site.stop();
        await page.reload();
        await startsTheGame(page, 'offline on build two');
        await expectBuild(page, 'two', 'offline on build two');
        console.log('build two took over at the next load, whole, and plays offline; build one\'s cache is gone');
        if (errors.length) throw new Error(`errors in the page: ${errors.join('; ')}`);
    } finally {
        await session.close();
        await proxy.stop().catch(() => {});
        await site.stop().catch(() => {});
    }
}

finish('offline test', work, main);

