#!/usr/bin/env bash
# window_test.sh -- the SDL game in a real window under Xvfb: what it shows, the keys it takes, how it quits.
#
#   window_test.sh GAME HEADLESS DATA_DIR CC [--measure-cpu]
#
# Starts Xvfb (1280 x 1024) on a free display and runs the game twice, each time in a fresh folder with the
# data files. The pictures the window must show are made by ketralon-headless from the same keys: the menu,
# and the menu after key 4 (delay ratio 4). First run: the window is 1280 x 960 (the largest whole multiple of
# the frame that fits), shows the menu, keeps it centred at 1x between black bars when made too small for 2x;
# a key 4 held through the X server holds the menu until the window loses focus, which lets go of it and
# pauses the game until the focus comes back; the Pause key pauses (the picture dimmed, the title says so, a
# key pressed meanwhile dropped) and resumes; F8 picks the next machine profile, which the title names and
# the port's config file remembers; key 5 quits. Second run: the remembered profile; a game stands still
# while paused and goes on once resumed; minimised (under openbox) it pauses, restored it resumes; closing the
# window while paused quits the same way. Each quit: exit
# code 0, the three farewell lines, the settings file saved with the delay ratio then in force, nothing on
# stderr. The window is found by its class; its title names the machine profile. The first run also checks
# the painting path (the window's surface: no OpenGL driver loaded) and that the game runs 3 threads or fewer.
# With --measure-cpu it prints the game's CPU time per second of wall time in the menu and in a game instead.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4 mode=${5:-test}
here=$(cd "$(dirname "$0")" && pwd)
import=/usr/bin/import convert=/usr/bin/convert  # ImageMagick itself, whatever else is on the path

work=$(mktemp -d)
# A home of the test's own: the game keeps its window settings there.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
mkdir -p "$HOME"
xvfb_pid="" game_pid="" wm_pid="" run=""
cleanup() {
    if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "window test: $*" >&2
    if [ -n "$run" ]; then
        for f in "$run/out.txt" "$run/err.txt"; do
            if [ -s "$f" ]; then echo "--- $f" >&2; cat "$f" >&2; fi
        done
    fi
    exit 1
}

for tool in Xvfb xdotool xwininfo "$import" "$convert" "$cc"; do
    command -v "$tool" >/dev/null || fail "$tool is missing (xvfb, xdotool, x11-utils, imagemagick, a C compiler)"
done
"$cc" -O1 -o "$work/x_close_window" "$here/x_close_window.c" -lX11 || fail "cannot build the close helper"

# ---- the X server, on a display it picks itself --------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')

