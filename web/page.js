// page.js -- the page around the game: start, the canvas, keys by their place, the page's sleep, the end.
// The saves in the browser's storage are storage.js's.
'use strict';

// KeyboardEvent.code to the key's USB HID usage (keyboard page), which the machine turns into set-1 bytes.
const KeyUsages = (() => {
    const usages = {};
    'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').forEach((c, i) => { usages['Key' + c] = 0x04 + i; });
    '1234567890'.split('').forEach((c, i) => { usages['Digit' + c] = 0x1e + i; });
    '123456789'.split('').forEach((c, i) => { usages['Numpad' + c] = 0x59 + i; });
    for (let i = 1; i <= 12; i++) usages['F' + i] = 0x39 + i;
    Object.assign(usages, {
        Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d, Equal: 0x2e,
        BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, Semicolon: 0x33, Quote: 0x34, Backquote: 0x35,
        Comma: 0x36, Period: 0x37, Slash: 0x38, CapsLock: 0x39, PrintScreen: 0x46, ScrollLock: 0x47,
        Pause: 0x48, Insert: 0x49, Home: 0x4a, PageUp: 0x4b, Delete: 0x4c, End: 0x4d, PageDown: 0x4e,
        ArrowRight: 0x4f, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54,
        NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58, Numpad0: 0x62,
        NumpadDecimal: 0x63, IntlBackslash: 0x64, ContextMenu: 0x65, ControlLeft: 0xe0, ShiftLeft: 0xe1,
        AltLeft: 0xe2, MetaLeft: 0xe3, ControlRight: 0xe4, ShiftRight: 0xe5, AltRight: 0xe6, MetaRight: 0xe7,
    });
    return usages;
})();

// The build this page belongs to, as the index asked for this script ("?build=HASH"): the game's wasm and
// data are asked for with it too, so that the service worker gives every file of one build.
const BuildQuery = (() => {
    const search = document.currentScript ? new URL(document.currentScript.src).search : '';
    return /^\?build=[0-9a-f]+$/.test(search) ? search : '';
})();

// The period PC the game plays at unless the page's address (?machine=NAME, for that visit) or the
// player's last choice (kept in this browser) says otherwise: the window game's default too.
const DefaultMachine = '486';
const MachineKey = 'ketralon.machine';

const page = {
    stage: document.getElementById('stage'),
    canvas: document.getElementById('screen'),
    start: document.getElementById('start'),
    machine: document.getElementById('machine'),
    status: document.getElementById('status'),
    ending: document.getElementById('ending'),
    lines: [],
    ready: false,
    started: false,
    ended: false,
    wake: null,  // ends the game's sleep, if it sleeps
    bands: 0,  // of the frame handed over
    image: null,  // the core's RGBA image as ImageData
    imageAt: 0,
    // For the tests and the figures (times on performance.now(), which starts at the navigation).
    presents: 0,
    lastKeyDelayMs: null,
    lastKeyAt: null,
    firstPresentAt: null,
    startedAt: null,
};
// Drawn through an OffscreenCanvas where the browser has one: its frames go to the compositor as they are
// drawn, with no pass of the page's own rendering for each (a third of the whole browser's CPU in a game).
page.context = (page.canvas.transferControlToOffscreen ? page.canvas.transferControlToOffscreen() : page.canvas)
    .getContext('2d', { alpha: false });

// An event the game is to take: it ends the game's sleep, and the core takes it at once.
function wakeGame() {
    if (page.wake) page.wake();
}

// A message to ourselves: a turn for the page that no timer clamp delays.
const channel = new MessageChannel();
const channelWaiters = [];
channel.port1.onmessage = () => { const w = channelWaiters.shift(); if (w) w(); };

// The console's lines as the text screen showed them: the terminal colour codes the run-time writes
// (ESC [ n m) become the CGA colours they stand for.
const ConsoleColours = ['#000', '#a00', '#0a0', '#a50', '#00a', '#a0a', '#0aa', '#aaa',
                        '#555', '#f55', '#5f5', '#ff5', '#55f', '#f5f', '#5ff', '#fff'];
