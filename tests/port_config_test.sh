#!/usr/bin/env bash
# port_config_test.sh -- the window game and its ketralon.conf under Xvfb: what a replay, a bad size and a
# pipe in the file's place do to it.
#
#   port_config_test.sh GAME DATA_DIR CC
#
# HOME and the XDG folders are the test's own. Checks: watching a recording with --machine, then F8 and F11,
# leaves the file byte for byte as it was (and makes none where there was none); a size too large for any
# number (`window = 4294967936x480`) is reported once and replaced at quit; a named pipe in the file's place
# is reported once, the window opens all the same, and the pipe is left where it was.
set -euo pipefail

game=$(realpath "$1") data=$(realpath "$2") cc=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "port config test"
own_home
conf=$XDG_CONFIG_HOME/ketralon/ketralon.conf
run=$work/run
fail_files() { printf '%s\n' "$run/out.txt" "$run/err.txt"; }
need_tools Xvfb xdotool "$cc"
mkdir -p "$run" "${conf%/*}"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$run/"
build_close_helper "$cc"
start_x

start() {  # start ARGS...: the game in the run folder; sets game_pid and window
    launch_game "$run" timeout 60 "$game" "$@"
}
title_is() {  # title_is TITLE: the window's title comes to be TITLE within 5 s
    for _ in $(seq 100); do
        [ "$(xdotool getwindowname "$window")" = "$1" ] && return 0
        sleep 0.05
    done
    fail "the title is '$(xdotool getwindowname "$window")', not '$1'"
}
quit() {  # closes the window; the game must end with 0
    "$work/x_close_window" "$window" || fail "cannot ask the window to close"
    wait_end 10 "closing the window"
    [ "$code" = 0 ] || fail "the game ended with '$code' after its window was closed"
}
conf_names() { (cd "${conf%/*}" && ls -A); }

# ---- watching a recording: the player's file as it was --------------------------------------------------
# A recording whose only key comes ten minutes in: the window is still watching it when it is closed.
printf '# ketralon recording\n# start highscor.dat absent\n# start ketralon.dat absent\nseed 7\n%s\n' \
    '600000:0 byte 0x39' >"$work/menu.replay"
printf '# mine\nmachine = 386   # the slow one\nfullscreen = no\nwindow = 800x600\n' >"$conf"
cp "$conf" "$work/conf.before"
start --replay "$work/menu.replay" --machine 486
title_is "ketralon (486) replay"
xdotool windowfocus --sync "$window"
xdotool key F8
title_is "ketralon (pentium) replay"
xdotool key F11
sleep 0.5
quit
cmp -s "$conf" "$work/conf.before" || fail "watching changed ketralon.conf: $(cat "$conf")"
[ "$(conf_names)" = ketralon.conf ] || fail "watching left $(conf_names | tr '\n' ' ') beside the file"
rm "$conf"
start --replay "$work/menu.replay"
title_is "ketralon (486) replay"
xdotool windowfocus --sync "$window"
xdotool key F7
title_is "ketralon (386) replay"
quit
[ -z "$(conf_names)" ] || fail "watching without a ketralon.conf wrote $(conf_names | tr '\n' ' ')"

# ---- a size no number holds ------------------------------------------------------------------------------
printf 'window = 4294967936x480\n' >"$conf"
start
quit
said="ketralon: $conf: '4294967936x480' is not a value for window;"
said+=" the largest whole multiple of 640x480 that fits is used"
[ "$(cat "$run/err.txt")" = "$said" ] || fail "the size was not reported once"
grep -qx 'window = [0-9]*x[0-9]*' "$conf" && ! grep -q 4294967936 "$conf" ||
    fail "the size was not replaced: $(cat "$conf")"

# ---- a named pipe in the file's place --------------------------------------------------------------------
rm "$conf"
mkfifo "$conf"
start
quit
[ "$(wc -l <"$run/err.txt")" = 1 ] && grep -q "$conf" "$run/err.txt" ||
    fail "the pipe was not reported in one line"
[ -p "$conf" ] || fail "the pipe was replaced"
echo "port config test: passed"
