// recordings.js -- the page's recordings: the last sessions to download, a recording watched in a frame of
// its own (storage off), and a session sent to the board that serves the page.
'use strict';

// The page opened as index.html#watch is a recording watched: a program of its own in a frame over the
// player's page, which hands it the recording and takes the page back when it ends.
const WatchPath = '/watch.replay';
const watchMode = location.hash === '#watch' && window.parent !== window;

function el(tag, props, ...children) {
    const e = Object.assign(document.createElement(tag), props);
    e.append(...children);
    return e;
}

// A file dropped on the page is never opened by the browser in its place.
for (const type of ['dragover', 'drop']) document.addEventListener(type, event => event.preventDefault());

if (watchMode) {
    // The browser's storage is not there for a watched recording: neither the table nor the settings can be
    // read or written, whatever asks.
    for (const name of ['localStorage', 'sessionStorage', 'indexedDB'])
        Object.defineProperty(window, name, { get() { throw new DOMException('storage is off', 'SecurityError'); } });
    const host = window.parent.ketralonRecordings;
    for (const e of document.querySelectorAll('header > :not(h1):not(#status), #keys, #start')) e.hidden = true;
    document.querySelector('h1').textContent = 'replay: Space pauses, Esc stops';
    const ready = Module.onRuntimeInitialized;
    Module.onRuntimeInitialized = () => {
        ready();
        // The PC the recording says it was played on, where the page has it.
        const named = /^# machine (.*)$/m.exec(new TextDecoder().decode(host.recording));
        const index = named ? [...page.machine.options].findIndex(o => o.value === named[1]) : -1;
        if (index >= 0) { page.machine.value = named[1]; Module._web_set_machine(index); }
        FS.writeFile(WatchPath, host.recording);
        page.started = true;
        page.startedAt = performance.now();
        page.canvas.focus();
        Module.callMain(['--replay', WatchPath]);
    };
    machine.watchOver = () => {  page.status.textContent = 'the replay is over: press a key'; host.over(); };
    machine.end = code => {  host.done(code, page.lines); return new Promise(() => {}); };
} else {
    const header = document.querySelector('header');
    const told = el('span', { id: 'told' });
    const say = text => { told.textContent = text; };
    // This tab's session as it is now once the game started; before that, what storage keeps.
    const session = async name => {
        if (page.started) {
            try { return FS.readFile('/recording/' + name); } catch (e) { return null; }
        }
        return ketralonStorage.stored(name);
    };
    const download = async (name, file) => {
        const bytes = await session(name);
        if (!bytes) return say('no ' + name.replace(/-.*/, '') + ' session is kept');
        const a = el('a', { href: URL.createObjectURL(new Blob([bytes], { type: 'text/plain' })), download: file });
        document.body.append(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    };
    const button = (text, title, onclick) => el('button', { type: 'button', textContent: text, title, onclick });
    const chooser = el('input', { type: 'file', accept: '.replay,text/plain', hidden: true });

    // A recording watched: the player's game stands still meanwhile (as when its window loses the focus).
    let frame = null;
    const focusGame = focused => { if (page.started && !page.ended) { Module._web_focus(focused); wakeGame(); } };
    const watch = async file => {
        if (frame || !page.ready || !file) return;
        window.ketralonRecordings.recording = new Uint8Array(await file.arrayBuffer());
        focusGame(0);
        frame = el('iframe', { src: location.pathname + location.search + '#watch', title: 'replay' });
        frame.style.cssText = 'position:fixed;inset:0;width:100%;height:100%;border:0;z-index:10;background:#000';
        frame.onload = () => frame.contentWindow.focus();
        document.body.append(frame);
    };
    window.ketralonRecordings = {
        recording: null,
        watching: () => frame !== null,
        over() {},
        done(code, lines) {
            frame.remove();
            frame = null;
            say(code ? lines.filter(l => l).slice(-1)[0] || 'the recording cannot be watched' : '');
            page.canvas.focus();
            focusGame(document.hasFocus() ? 1 : 0);
        },
    };
    chooser.onchange = () => { watch(chooser.files[0]); chooser.value = ''; };
    document.addEventListener('drop', event => watch(event.dataTransfer.files[0]));
    header.append(el('span', { id: 'recordings' },
                     button('last session', 'download the last session played here (for ketralon --replay)',
                            () => download('last-session.replay', 'ketralon-last-session.replay')),
                     ' ', button('the one before', 'download the session before it',
                                 () => download('previous-session.replay', 'ketralon-previous-session.replay')),
                     ' ', button('watch…', 'watch a recording (or drop one on the page)', () => chooser.click()),
                     chooser, ' ', told));

    // Served by a board: after a game over the session can be sent, and what the board answers is shown.
    const sendTitle = 'send the session so far to the board: it replays it and adds each game it has not counted';
    const send = button('send this session', sendTitle, async () => {
        send.hidden = true;
        say('sent to the board: waiting');
        try {
            let text = new TextDecoder().decode(FS.readFile('/recording/last-session.replay'));
            if (!/# end of recording\n$/.test(text)) text += '# end of recording\n';
            let run = await (await fetch('api/runs', { method: 'POST', body: text,
                                                       headers: { 'content-type': 'text/plain' } })).json();
            for (let tries = 0; run.state === 'waiting' && tries < 600; tries++) {
                await new Promise(r => setTimeout(r, 500));
                run = await (await fetch('api/runs/' + run.id, { cache: 'no-store' })).json();
            }
            // A session sent again after another game: the board says which games it had counted already.
            say(run.state === 'verified' && run.entries.length === 0
                ? 'the board verified it; ' + run.reason
                : run.state === 'verified'
                ? 'the board verified it: ' + run.entries.map(e => e.name + ' ' + e.score).join(', ') +
                  (run.reason ? ' (' + run.reason + ')' : '')
                : run.state === 'waiting' ? 'the board has not answered yet (run ' + run.id + ')'
                : (run.state === 'refused' ? 'the board refused it: ' : 'the board did not take it: ') + run.reason);
        } catch (e) {
            say('the board did not answer');
        }
    });
    send.id = 'send';
    send.hidden = true;
    header.append(send);
    // A board says so in a header of its own on the site it serves; asked at the first game over.
    let board = null;
    machine.gameOver = async () => {
        board = board || fetch(location.pathname, { cache: 'no-store' }).then(r => !!r.headers.get('ketralon-board'),
                                                                               () => false);
        send.hidden = !(await board);
    };
}
