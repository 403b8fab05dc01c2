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
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "window test"
# A home of the test's own: the game keeps its window settings there.
own_home
need_tools Xvfb xdotool xwininfo "$import" "$convert" "$cc"
build_close_helper "$cc"

# ---- the X server, on a display it picks itself --------------------------------------------------------
start_x
root=$(xwininfo -root | awk '/Window id:/ {print $4}')

# ---- the frames the game must come to show, from the headless machine -----------------------------------
# At 20 s of virtual time the intro is long over and the menu waits for a key. The key loop's pass that
# follows the release of key 4 ends with the number erased; the ignored key a lets the next pass draw it.
mkdir -p "$work/headless"
cp "$data"/*.dat "$work/headless/" 2>/dev/null || true
printf '20000 snap menu\n+100 tap 4\n+500 tap a\n+500 snap menu4\n+100 tap 5\n' >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$headless" --script script --dump "$work/headless" >/dev/null 2>&1) || true
frames_from "$work/headless" menu menu4

# ---- helpers for one run of the game --------------------------------------------------------------------
start_game() {  # start_game NAME: a fresh folder with the data files; sets run, game_pid, window
    mkdir -p "$work/$1"
    cp "$data"/*.dat "$work/$1/" 2>/dev/null || true
    launch_game "$work/$1" env XDG_CONFIG_HOME="$work/config" timeout 120 "$game"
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
check_quit() {  # check_quit HOW DELAY-RATIO: the end of a run, after the quit was asked for
    wait_end 10 "$1"
    [ "$code" = 0 ] || fail "exit code $code after $1, not 0"
    expect_farewell "after $1"
    expect_settings "after $1" "$2"
}

if [ "$mode" = --measure-cpu ]; then
    start_game measure
    wait_for menu 40 || fail "the window never showed the menu"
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
wait_for menu 40 || fail "the window never showed the menu as the headless machine does"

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
wait_for menu 10 "$small" || fail "in a 1000x900 window the frame is not at 1x in the middle"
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
wait_for menu4 10 "$small" || fail "losing the focus did not let go of key 4 (no delay ratio 4 once it came back)"
title_is "ketralon (486)" || fail "the focus came back but the title says $(xdotool getwindowname "$window")"

# The Pause key: the picture dimmed, a key pressed during the pause dropped, the same key resumes.
xdotool key Pause
title_is "ketralon (486, paused)" || fail "the Pause key did not pause"
shows menu4 "$small" && fail "the paused window is not dimmed"
xdotool key 4
sleep 0.3
xdotool key Pause
title_is "ketralon (486)" || fail "the Pause key did not resume"
wait_for menu4 10 "$small" || fail "after the pause the menu is not as it was (key 4 during the pause taken?)"

# F8: the next profile, named in the title, remembered in the port's file (the game's stays two bytes).
xdotool key F8
title_is "ketralon (pentium)" || fail "F8 did not move to the pentium ($(xdotool getwindowname "$window"))"
# Held for a while, as key 4 above: the config file's save for F8 may still hold up the game's next pass.
xdotool keydown 5
sleep 0.3
xdotool keyup 5
check_quit "key 5" 4
grep -qx "machine = pentium" "$work/config/ketralon/ketralon.conf" ||
    fail "the config file does not remember the pentium: $(cat "$work/config/ketralon/ketralon.conf" 2>&1)"

# ---- second run: closing the window quits as key 5 does --------------------------------------------------
start_game close
title_is "ketralon (pentium)" || fail "the second run did not start on the remembered pentium"
# The first run left the window at 1000 x 900, and that is remembered too.
[ "$(size_of)" = 1000x900 ] || fail "the second run's window is $(size_of), not the remembered 1000x900"
wait_for menu 40 "$small" || fail "the second run never showed the menu"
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
    start_wm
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
