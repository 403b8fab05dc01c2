// gamepad.js -- gamepads through the Gamepad API, those in the browser's standard layout: their buttons and
// left stick go to the core, which turns them into keys as the window does.
'use strict';
(() => {
    const pads = new Map();  // by index: the buttons and axes as last sent
    let polling = false;
    const poll = () => {
        polling = false;
        if (!pads.size) return;
        const playing = page.started && !page.ended;
        let sent = false;
        for (const pad of navigator.getGamepads()) {
            const last = pad && pads.get(pad.index);
            if (!last) continue;
            pad.buttons.forEach((button, i) => {
                if (button.pressed === !!last.b[i]) return;
                last.b[i] = button.pressed;
                if (playing) {
                    Module._web_pad_button(pad.index, i, button.pressed ? 1 : 0);
                    sent = true;
                } else if (button.pressed) {
                    startGame();  // a pad's button starts the game as a click does
                }
            });
            for (let i = 0; i < 2; i++) {
                const v = pad.axes[i] || 0;
                if (v === last.a[i] || !playing) continue;
                last.a[i] = v;
                Module._web_pad_axis(pad.index, i, v);
                sent = true;
            }
        }
        if (sent) wakeGame();
        polling = true;
        requestAnimationFrame(poll);
    };
    addEventListener('gamepadconnected', e => {
        if (e.gamepad.mapping !== 'standard') {
            page.status.textContent = 'a gamepad without the standard layout: not played';
            return;
        }
        pads.set(e.gamepad.index, { b: [], a: [0, 0] });
        if (!polling) poll();
    });
    addEventListener('gamepaddisconnected', e => {
        if (pads.delete(e.gamepad.index) && page.started && !page.ended) {
            Module._web_pad_gone(e.gamepad.index);
            wakeGame();
        }
    });
})();