function showConsole(pre, lines) {
    pre.textContent = '';
    let colour = null;
    lines.forEach((line, i) => {
        if (i > 0) pre.append('\n');
        for (const part of line.split(/(\x1b\[[0-9;]*m)/)) {
            const code = /^\x1b\[([0-9;]*)m$/.exec(part);
            if (code) {
                for (const n of code[1].split(';').map(Number)) {
                    if (n === 0) colour = null;
                    else if (n >= 30 && n <= 37) colour = ConsoleColours[n - 30];
                    else if (n >= 90 && n <= 97) colour = ConsoleColours[n - 90 + 8];
                }
            } else if (part) {
                const span = document.createElement('span');
                span.textContent = part;
                if (colour) span.style.color = colour;
                pre.append(span);
            }
        }
    });
}

// What the machine (web_machine.cpp, web_saves.cpp) calls.
const machine = {
    // Until the deadline on performance.now() (Infinity: no deadline), or until an event for the game comes.
    // A timer rounded up to whole milliseconds: it comes a little late (the browser may hold nested timers
    // to 4 ms), which the core takes off the next wait. Messages to ourselves for the last fraction would
    // end it on time, at over four thousand turns of the page a second in a game.
    sleepUntil(deadline) {
        return new Promise(resolve => {
            let done = false, timer = null;
            const finish = () => {
                if (done) return;
                done = true;
                clearTimeout(timer);
                if (page.wake === finish) page.wake = null;
                resolve();
            };
            const step = () => {
                if (done) return;
                const left = deadline - performance.now();
                if (left <= 0) return finish();
                timer = setTimeout(step, Math.min(Math.ceil(left), 2 ** 30));
            };
            page.wake = finish;
            step();
        });
    },
    yieldOnce() {
        return new Promise(resolve => { channelWaiters.push(resolve); channel.port2.postMessage(0); });
    },
    // The core handed a frame over: its bands go on the canvas now. The core hands over at most one a
    // refresh (and none while the page is hidden), and the compositor shows the latest at its next frame.
    showFrame(bands) {
        page.bands = bands;
        paint();
    },
    // The pause's causes (PauseState's bits) or the period PC chosen (F7 and F8 too) changed.
    stateChanged(causes, profile) {
        if (page.ready) page.status.textContent = !causes ? '' : causes & 1 ? 'paused: Pause goes on' : 'paused';
        const name = UTF8ToString(Module._web_machine_name(profile));
        if (page.machine.value && page.machine.value !== name) {
            page.machine.value = name;
            keepMachine(name);
        }
    },
    keysTaken() {
        if (page.lastKeyAt !== null) page.lastKeyDelayMs = performance.now() - page.lastKeyAt;
    },
    end(code) {
        page.ended = true;
        page.context.fillRect(0, 0, 640, 480);  // the farewell on a cleared picture, not the last frame
        page.canvas.hidden = true;
        showConsole(page.ending.querySelector('pre'), page.lines);
        page.ending.dataset.code = String(code);
        page.ending.hidden = false;
        page.ending.querySelector('button').focus();
        return new Promise(() => {});
    },
};

var Module = {
    ketralon: machine,
    locateFile: (path, prefix) => prefix + path + BuildQuery,
    print: line => { page.lines.push(line); console.log(line); },
    printErr: line => { page.lines.push(line); console.warn(line); },
    setStatus: text => { page.status.textContent = text ? 'loading ' + text.replace(/^Downloading data\.\.\. /, '') : ''; },
    onRuntimeInitialized() {
        keepSiteOffline();
        setUpMachineChoice();
        page.ready = true;
        page.status.textContent = '';
        page.start.disabled = false;
        page.start.textContent = 'click to start';
        if (again()) startGame();
    },
};

// The frame the core handed over, its changed rows only; the core hands over the next once this is done.
function paint() {
    if (page.ended) return;
    const at = Module._web_frame_rgba();
    // The core's RGBA image itself, seen as ImageData: no copy of it in the page.
    if (!page.image || page.image.data.buffer !== HEAPU8.buffer || page.imageAt !== at) {
        page.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, at, 640 * 480 * 4), 640, 480);
        page.imageAt = at;
    }
    for (let b = 0; b < page.bands; b++) {
        const first = Module._web_band_first(b), end = Module._web_band_end(b);
        page.context.putImageData(page.image, 0, 0, 0, first, 640, end - first);
    }
    page.presents++;
    if (page.firstPresentAt === null) page.firstPresentAt = performance.now();
    Module._web_painted();
}

