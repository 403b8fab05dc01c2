#!/usr/bin/env bash
# gamepad_test.sh -- runs the gamepad round (gamepad_round.cpp) under Xvfb, in a fresh data folder, with the
# focus on its window (a window without it pauses the machine).
#
#   gamepad_test.sh ROUND DATA_DIR
set -euo pipefail
round=$(realpath "$1") data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "gamepad test"
own_home
mkdir -p "$work/run"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/run/"
start_x
# The round is its own program: SDL names the window's class after it.
window_search=(--class '^ketralon-gamepad-round$')
# The round's own output stays on the test's: it reports what it checks itself.
(cd "$work/run" && exec timeout 150 "$round") &
game_pid=$!
find_window || fail "no window of the gamepad round (xdotool search ${window_search[*]})"
xdotool windowfocus --sync "$window"
code=0
wait "$game_pid" || code=$?
game_pid=""
exit "$code"
