// touch.js -- controls to touch, shown on a touch screen or by the player's choice: walking, aiming and
// firing held as long as a finger stays, the menu's keys, and the name typed on the device's own keyboard.
'use strict';
(() => {
    const TouchKey = 'ketralon.touch';
    const choice = document.getElementById('touch-choice');
    const coarse = matchMedia('(pointer: coarse)');
    let kept = null, touched = false;
    try { kept = localStorage.getItem(TouchKey); } catch (e) { /* none kept */ }
    const show = () => {
        const on = kept ? kept === 'on' : touched || coarse.matches;
        document.body.classList.toggle('touch', on);
        choice.setAttribute('aria-pressed', String(on));
    };
    choice.addEventListener('click', () => {
        kept = document.body.classList.contains('touch') ? 'off' : 'on';
        try { localStorage.setItem(TouchKey, kept); } catch (e) { /* for this visit */ }
        show();
    });
    addEventListener('touchstart', () => { if (!touched) { touched = true; show(); } }, { passive: true, capture: true });
    coarse.addEventListener('change', show);
    show();

    // A touch on a control neither moves the focus (the device's keyboard stays open) nor selects, scrolls
    // or zooms.
    const still = e => e.preventDefault();
    for (const b of document.querySelectorAll('.pad b')) {
        b.addEventListener('touchstart', still, { passive: false });
        b.addEventListener('contextmenu', still);
    }
    // Each control holds its key while any finger is on it.
    for (const b of document.querySelectorAll('.pad b[data-key]')) {
        const usage = KeyUsages[b.dataset.key], fingers = new Set();
        const hold = on => { b.classList.toggle('held', on); controlKey(usage, on); };
        b.addEventListener('pointerdown', e => {
            e.preventDefault();
            if (!fingers.size) hold(true);
            fingers.add(e.pointerId);
            try { b.setPointerCapture(e.pointerId); } catch (error) { /* held until it lifts here */ }
        });
        const lift = e => { if (fingers.delete(e.pointerId) && !fingers.size) hold(false); };
        for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(type, lift);
    }

    // The name: a text field for the device's keyboard, read through input events (a phone's keyboard sends
    // key code 229 on keydown), each character the key that types it, one after another as a person types.
    const field = document.getElementById('typed'), board = document.getElementById('keyboard');
    const queue = [];
    let typing = false, composed = '';
    const next = () => {
        const usage = queue.shift();
        typing = usage !== undefined;
        if (!typing) return;
        controlKey(usage, true);
        setTimeout(() => { controlKey(usage, false); setTimeout(next, 60); }, 60);
    };
    const type = usage => {
        if (!usage) return;
        queue.push(usage);
        if (!typing) next();
    };
    // Enter ends the name: the device's keyboard closes with it.
    const enter = () => { type(KeyUsages.Enter); field.blur(); };
    const typeText = text => { for (const c of text) type(Module._web_char_usage(c.codePointAt(0))); };
    // Two spaces, so that a Backspace always has something to delete and so an input event.
    const empty = () => { field.value = '  '; field.setSelectionRange(2, 2); };
    const toggle = () => {
        if (document.activeElement === field) return field.blur();
        empty();
        field.focus();
    };
    board.addEventListener('pointerdown', still);
    board.addEventListener('touchend', e => { e.preventDefault(); toggle(); });
    board.addEventListener('click', toggle);
    field.addEventListener('focus', () => board.classList.add('on'));
    field.addEventListener('blur', () => board.classList.remove('on'));
    field.addEventListener('keyup', e => e.stopPropagation());
    field.addEventListener('keydown', e => {
        e.stopPropagation();  // not the page's keys: the characters come as input events
        if (e.keyCode === 229 || e.isComposing) return;
        if (e.key === 'Enter' || e.key === 'Backspace') {
            e.preventDefault();
            if (e.key === 'Enter') enter();
            else type(KeyUsages.Backspace);
        }
    });
    field.addEventListener('input', e => {
        if (e.isComposing || e.inputType === 'insertCompositionText') {
            // A word still being composed: what changed at its end.
            const now = e.data || '';
            let same = 0;
            while (same < composed.length && composed[same] === now[same]) same++;
            for (let i = same; i < composed.length; i++) type(KeyUsages.Backspace);
            typeText(now.slice(same));
            composed = now;
            return;
        }
        if (e.inputType === 'deleteContentBackward') type(KeyUsages.Backspace);
        else if (e.inputType === 'insertLineBreak') enter();
        else if (e.data) typeText(e.data);
        empty();
    });
    field.addEventListener('compositionend', () => { composed = ''; empty(); });
})();
