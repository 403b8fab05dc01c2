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
# headless machine's --replay ends on, and leave the player's files (a --save-dir's too) and the temporary
# folder as they were.
# A trace on a full device is told in one line, the game goes on and the program ends with 1. A last session
# on a second X server that is then killed is recorded as display-lost and ends the same way (exit 1, the same
# line, the same settings saved) on the headless machine.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "replay window test"
fail_tail=20
window_search=(--name '^ketralon( |$)')
own_home  # the port's settings file of these runs too, not the user's
need_tools Xvfb xdotool xwininfo "$import" "$convert" "$cc"
build_close_helper "$cc"

# A bad recording is refused before any window opens: one line naming the file and line, exit code 64.
printf '# ketralon recording\nseed 12x\n' >"$work/bad.replay"
code=0
(cd "$work" && "$game" --replay bad.replay >"$work/bad.out" 2>"$work/bad.err") || code=$?
[ "$code" = 64 ] || fail "a bad recording ended with exit code $code, not 64"
[ "$(cat "$work/bad.err")" = "ketralon: bad.replay line 2: bad seed '12x'" ] ||
    fail "a bad recording was refused with: $(cat "$work/bad.err")"

start_x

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
frames_from "$work/frames" menu menu4 prompt
prompt_line=272x16+0+63
"$convert" "$work/frames/prompt.png" -crop $prompt_line +repage -depth 8 rgb:"$work/prompt-line.rgb"