// The largest whole multiple of the frame that fits the stage, sharp, on black; scaled down to fit where
// not even 1x does (a phone), or to fill it at any scale when the player chose so (kept in this browser).
const FillKey = 'ketralon.fill';
const fill = document.getElementById('fill');
function fit() {
    const s = Math.min(page.stage.clientWidth / 640, page.stage.clientHeight / 480);
    const k = s >= 1 && !filled() ? Math.floor(s) : s;
    page.canvas.style.width = Math.floor(640 * k) + 'px';
    page.canvas.style.height = Math.floor(480 * k) + 'px';
    page.canvas.classList.toggle('sharp', k >= 1);
}
const filled = () => fill.getAttribute('aria-pressed') === 'true';
function setFill(on) {
    fill.setAttribute('aria-pressed', String(on));
    try { localStorage.setItem(FillKey, on ? '1' : '0'); } catch (e) { /* not kept */ }
    fit();
}
try { fill.setAttribute('aria-pressed', String(localStorage.getItem(FillKey) === '1')); } catch (e) { /* whole */ }
fill.addEventListener('click', () => setFill(!filled()));

// A key of the page's own controls (touch.js): the same intake as the keyboard's.
function controlKey(usage, press) {
    if (!page.started || page.ended || !usage) return;
    Module._web_key(usage, press ? 1 : 0, 0, 0);
    wakeGame();
}

// "start again" reloads the page and starts the game at once.
const AgainKey = 'ketralon.again';
function again() {
    try {
        const asked = sessionStorage.getItem(AgainKey);
        sessionStorage.removeItem(AgainKey);
        return asked === '1';
    } catch (e) {
        return false;
    }
}

function onKey(event, press) {
    if (!page.started || page.ended) return;
    const usage = KeyUsages[event.code];
    if (usage === undefined) return;
    // The browser keeps its shortcuts (Ctrl or the system key with another key) and the function keys but
    // F7 and F8, which choose the period PC as in the window.
    if ((event.ctrlKey || event.metaKey) && usage < 0xe0 && press) return;
    if (!/^F\d+$/.test(event.code) || event.code === 'F7' || event.code === 'F8') event.preventDefault();
    // Held keys, their repeats and releases, the port's keys and the pause are the core's.
    Module._web_key(usage, press ? 1 : 0, event.repeat ? 1 : 0, event.altKey ? 1 : 0);
    page.lastKeyAt = event.timeStamp;  // the key delay runs from the event's creation to KeyState
    wakeGame();
}

// The focus of the page's window and the tab's visibility: the core lets keys go and pauses while either is
// away.
function onFocus(focused) {
    if (!page.started || page.ended) return;
    Module._web_focus(focused ? 1 : 0);
    wakeGame();
}

function onVisibility() {
    if (!page.started || page.ended) return;
    Module._web_visibility(document.hidden ? 1 : 0);
    wakeGame();
}

function storedMachine() {
    try { return localStorage.getItem(MachineKey); } catch (e) { return null; }
}

function keepMachine(name) {
    try { localStorage.setItem(MachineKey, name); } catch (e) { /* not kept */ }
}

