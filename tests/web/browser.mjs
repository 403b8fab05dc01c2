// browser.mjs -- Debian's chromium under a private Xvfb display, driven over the DevTools protocol.
//
// The browser has a window of its own (not --headless): a headless Chromium reports every page visible
// whatever is in front of it or however its window is set, and the page's pause is what a test must see.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

// Xvfb on a display it picks itself (written to the pipe we give it).
export async function startXvfb() {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                       { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let stderr = '';
    xvfb.stderr.on('data', d => { stderr += d; });
    const display = await new Promise((resolve, reject) => {
        let text = '';
        xvfb.stdio[3].on('data', d => {
            text += d;
            if (text.includes('\n')) resolve(text.trim());
        });
        xvfb.on('exit', code => reject(new Error(`Xvfb ended (${code}): ${stderr}`)));
        setTimeout(() => reject(new Error('Xvfb did not start within 10 s')), 10000);
    });
    return { display: ':' + display, pid: xvfb.pid, stop: () => xvfb.kill() };
}

export async function startBrowser() {
    const x = await startXvfb();
    const profile = mkdtempSync(join(tmpdir(), 'ketralon-chromium-'));
    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath: '/usr/bin/chromium',
            headless: false,
            userDataDir: profile,
            defaultViewport: null,
            // A home of the profile's own: what the browser keeps beside the profile (its certificate store,
            // caches, fonts' cache) goes there, not into the user's.
            env: { ...process.env, DISPLAY: x.display, HOME: profile, XDG_CONFIG_HOME: join(profile, 'config'),
                   XDG_CACHE_HOME: join(profile, 'cache'), XDG_DATA_HOME: join(profile, 'data') },
            args: ['--no-sandbox', '--no-first-run', '--no-default-browser-check', '--window-size=1280,1000',
                   '--window-position=0,0', '--disable-gpu', '--password-store=basic', '--disable-extensions',
                   '--disable-component-update', '--disable-background-networking', '--disable-sync'],
        });
    } catch (error) {
        x.stop();
        rmSync(profile, { recursive: true, force: true });
        throw error;
    }
    return {
        browser,
        xPid: x.pid,
        async close() {
            await browser.close().catch(() => {});
            x.stop();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

export const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// A key held long enough for the game's spin on KeyState to see it, as a person's tap is.
export async function tap(page, code, holdMs = 80) {
    await page.keyboard.down(code);
    await sleep(holdMs);
    await page.keyboard.up(code);
    await sleep(40);
}

export async function until(what, test, timeoutMs, stepMs = 100) {
    const end = Date.now() + timeoutMs;
    for (;;) {
        const value = await test();
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
        await sleep(stepMs);
    }
}

// A test's end: its work folder removed either way (kept after a failure when KEEP is set, and named), and
// its verdict the last line.
export function finish(name, work, main) {
    main().then(() => {
        rmSync(work, { recursive: true, force: true });
        console.log(`${name} passed`);
    }, error => {
        console.error(`${name} FAILED: ${error.message}`);
        if (process.env.KEEP) console.error(`kept ${work}`);
        else rmSync(work, { recursive: true, force: true });
        process.exit(1);
    });
}