# ---- the frames the game must come to show, from the headless machine -----------------------------------
# At 20 s of virtual time the intro is long over and the menu waits for a key. The key loop's pass that
# follows the release of key 4 ends with the number erased; the ignored key a lets the next pass draw it.
mkdir -p "$work/headless"
cp "$data"/*.dat "$work/headless/" 2>/dev/null || true
printf '20000 snap menu\n+100 tap 4\n+500 tap a\n+500 snap menu4\n+100 tap 5\n' >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$headless" --script script --dump "$work/headless" >/dev/null 2>&1) || true
for frame in menu menu4; do
    [ -f "$work/headless/$frame.png" ] || fail "ketralon-headless made no snap $frame"
    "$convert" "$work/headless/$frame.png" -depth 8 rgb:"$work/$frame.rgb"
done

# ---- helpers for one run of the game --------------------------------------------------------------------
start_game() {  # start_game NAME: a fresh folder with the data files; sets run, game_pid, window
    run="$work/$1"
    mkdir -p "$run"
    cp "$data"/*.dat "$run/" 2>/dev/null || true
    (cd "$run" && XDG_CONFIG_HOME="$work/config" exec timeout 120 "$game" >out.txt 2>err.txt) &
    game_pid=$!
    window=""
    for _ in $(seq 200); do
        window=$(xdotool search --class '^ketralon$' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && break
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window of class ketralon"
}
title_is() {  # title_is TITLE: the window's title comes to be TITLE within a second
    for _ in $(seq 20); do
        [ "$(xdotool getwindowname "$window")" = "$1" ] && return 0
        sleep 0.05
    done
    return 1
}
same_picture_for() {  # same_picture_for SECONDS: two pictures of the window that far apart are the same
    "$import" -window "$window" "$work/still1.png" 2>/dev/null || return 1
    sleep "$1"
    "$import" -window "$window" "$work/still2.png" 2>/dev/null || return 1
    "$convert" "$work/still1.png" "$work/still2.png" -compose difference -composite \
        -format '%[fx:maxima.r+maxima.g+maxima.b]' info:- | grep -qx 0
}
size_of() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}'; }
shows() {  # shows FRAME CROP: the window's picture in CROP, sampled to 640 x 480, is FRAME exactly
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop "$2" +repage -sample 640x480\! -depth 8 rgb:"$work/shot.rgb" || return 1
    cmp -s "$work/shot.rgb" "$work/$1.rgb"
}
wait_for() {  # wait_for FRAME CROP SECONDS
    local tries=$(($3 * 4))
    for _ in $(seq "$tries"); do
        shows "$1" "$2" && return 0
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the window should come to show $1"
        sleep 0.25
    done
    return 1
}
check_quit() {  # check_quit HOW DELAY-RATIO: the end of a run, after the quit was asked for
    local code=""
    for _ in $(seq 100); do
        if ! kill -0 "$game_pid" 2>/dev/null; then
            if wait "$game_pid"; then code=0; else code=$?; fi
            break
        fi
        sleep 0.1
    done
    [ -n "$code" ] || fail "the game did not end within 10 s of $1"
    game_pid=""
    [ "$code" = 0 ] || fail "exit code $code after $1, not 0"
    local lengths
    lengths=$(awk '{ printf "%s%d", (NR > 1 ? " " : ""), length($0) }' "$run/out.txt")
    [ "$lengths" = "60 43 43" ] || fail "after $1 the farewell has lines of lengths '$lengths', not '60 43 43'"
    [ -f "$run/ketralon.dat" ] || fail "after $1 the settings were not saved"
    [ "$(od -An -tu1 "$run/ketralon.dat" | tr -s ' ')" = " $2 0" ] ||
        fail "after $1 ketralon.dat holds$(od -An -tu1 "$run/ketralon.dat"), not delay ratio $2"
    [ ! -s "$run/err.txt" ] || fail "the game wrote to stderr"
}

if [ "$mode" = --measure-cpu ]; then
    start_game measure
    wait_for menu 1280x960+0+0 40 || fail "the window never showed the menu"
    game_itself=$(pgrep -P "$game_pid" | head -n1)  # game_pid is the timeout that runs it
    [ -n "$game_itself" ] || fail "cannot find the game's process"
    ticks() { awk '{print $14 + $15}' "/proc/$game_itself/stat"; }
    measure() {  # measure WHAT SECONDS
        local t0 t1 s0 s1
        t0=$(ticks) s0=$(date +%s.%N)
        sleep "$2"
        t1=$(ticks) s1=$(date +%s.%N)
        awk -v what="$1" -v t="$((t1 - t0))" -v hz="$(getconf CLK_TCK)" -v a="$s0" -v b="$s1" 'BEGIN {
            c = t / hz; w = b - a
            printf "cpu %-28s %.2f s in %.2f s of wall time = %.2f %% of one core\n", what ":", c, w, 100 * c / w }'
    }
    sleep 1
    measure "idle in the title menu" 10
    # A game at delay ratio 3: key 1, then the fade-in; walking keeps the player away from the freaks a while.
    xdotool windowfocus --sync "$window"
    xdotool key 1
    sleep 1.5
    xdotool keydown Left
    measure "a game at delay ratio 3" 5
    xdotool keyup Left
    "$work/x_close_window" "$window" || true
    wait "$game_pid" || true
    game_pid=""
    exit 0
fi

# ---- a machine profile that does not exist: refused before any window opens ------------------------------
set +e
"$game" --machine 8086 >"$work/badmachine.out" 2>"$work/badmachine.err"
code=$?
set -e
[ "$code" = 64 ] || fail "--machine 8086 ended with $code, not 64"
grep -q "'8086'" "$work/badmachine.err" || fail "--machine 8086 did not name the value: $(cat "$work/badmachine.err")"

# ---- first run: the picture, the size rules, keys through the X server, quitting with key 5 -------------
start_game keys
title_is "ketralon (486)" || fail "the title is '$(xdotool getwindowname "$window")', not 'ketralon (486)'"
[ "$(size_of)" = 1280x960 ] || fail "the window is $(size_of), not 1280x960"
wait_for menu 1280x960+0+0 40 || fail "the window never showed the menu as the headless machine does"

# Under Xvfb (no direct rendering) the window is painted through its surface: no OpenGL driver is ever
# loaded, and the game runs on its own thread and the window's, with none of a software rasteriser's.
game_itself=$(pgrep -P "$game_pid" | head -n1)  # game_pid is the timeout that runs it
[ -n "$game_itself" ] || fail "cannot find the game's process"
if grep -qE 'libGL|libEGL|_dri\.so|libgallium|llvm' "/proc/$game_itself/maps"; then
    fail "an OpenGL driver was loaded: $(grep -oE '[^/ ]*(libGL|libEGL|_dri\.so|libgallium|llvm)[^ ]*' \
        "/proc/$game_itself/maps" | sort -u | tr '\n' ' ')"
fi
threads=$(awk '/^Threads:/ {print $2}' "/proc/$game_itself/status")
[ "$threads" -le 3 ] || fail "the game runs $threads threads, not 3 or fewer"

# Too small for 2x: once the frame's size, centred between black bars.
xdotool windowsize "$window" 1000 900
for _ in $(seq 40); do [ "$(size_of)" = 1000x900 ] && break; sleep 0.05; done
[ "$(size_of)" = 1000x900 ] || fail "the window did not take the size 1000x900"
small=640x480+180+210
wait_for menu "$small" 10 || fail "in a 1000x900 window the frame is not at 1x in the middle"
for bar in 180x900+0+0 180x900+820+0 640x210+180+0 640x210+180+690; do
    brightest=$("$convert" "$work/shot.png" -crop "$bar" +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:-)
    [ "$brightest" = 0 ] || fail "the bar $bar around the frame is not black"
done

# Key 4 held: the menu raises the delay ratio only once the key is let go, so the picture stays.
xdotool windowfocus --sync "$window"
xdotool keydown 4
sleep 0.5
shows menu "$small" || fail "the menu went on while key 4 was held"
# The window loses focus with the key still down: the game must see it let go. (With the focus on the root
# window the keys go to the window under the pointer, so the pointer leaves first.)
# The machine is paused meanwhile: the menu goes on (delay ratio 4) only once the focus is back.
xdotool mousemove 1279 1023
xdotool windowfocus "$root"
title_is "ketralon (486, paused)" || fail "losing the focus did not pause ($(xdotool getwindowname "$window"))"
sleep 0.5
shows menu4 "$small" && fail "the menu went on while the window had no focus"
xdotool keyup 4
xdotool windowfocus --sync "$window"
wait_for menu4 "$small" 10 || fail "losing the focus did not let go of key 4 (no delay ratio 4 once it came back)"
title_is "ketralon (486)" || fail "the focus came back but the title says $(xdotool getwindowname "$window")"

# The Pause key: the picture dimmed, a key pressed during the pause dropped, the same key resumes.
xdotool key Pause
title_is "ketralon (486, paused)" || fail "the Pause key did not pause"
shows menu4 "$small" && fail "the paused window is not dimmed"
xdotool key 4
sleep 0.3
xdotool key Pause
title_is "ketralon (486)" || fail "the Pause key did not resume"
wait_for menu4 "$small" 10 || fail "after the pause the menu is not as it was (key 4 during the pause taken?)"

# F8: the next profile, named in the title, remembered in the port's file (the game's stays two bytes).
xdotool key F8
title_is "ketralon (pentium)" || fail "F8 did not move to the pentium ($(xdotool getwindowname "$window"))"
xdotool key 5
check_quit "key 5" 4
grep -qx "machine = pentium" "$work/config/ketralon/ketralon.conf" ||
    fail "the config file does not remember the pentium: $(cat "$work/config/ketralon/ketralon.conf" 2>&1)"

# ---- second run: closing the window quits as key 5 does --------------------------------------------------
start_game close
title_is "ketralon (pentium)" || fail "the second run did not start on the remembered pentium"
# The first run left the window at 1000 x 900, and that is remembered too.
[ "$(size_of)" = 1000x900 ] || fail "the second run's window is $(size_of), not the remembered 1000x900"
wait_for menu "$small" 40 || fail "the second run never showed the menu"
# A game, paused: the picture stands still; resumed, it goes on.
xdotool windowfocus --sync "$window"
xdotool key 1
sleep 2
xdotool key Pause
title_is "ketralon (pentium, paused)" || fail "the Pause key did not pause the game"
sleep 0.3
same_picture_for 1 || fail "the game went on while paused"
xdotool key Pause
title_is "ketralon (pentium)" || fail "the Pause key did not resume the game"
same_picture_for 0.5 && fail "the game did not go on after the pause"
# Minimising pauses and restoring resumes; that takes a window manager, so openbox comes in for this part.
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
    xdotool windowactivate --sync "$window"
    title_is "ketralon (pentium)" || fail "under openbox the title is $(xdotool getwindowname "$window")"
    xdotool windowminimize --sync "$window"
    title_is "ketralon (pentium, paused)" || fail "minimising did not pause ($(xdotool getwindowname "$window"))"
    xdotool windowactivate --sync "$window"
    title_is "ketralon (pentium)" || fail "restoring did not resume ($(xdotool getwindowname "$window"))"
fi
xdotool key Pause
title_is "ketralon (pentium, paused)" || fail "the Pause key did not pause the game again"
"$work/x_close_window" "$window" || fail "cannot ask the window to close"
check_quit "closing the window while paused" 3
echo "window test: passed"