// The choice of period PC: the names from the game's own list, the one in force chosen at once.
function setUpMachineChoice() {
    const names = [];
    for (let i = 0; i < Module._web_machine_count(); i++) names.push(UTF8ToString(Module._web_machine_name(i)));
    for (const name of names) page.machine.add(new Option(name, name));
    const asked = new URLSearchParams(location.search).get('machine');
    const pick = [asked, storedMachine(), DefaultMachine].find(name => names.includes(name));
    page.machine.value = pick;
    Module._web_set_machine(names.indexOf(pick));
    page.machine.disabled = false;
    page.machine.addEventListener('change', () => {
        Module._web_set_machine(names.indexOf(page.machine.value));
        keepMachine(page.machine.value);
        // The keys are the game's again.
        if (page.started && !page.ended) page.canvas.focus();
    });
}

// The service worker (sw.js) keeps this build of the site for the next loads, offline too. Registered once
// the game's files are here, so that its copy is revalidated from the browser's cache, not fetched again.
function keepSiteOffline() {
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
}

function startGame() {
    if (!page.ready || page.started) return;
    page.started = true;
    page.startedAt = performance.now();
    page.start.hidden = true;
    page.canvas.focus();
    Module.callMain([]);
}

function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else page.stage.requestFullscreen().catch(() => {});
}

window.addEventListener('keydown', event => onKey(event, true));
window.addEventListener('keyup', event => onKey(event, false));
window.addEventListener('blur', () => onFocus(false));
window.addEventListener('focus', () => onFocus(true));
document.addEventListener('visibilitychange', onVisibility);
new ResizeObserver(fit).observe(page.stage);
page.start.addEventListener('click', startGame);
page.canvas.addEventListener('dblclick', toggleFullscreen);
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
page.ending.querySelector('button').addEventListener('click', () => {
    try { sessionStorage.setItem(AgainKey, '1'); } catch (e) { /* a click to start, then */ }
    location.reload();
});
fit();

// What the tests and the measuring tool read.
window.ketralonPage = {
    clockMs: () => (page.started ? Module._web_clock_ms() : 0),
    machineMs: () => (page.started ? Module._web_machine_ms() : 0),
    machine: () => UTF8ToString(Module._web_machine_name(Module._web_machine())),
    frames: () => (page.started ? Module._web_frames() : 0),
    keyState: code => Module._web_key_state(code),
    score: () => (page.started ? Module._web_score() : 0),
    gameState: () => (page.started ? UTF8ToString(Module._web_game_state()) : null),
    presents: () => page.presents,
    // The picture as the canvas holds it, RGBA by rows (the canvas itself may be drawn offscreen).
    picture: (x = 0, y = 0, w = 640, h = 480) => page.context.getImageData(x, y, w, h).data,
    picturePng: async () => {
        const c = new OffscreenCanvas(640, 480);
        c.getContext('2d').putImageData(page.context.getImageData(0, 0, 640, 480), 0, 0);
        const bytes = new Uint8Array(await (await c.convertToBlob({ type: 'image/png' })).arrayBuffer());
        let text = '';
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
    },
    lastKeyDelayMs: () => page.lastKeyDelayMs,
    firstPresentAt: () => page.firstPresentAt,
    startedAt: () => page.startedAt,
    lines: () => page.lines.slice(),
    // The last session a tab of this site stored, as a recording for ketralon-headless --replay; null for none.
    lastSession: async () => {
        const bytes = await ketralonStorage.stored('last-session.replay');
        return bytes && new TextDecoder().decode(bytes);
    },
    stored: async name => { const bytes = await ketralonStorage.stored(name); return bytes && Array.from(bytes); },
    // The stored entries skipped or refused, and the writes that failed, one line each.
    storageProblems: () => ketralonStorage.problems(),
    ended: () => page.ended,
    started: () => page.started,
    ready: () => page.ready,
};
