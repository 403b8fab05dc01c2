#!/usr/bin/env bash
# replay_window_test.sh -- a session played in the window under Xvfb, recorded, then checked and watched.
#
#   replay_window_test.sh GAME HEADLESS DATA_DIR CC
#
# The session, on the 486 machine profile with keys sent through the X server: the intro skipped, the delay
# ratio raised, two games with kills (the second paused for a second with the Pause key), a name typed after
# each, the high scores shown, the window closed. It is recorded with --record and
# traced with --trace. Then ketralon-headless --script of the recording, in a fresh folder with the same
# starting files, must leave the same highscor.dat and ketralon.dat bytes and write the same trace (every
# field but machineMs) as the window did. Last, --replay in the window must come to show the frame the
# headless machine's --replay ends on, and leave the player's files and the temporary folder as they were.
# A last session on a second X server that is then killed is recorded as display-lost and ends the same way
# (exit 1, the same line, the same settings saved) on the headless machine.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4
here=$(cd "$(dirname "$0")" && pwd)
import=/usr/bin/import convert=/usr/bin/convert

work=$(mktemp -d)
xvfb_pid="" xvfb2_pid="" game_pid="" run=""
cleanup() {
    if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb2_pid" ]; then kill "$xvfb2_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "replay window test: $*" >&2
    if [ -n "$run" ]; then
        for f in "$run/out.txt" "$run/err.txt"; do
            if [ -s "$f" ]; then echo "--- $f" >&2; tail -n 20 "$f" >&2; fi
        done
    fi
    exit 1
}

for tool in Xvfb xdotool xwininfo "$import" "$convert" "$cc"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (xvfb, xdotool, x11-utils, imagemagick, a C compiler)"
done
"$cc" -O1 -o "$work/x_close_window" "$here/x_close_window.c" -lX11 || fail "cannot build the close helper"

# A bad recording is refused before any window opens: one line naming the file and line, exit code 64.
printf '# ketralon recording\nseed 12x\n' >"$work/bad.replay"
code=0
(cd "$work" && "$game" --replay bad.replay >"$work/bad.out" 2>"$work/bad.err") || code=$?
[ "$code" = 64 ] || fail "a bad recording ended with exit code $code, not 64"
[ "$(cat "$work/bad.err")" = "ketralon: bad.replay line 2: bad seed '12x'" ] ||
    fail "a bad recording was refused with: $(cat "$work/bad.err")"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
export XDG_CONFIG_HOME="$work/config"  # the port's settings file of these runs, not the user's

