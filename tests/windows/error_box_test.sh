#!/usr/bin/env bash
# error_box_test.sh -- ketralon.exe started as Explorer starts it (no console, no output handles) shows a
# run-time error in a message box, and ends with its exit code once the box is closed.
#
#   error_box_test.sh WINDOWS_BUILD
#
# Wine's `start /wait /unix` starts the program without standard handles, as a double-click does; the data
# folder named does not exist, so the game ends at once with run-time error 2 and its line about the data
# files.
set -euo pipefail
build=$(cd "$1" && pwd -P)
here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=../lib/x_session.sh
. "$here/../lib/x_session.sh"
begin_session "windows error box"
need_tools Xvfb xdotool xwininfo
start_x
window_search=(--name '^ketralon$')
mkdir -p "$work/run"
launch_game "$work/run" timeout -k 2 60 bash "$here/wine.sh" "$build" run start /wait /unix "$build/ketralon.exe" \
    --data-dir "Z:$work/no-such-folder"
sleep 1
kill -0 "$game_pid" 2>/dev/null || fail "the program ended without waiting for its message box"
[ ! -s "$run/out.txt" ] || fail "output reached the terminal: $(cat "$run/out.txt")"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key Return
wait_end 20 "the box was closed"
[ "$code" = 2 ] || fail "exit code $code, not 2 (the run-time error of font16.dat)"
echo "ok: the run-time error shown in a message box, exit code 2 once it was closed"
