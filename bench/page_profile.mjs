// page_profile.mjs -- where the page's main thread spends a game at delay 3: the DevTools sampling profiler's
// self time by function over 6 s of a game with Space held (build the site with --profiling-funcs for the
// WebAssembly functions' names).
//
//   node bench/page_profile.mjs SITE_DIR [TOP]
import { resolve } from 'node:path';
import { serveSite } from '../tests/web/site_server.mjs';
import { sleep, startBrowser, tap, until } from '../tests/web/browser.mjs';

const siteDir = resolve(process.argv[2] || 'build/web/site');
const top = Number(process.argv[3] || 30);
const site = await serveSite(siteDir);
const session = await startBrowser();
try {
    const page = (await session.browser.pages())[0];
    await page.goto(site.url);
    await until('the page to be ready', () => page.evaluate(() => window.ketralonPage.ready()), 20000, 5);
    await page.click('#start');
    await sleep(16000);
    await tap(page, 'Digit1');
    await sleep(1000);
    await page.keyboard.down('Space');
    const cdp = await page.createCDPSession();
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    await sleep(6000);
    const { profile } = await cdp.send('Profiler.stop');
    await page.keyboard.up('Space');
    const self = new Map();
    const byId = new Map(profile.nodes.map(n => [n.id, n]));
    const counts = new Map();
    for (const s of profile.samples) counts.set(s, (counts.get(s) || 0) + 1);
    let total = 0;
    for (const [id, c] of counts) {
        const n = byId.get(id);
        const name = `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}`;
        self.set(name, (self.get(name) || 0) + c);
        total += c;
    }
    const idle = self.get('(idle) ') || 0;
    console.log(`${total} samples, ${idle} idle; busy ${total - idle}`);
    for (const [name, c] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
        console.log(`${String(c).padStart(6)} ${(100 * c / (total - idle)).toFixed(1).padStart(5)} %  ${name}`);
} finally {
    await session.close();
    site.close();
}
