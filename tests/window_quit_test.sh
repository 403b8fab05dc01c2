#!/usr/bin/env bash
# window_quit_test.sh -- the window game's ends that do not come from its menu: signals, a closed window and
# a display that goes away, in the menu and at the name prompt.
#
#   window_quit_test.sh GAME HEADLESS DATA_DIR CC
#
# Each case starts its own Xvfb (a display it picks itself) and the game in a fresh folder. The pictures the
# window must come to show (the menu, the name prompt, the prompt with "ab" typed) are made by
# ketralon-headless from the same keys. Every wait has a limit, and reaching it fails the test.
#   - SIGHUP in the menu after key 4, paused or not: the quit of SIGTERM (exit 0, the farewell, delay
#     ratio 4 saved).
#   - The X server ended in the menu after key 4, paused or not: one line of our own, exit 1, no farewell,
#     4 saved.
#   - At the name prompt with "ab" typed, the window closed, SIGTERM, SIGINT, or the X server ended: the
#     entry is saved as "ab" first.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4
here=$(cd "$(dirname "$0")" && pwd)
import=/usr/bin/import convert=/usr/bin/convert

work=$(mktemp -d)
xvfb_pid="" game_pid="" run=""
stop_all() {
    if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    game_pid="" xvfb_pid=""
}
cleanup() {
    stop_all
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "window quit test: $*" >&2
    if [ -n "$run" ]; then
        for f in "$run/out.txt" "$run/err.txt"; do
            if [ -s "$f" ]; then echo "--- $f" >&2; cat "$f" >&2; fi
        done
    fi
    exit 1
}

for tool in Xvfb xdotool xwininfo perl "$import" "$convert" "$cc"; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
done
"$cc" -O1 -o "$work/x_close_window" "$here/x_close_window.c" -lX11 || fail "cannot build the close helper"

# A table every result beats: the name prompt comes after any game.
score_file() {
    perl -e 'print map { chr(length $_) . join("", map { chr((ord($_) + 0x9D) & 255) } split //, $_) } @ARGV' "$@"
}
records() {
    perl -e 'local $/; $_ = <STDIN>; my $i = 0;
             while ($i < length) { my $l = ord substr($_, $i, 1);
                 print join("", map { chr((ord($_) - 0x9D) & 255) } split //, substr($_, $i + 1, $l)), " ";
                 $i += 1 + $l }' <"$1"
}
low_table() { score_file n0 n1 n2 n3 n4 n5 n6 n7 n8 n9 -1 -1 -1 -1 -1 -1 -1 -1 -1 -1; }
after_ab="n1 n2 n3 n4 n5 n6 n7 n8 n9 ab -1 -1 -1 -1 -1 -1 -1 -1 -1 0 "

# ---- the pictures, from the headless machine --------------------------------------------------------
mkdir -p "$work/headless"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/headless/"
low_table >"$work/headless/highscor.dat"
printf '20000 snap menu\n+100 tap 1\n+2000 tap esc\n+5000 snap prompt\n+100 type ab\n+1000 snap prompt-ab\n' \
    >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$headless" --script script --dump "$work/headless" >/dev/null 2>&1) || true
for frame in menu prompt prompt-ab; do
    [ -f "$work/headless/$frame.png" ] || fail "ketralon-headless made no snap $frame"
    "$convert" "$work/headless/$frame.png" -depth 8 rgb:"$work/$frame.rgb"
done

start_x() {
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n1 "$work/display")"
}
start_game() {  # start_game NAME: Xvfb, a fresh folder with the data files and the low table, the game
    start_x
    run="$work/$1"
    mkdir -p "$run"
    cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$run/"
    low_table >"$run/highscor.dat"
    # exec: the signals go to the game itself
    (cd "$run" && exec "$game" >out.txt 2>err.txt) &
    game_pid=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --class '^ketralon$' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window of class ketralon"
    wait_for menu 40 || fail "the window never showed the menu"
    xdotool windowfocus --sync "$window"
}
shows() {
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -depth 8 rgb:"$work/shot.rgb" ||
        return 1
    cmp -s "$work/shot.rgb" "$work/$1.rgb"
}
wait_for() {  # wait_for FRAME SECONDS
    for _ in $(seq $(($2 * 4))); do
        shows "$1" && return 0
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the window should come to show $1"
        sleep 0.25
    done
    return 1
}
press() {  # held long enough for a frame to see it
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
    sleep 0.2
}
type_key() {  # a short tap, as typing is: held longer, the name reader takes it again
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep 0.2
}
to_prompt_with_ab() {
    press 1
    sleep 1.5
    press Escape
    wait_for prompt 20 || fail "the window never showed the name prompt"
    type_key a
    type_key b
    wait_for prompt-ab 10 || fail "the window never showed 'ab' typed"
}
raise_delay_ratio() {  # key 4 once: the menu shows the new value only after the key is let go
    press 4
    sleep 1
}
end_code() {  # end_code WHAT: waits at most 15 s for the game to end; sets code to its exit code
    for _ in $(seq 150); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            code=0
            wait "$game_pid" || code=$?
            game_pid=""
            return
        fi
        sleep 0.1
    done
    fail "the game did not end within 15 s of $1"
}
expect_farewell() {
    local lengths
    lengths=$(awk '{ printf "%s%d", (NR > 1 ? " " : ""), length($0) }' "$run/out.txt")
    [ "$lengths" = "60 43 43" ] || fail "$1: the farewell has lines of lengths '$lengths', not '60 43 43'"
    [ ! -s "$run/err.txt" ] || fail "$1: the game wrote to stderr"
}
expect_lost_display_line() {
    [ ! -s "$run/out.txt" ] || fail "$1: stdout is not empty (a farewell after the display went away?)"
    [ "$(cat "$run/err.txt")" = "ketralon: the connection to the display was lost; settings saved" ] ||
        fail "$1: stderr is '$(cat "$run/err.txt")'"
}
settings_are() {
    [ "$(od -An -tu1 "$run/ketralon.dat" 2>/dev/null | tr -s ' ')" = " $2 0" ] ||
        fail "$1: ketralon.dat holds '$(od -An -tu1 "$run/ketralon.dat" 2>/dev/null)', not delay ratio $2"
}