start_game() {  # start_game NAME ARGS...: the game in $work/NAME with the data files; sets run, window
    mkdir -p "$work/$1"
    cp "$data"/*.dat "$work/$1/"
    launch_game "$work/$1" timeout 180 "$game" "${@:2}"
    xdotool windowfocus --sync "$window"
}
must_show() {  # must_show FRAME SECONDS
    wait_for "$1" "$2" || fail "the window did not come to show $1"
}
shows_prompt() {  # the window shows the name prompt's line
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -crop $prompt_line +repage \
        -depth 8 rgb:"$work/shot-line.rgb" || return 1
    cmp -s "$work/shot-line.rgb" "$work/prompt-line.rgb"
}
play_once() {  # play_once [pause]: fire a while, aiming higher, then Esc (if still alive)
    xdotool key 1
    sleep 1
    xdotool keydown space
    xdotool keydown Up
    sleep 0.15
    xdotool keyup Up
    xdotool keydown Left
    sleep 1.5
    if [ "${1:-}" = pause ]; then  # the Pause key in the middle: the game stands still for a second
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
}
play_a_game() {  # play_a_game NAME [pause]: a game with kills, and the name typed at its prompt. A game the
    # freaks end before any kill has no prompt and goes back to the menu by itself: then another.
    for attempt in 1 2 3; do
        play_once "${2:-}"
        # Up to 60 s: under ASan on two busy cores the game's end comes at a fraction of its speed.
        for _ in $(seq 240); do
            if shows_prompt; then
                xdotool type --delay 150 "$1"
                xdotool key Return
                return 0
            fi
            shows menu4 && break
            sleep 0.25
        done
        shows menu4 || fail "no name prompt after the game"
        echo "replay window test: a game before $1's ended without a kill (try $attempt); another" >&2
    done
    fail "three games without a kill before $1's"
}

# ---- the session -------------------------------------------------------------------------------------------
start_game session --machine 486 --record rec.replay --trace window.trace
sleep 0.5
xdotool key space  # the intro is skipped
must_show menu 40
xdotool key 4
must_show menu4 10
play_a_game ann
must_show menu4 20
play_a_game bo pause
must_show menu4 20
xdotool key 2  # the high scores, until Esc
sleep 4
xdotool key Escape
must_show menu4 20
"$work/x_close_window" "$window" || fail "cannot ask the window to close"
wait_end 10
[ "$code" = 0 ] || fail "the session ended with exit code $code"
rec="$run/rec.replay"
[ "$(tail -n1 "$rec")" = "# end of recording" ] || fail "the recording does not end with its last line"
grep -q '^[0-9]*:[0-9]* quit$' "$rec" || fail "the window's close is not in the recording"
cmp -s "$rec" "$run/last-session.replay" || fail "last-session.replay is not the session recorded"
# What the session was to hold: the delay ratio raised, two games each ended with kills, names typed.
trace="$run/window.trace"
[ -s "$trace" ] || fail "the window wrote no trace"
games=$(grep -c '"end":"' "$trace" || true)
[ "$games" -ge 2 ] || fail "the session has $games games, not 2 or more"
with_kills=0
for g in $(seq "$games"); do
    score=$(grep "\"game\":$g," "$trace" | tail -n1 | sed 's/.*"score":\([0-9-]*\),.*/\1/')
    if [ "${score:-0}" -gt 0 ]; then with_kills=$((with_kills + 1)); fi
done
[ "$with_kills" = 2 ] || fail "the session has $with_kills games with kills, not 2"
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
mkdir -p "$work/player"  # a --save-dir of the player's: watching neither uses nor removes it
printf 'mine\n' >"$work/player/notes.txt"
cp "$run/highscor.dat" "$work/player/"
TMPDIR="$work/tmp" start_game watch --replay "$rec" --save-dir "$work/player"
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
must_show last 5
xdotool key a
wait_end 10
[ "$code" = 0 ] || fail "watching ended with exit code $code"
for f in highscor.dat ketralon.dat; do cmp -s "$run/$f" "$work/$f" || fail "watching changed the player's $f"; done
[ ! -e "$run/last-session.replay" ] || fail "watching recorded a session"
[ -z "$(ls -A "$work/tmp")" ] || fail "watching left its folder behind: $(ls "$work/tmp")"
[ "$(ls -A "$work/player" | tr '\n' ' ')" = "highscor.dat notes.txt " ] &&
    [ "$(cat "$work/player/notes.txt")" = mine ] && cmp -s "$work/player/highscor.dat" "$work/highscor.dat" ||
    fail "watching changed the --save-dir folder: $(ls -A "$work/player")"

# ---- a trace that cannot be written -------------------------------------------------------------------------
# On a full device of the test's own (never the system's): one line says so, tracing stops, the game goes on to
# its farewell, and the exit status is 1. With the data elsewhere the window keeps its saves in the XDG data
# folder, made on the way with every folder above it its user's alone.
full=$work/full-trace
mkdir -p "$full"
mknod "$full/full" c 1 7 || fail "cannot make a full device in the test's folder"
launch_game "$full" env XDG_DATA_HOME="$full/xdg/data" timeout 120 "$game" --data-dir "$data" --trace full
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key space
must_show menu 40
xdotool key 1  # a game, a trace line every frame
trace_line="ketralon: cannot write the trace file full: No space left on device"
for _ in $(seq 100); do
    [ -s "$full/err.txt" ] && break
    sleep 0.1
done
[ "$(cat "$full/err.txt")" = "$trace_line" ] || fail "a trace on a full device was told as: $(cat "$full/err.txt")"
sleep 1
xdotool key Escape  # no kill: back to the menu, which the game must come to show
must_show menu 20
xdotool key 5
wait_end 10 "key 5 after the trace failed"
[ "$code" = 1 ] || fail "a run whose trace failed ended with exit code $code, not 1"
[ "$(awk '{ printf "%s%d", (NR > 1 ? " " : ""), length($0) }' "$full/out.txt")" = "60 43 43" ] ||
    fail "a run whose trace failed did not end with the farewell"
[ "$(cat "$full/err.txt")" = "$trace_line" ] || fail "the trace failure was told otherwise than once: $(cat "$full/err.txt")"
for f in xdg xdg/data xdg/data/ketralon; do
    [ "$(stat -c %a "$full/$f")" = 700 ] || fail "the save folder's $f is $(stat -c %a "$full/$f"), not 700"
done
[ -s "$full/xdg/data/ketralon/last-session.replay" ] || fail "no last session in the XDG save folder"

# ---- a lost display --------------------------------------------------------------------------------------
# A session whose X server goes away: recorded as display-lost, and replayed through the same path.
start_x  # a second X server, DISPLAY now
start_game lost --machine native --record lost.replay
sleep 0.5
xdotool key space
must_show menu 40
xdotool key 4
must_show menu4 10
end_x  # the second one; DISPLAY the first again
wait_end 10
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
