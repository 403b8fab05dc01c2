#!/usr/bin/env bash
# record_window_test.sh -- recordings made by ketralon-headless --record, watched in the window under Xvfb.
#
#   record_window_test.sh GAME HEADLESS DATA_DIR
#
# Scripts with keys at the menu (where the headless machine's virtual clock jumps at each poll point to the
# next key) are recorded by the headless machine, once with the intro played out and once with keys taken
# during it. `ketralon --replay` of each must come to its end as ketralon-headless --replay does: the same
# frames in the trace (every field but machineMs), the same last frame on the screen, and the same
# highscor.dat and ketralon.dat in the folder it watched in.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "record window test"
fail_tail=20
window_search=(--name '^ketralon( |$)')
own_home
need_tools Xvfb xdotool "$import" "$convert"
start_x

# watch NAME SCRIPT: SCRIPT recorded and replayed on the headless machine, then watched in the window.
watch() {
    local name=$1 dir=$work/$1 hcode=0
    mkdir -p "$dir/tmp"
    cp "$data"/*.dat "$dir/"
    printf '%b' "$2" >"$dir/script"
    # The script used up at the menu (125): the recording ends there.
    (cd "$dir" && timeout 60 "$headless" --script script --record rec >/dev/null 2>"$dir/played.err") || hcode=$?
    [ "$hcode" = 125 ] || fail "$name: the recorded run ended with $hcode: $(cat "$dir/played.err")"
    hcode=0
    mkdir -p "$dir/headless"
    (cd "$dir" && timeout 60 "$headless" --replay rec --save-dir headless --dump headless/d \
        --trace headless.trace >/dev/null 2>"$dir/replayed.err") || hcode=$?
    [ "$hcode" = 0 ] || fail "$name: ketralon-headless --replay ended with $hcode: $(cat "$dir/replayed.err")"
    frames_from "$dir/headless/d" last
    mv "$work/last.rgb" "$work/$name-last.rgb"

    mkdir -p "$dir/window"
    cp "$data"/*.dat "$dir/window/"
    TMPDIR="$dir/tmp" launch_game "$dir/window" timeout 120 "$game" --replay ../rec --trace window.trace
    local over=""
    for _ in $(seq 600); do
        if grep -q "the replay is over" "$run/err.txt"; then over=1; break; fi
        kill -0 "$game_pid" 2>/dev/null || fail "$name: watching ended before the end of the replay"
        sleep 0.1
    done
    [ -n "$over" ] || fail "$name: the window's replay did not end within 60 s, after $(grep -c . "$run/window.trace")" \
        "game frames of the headless replay's $(grep -c . "$dir/headless.trace"); the recording's first stamps:" \
        "$(grep -m4 '^[0-9]' "$dir/rec" | tr '\n' ' ')"
    wait_for "$name-last" 5 || fail "$name: the window's last frame is not the headless replay's"
    # The folder it watched in, still there while the last frame stays.
    local watched
    watched=$(echo "$dir"/tmp/ketralon-watch.*)
    [ -s "$dir/headless/highscor.dat" ] || fail "$name: the headless replay saved no table"
    for f in highscor.dat ketralon.dat; do
        if [ -e "$dir/headless/$f" ] || [ -e "$watched/$f" ]; then
            cmp "$dir/headless/$f" "$watched/$f" || fail "$name: $f differs between the window and the headless replay"
        fi
    done
    xdotool key a
    wait_end 10 "a key after the replay"
    [ "$code" = 0 ] || fail "$name: watching ended with exit code $code"
    strip() { sed 's/,"machineMs":[0-9]*//' "$1"; }
    if ! cmp -s <(strip "$run/window.trace") <(strip "$dir/headless.trace"); then
        diff <(strip "$run/window.trace") <(strip "$dir/headless.trace") | head -n 4 >&2
        fail "$name: the window's trace differs from the headless replay's"
    fi
    [ -s "$dir/headless.trace" ] || fail "$name: the replay played no game frame"
}

# A kill and a name typed at its prompt (highscor.dat written), with every key at the menu and at the prompt
# far past the poll point that takes it: the intro played out, or left with Esc after a key it does not take.
# Each recording ends at the menu, where the game waits for a key it does not have.
# The last key is one the menu does not take, at its poll point once it is drawn: the window's replay stops
# at the poll point that gives the last key, the headless machine's at the next, and the frame is the same.
game_keys='+300 tap 1\n+1000 press space\n+7600 release space\n+1000 type ze\\bed\\n\n+6000 tap 2\n+2000 tap esc\n'\
'+5000 tap 3\n+1000 tap a\n'
watch menu "seed 5\n20000 tap 4\n$game_keys"
watch intro "seed 5\n400 tap 3\n1000 tap esc\n9000 tap 4\n$game_keys"
echo "record window test: passed"