# The menu at the delay ratios 3 and 4, as the headless machine draws them: what the window must come to show.
mkdir -p "$work/frames"
cp "$data"/*.dat "$work/frames/"
printf '20000 snap menu\n+100 tap 4\n+500 tap a\n+500 snap menu4\n+100 tap 5\n' >"$work/frames/script"
(cd "$work/frames" && timeout 60 "$headless" --script script --dump "$work/frames" >/dev/null 2>&1) || true
# A game that ends with kills, and the name prompt after it: only its line is compared, the rest varies.
printf '20000 tap 1\n22000 press space\n+0 press up\n+300 release up\n23000 press left\n25000 release left\n'\
'25000 press right\n29000 release right\n35000 snap prompt\n' >"$work/frames/prompt-script"
(cd "$work/frames" && rm -f highscor.dat ketralon.dat &&
    timeout 60 "$headless" --script prompt-script --seed 3 --dump "$work/frames" --max-time 36000 >/dev/null 2>&1) || true
for frame in menu menu4 prompt; do
    [ -f "$work/frames/$frame.png" ] || fail "ketralon-headless made no snap $frame"
    "$convert" "$work/frames/$frame.png" -depth 8 rgb:"$work/$frame.rgb"
done
prompt_line=272x16+0+63
"$convert" "$work/frames/prompt.png" -crop $prompt_line +repage -depth 8 rgb:"$work/prompt-line.rgb"

start_game() {  # start_game NAME ARGS...: the game in $work/NAME with the data files; sets run, window
    run="$work/$1"
    shift
    mkdir -p "$run"
    cp "$data"/*.dat "$run/"
    (cd "$run" && exec timeout 180 "$game" "$@" >out.txt 2>err.txt) &
    game_pid=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --name '^ketralon( |$)' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled ketralon"
    xdotool windowfocus --sync "$window"
}
shows() {  # shows FRAME: the window's picture, sampled to 640 x 480, is FRAME exactly
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -depth 8 rgb:"$work/shot.rgb" ||
        return 1
    cmp -s "$work/shot.rgb" "$work/$1.rgb"
}
shows_prompt() {  # the window shows the name prompt's line
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -crop $prompt_line +repage \
        -depth 8 rgb:"$work/shot-line.rgb" || return 1
    cmp -s "$work/shot-line.rgb" "$work/prompt-line.rgb"
}
wait_for() {  # wait_for FRAME SECONDS
    for _ in $(seq $(($2 * 4))); do
        shows "$1" && return 0
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the window should come to show $1"
        sleep 0.25
    done
    fail "the window did not come to show $1"
}
ended() {  # ended SECONDS: sets code to the game's exit code
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            code=0
            wait "$game_pid" || code=$?
            game_pid=""
            return
        fi
        sleep 0.1
    done
    fail "the game did not end within $1 s"
}
play_a_game() {  # play_a_game NAME [pause]: fire a while, aiming higher, then Esc (if still alive) and a name
    xdotool key 1
    sleep 1
    xdotool keydown space
    xdotool keydown Up
    sleep 0.15
    xdotool keyup Up
    xdotool keydown Left
    sleep 1.5
    if [ "${2:-}" = pause ]; then  # the Pause key in the middle: the game stands still for a second
        xdotool key Pause
        sleep 1
        xdotool key Pause
    fi
    xdotool keyup Left
    xdotool keydown Right
    sleep 2
    xdotool keyup Right
    xdotool keyup space
    xdotool key Escape
    for _ in $(seq 80); do shows_prompt && break; sleep 0.25; done
    shows_prompt || fail "no name prompt after the game"
    xdotool type --delay 150 "$1"
    xdotool key Return
}

# ---- the session -------------------------------------------------------------------------------------------
start_game session --machine 486 --record rec.replay --trace window.trace
sleep 0.5
xdotool key space  # the intro is skipped
wait_for menu 40
xdotool key 4
wait_for menu4 10
play_a_game ann
wait_for menu4 20
play_a_game bo pause
wait_for menu4 20
xdotool key 2  # the high scores, until Esc
sleep 4
xdotool key Escape
wait_for menu4 20
"$work/x_close_window" "$window" || fail "cannot ask the window to close"
ended 10
[ "$code" = 0 ] || fail "the session ended with exit code $code"
rec="$run/rec.replay"
[ "$(tail -n1 "$rec")" = "# end of recording" ] || fail "the recording does not end with its last line"
grep -q '^[0-9]*:[0-9]* quit$' "$rec" || fail "the window's close is not in the recording"
cmp -s "$rec" "$run/last-session.replay" || fail "last-session.replay is not the session recorded"
# What the session was to hold: the delay ratio raised, two games each ended with kills, names typed.
trace="$run/window.trace"
[ -s "$trace" ] || fail "the window wrote no trace"
games=$(grep -c '"end":"' "$trace" || true)
[ "$games" = 2 ] || fail "the session has $games games, not 2"
for g in 1 2; do
    score=$(grep "\"game\":$g," "$trace" | tail -n1 | sed 's/.*"score":\([0-9-]*\),.*/\1/')
    [ "${score:-0}" -gt 0 ] || fail "game $g ended without a kill"
done
grep -q '"delayRatio":4,' "$trace" || fail "the games were not played at delay ratio 4"

# ---- the same on the headless machine --------------------------------------------------------------------
check="$work/check"
mkdir -p "$check"
cp "$data"/*.dat "$check/"
hcode=0
(cd "$check" && timeout 120 "$headless" --script "$rec" --trace headless.trace >out.txt 2>err.txt) || hcode=$?
[ "$hcode" = 0 ] || fail "ketralon-headless --script of the recording ended with $hcode: $(cat "$check/err.txt")"
for f in highscor.dat ketralon.dat; do
    cmp "$run/$f" "$check/$f" || fail "$f differs between the window and the headless machine"
done
strip() { sed 's/,"machineMs":[0-9]*//; s/"machineMs":[0-9]*,//' "$1"; }
if ! cmp -s <(strip "$trace") <(strip "$check/headless.trace"); then
    diff <(strip "$trace") <(strip "$check/headless.trace") | head -n 4 >&2
    fail "the headless machine's trace differs from the window's"
fi