# ---- in the menu after key 4 -----------------------------------------------------------------------------
for how in hangup hangup-paused lost lost-paused; do
    start_game "menu-$how"
    raise_delay_ratio
    # The machine's pause holds the game in its waits; these ends go through it at once.
    if [[ $how == *-paused ]]; then
        press Pause
        for _ in $(seq 20); do [[ "$(xdotool getwindowname "$window")" == *paused* ]] && break; sleep 0.1; done
        [[ "$(xdotool getwindowname "$window")" == *paused* ]] || fail "the Pause key did not pause the game"
    fi
    case $how in
        hangup*) kill -HUP "$game_pid" ;;
        lost*)
            kill "$xvfb_pid"
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=""
            ;;
    esac
    end_code "$how in the menu"
    case $how in
        hangup*)
            [ "$code" = 0 ] || fail "$how in the menu: exit $code, not 0"
            expect_farewell "$how in the menu"
            ;;
        lost*)
            [ "$code" = 1 ] || fail "$how in the menu: exit $code, not 1"
            expect_lost_display_line "$how in the menu"
            ;;
    esac
    settings_are "$how in the menu" 4
    stop_all
    echo "ok: $how in the menu after key 4: the settings saved, the end it must have"
done

# ---- at the name prompt with "ab" typed ------------------------------------------------------------------
for how in ${ONLY_PROMPT:-close TERM INT lost}; do
    start_game "prompt-$how"
    to_prompt_with_ab
    case $how in
        close) "$work/x_close_window" "$window" || fail "cannot ask the window to close" ;;
        lost)
            kill "$xvfb_pid"
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=""
            ;;
        *) kill "-$how" "$game_pid" ;;
    esac
    end_code "$how at the prompt"
    table=$(records "$run/highscor.dat")
    [ "$table" = "$after_ab" ] || fail "$how at the prompt: the table is '$table', not '$after_ab'"
    if [ "$how" = lost ]; then
        [ "$code" = 1 ] || fail "display lost at the prompt: exit $code, not 1"
        expect_lost_display_line "display lost at the prompt"
    else
        [ "$code" = 0 ] || fail "$how at the prompt: exit $code, not 0"
        expect_farewell "$how at the prompt"
    fi
    settings_are "$how at the prompt" 3
    stop_all
    echo "ok: $how at the name prompt saves the entry 'ab' first"
done
echo "window quit test: passed"