# ---- watching it again ------------------------------------------------------------------------------------
(cd "$check" && timeout 120 "$headless" --replay "$rec" --dump last >/dev/null 2>&1) || true
[ -f "$check/last/last.png" ] || fail "ketralon-headless --replay left no last snap"
"$convert" "$check/last/last.png" -depth 8 rgb:"$work/last.rgb"
mkdir -p "$work/tmp"
cp "$run/highscor.dat" "$run/ketralon.dat" "$work/"
saved=$run
TMPDIR="$work/tmp" start_game watch --replay "$rec"
cp "$saved/highscor.dat" "$saved/ketralon.dat" "$run/"
# Space pauses in the middle of the first game: the picture stands still until Space again.
sleep 9
xdotool key space
sleep 0.5
"$import" -window "$window" "$work/paused1.png"
sleep 1.5
"$import" -window "$window" "$work/paused2.png"
xdotool key space
"$convert" "$work/paused1.png" -depth 8 rgb:"$work/paused1.rgb"
"$convert" "$work/paused2.png" -depth 8 rgb:"$work/paused2.rgb"
cmp -s "$work/paused1.rgb" "$work/paused2.rgb" || fail "the picture went on while watching was paused"
for _ in $(seq 1500); do
    grep -q "the replay is over" "$run/err.txt" && break
    kill -0 "$game_pid" 2>/dev/null || fail "watching ended before the end of the replay"
    sleep 0.1
done
grep -q "the replay is over" "$run/err.txt" || fail "the end of the replay was not told"
for _ in $(seq 20); do
    [[ "$(xdotool getwindowname "$window")" == *") replay over: press a key" ]] && break
    sleep 0.1
done
[[ "$(xdotool getwindowname "$window")" == *") replay over: press a key" ]] ||
    fail "the window's title does not say the replay is over: $(xdotool getwindowname "$window")"
wait_for last 5
xdotool key a
ended 10
[ "$code" = 0 ] || fail "watching ended with exit code $code"
for f in highscor.dat ketralon.dat; do cmp -s "$run/$f" "$work/$f" || fail "watching changed the player's $f"; done
[ ! -e "$run/last-session.replay" ] || fail "watching recorded a session"
[ -z "$(ls -A "$work/tmp")" ] || fail "watching left its folder behind: $(ls "$work/tmp")"

# ---- a lost display --------------------------------------------------------------------------------------
# A session whose X server goes away: recorded as display-lost, and replayed through the same path.
exec 4>"$work/display2"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb2.log" 2>&1 &
xvfb2_pid=$!
exec 4>&-
for _ in $(seq 100); do [ -s "$work/display2" ] && break; sleep 0.1; done
[ -s "$work/display2" ] || fail "the second Xvfb did not start"
main_display=$DISPLAY
export DISPLAY=":$(head -n1 "$work/display2")"
start_game lost --machine native --record lost.replay
sleep 0.5
xdotool key space
wait_for menu 40
xdotool key 4
wait_for menu4 10
kill "$xvfb2_pid"
wait "$xvfb2_pid" 2>/dev/null || true
xvfb2_pid=""
export DISPLAY=$main_display
ended 10
[ "$code" = 1 ] || fail "the lost display ended the game with exit code $code, not 1"
lost_line=$(grep -v '^X connection' "$run/err.txt" || true)
[ "$(tail -n2 "$run/lost.replay" | head -n1 | sed 's/^[0-9]*:[0-9]* //')" = display-lost ] ||
    fail "the recording does not end with display-lost: $(tail -n2 "$run/lost.replay")"
[ "$(tail -n1 "$run/lost.replay")" = "# end of recording" ] || fail "the lost session's recording is not complete"
mkdir -p "$work/lost-check"
cp "$data"/*.dat "$work/lost-check/"
hcode=0
(cd "$work/lost-check" && timeout 60 "$headless" --script "$run/lost.replay" >out.txt 2>err.txt) || hcode=$?
[ "$hcode" = 1 ] || fail "the headless replay of the lost display ended with $hcode, not 1"
[ "$(cat "$work/lost-check/err.txt")" = "$lost_line" ] ||
    fail "the headless replay said '$(cat "$work/lost-check/err.txt")', the window '$lost_line'"
cmp "$run/ketralon.dat" "$work/lost-check/ketralon.dat" || fail "the settings saved at the lost display differ"
echo "replay window test: passed"
