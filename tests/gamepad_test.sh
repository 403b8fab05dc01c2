#!/usr/bin/env bash
# gamepad_test.sh -- runs the gamepad round (gamepad_round.cpp) under Xvfb, in a fresh data folder, with the
# focus on its window (a window without it pauses the machine).
#
#   gamepad_test.sh ROUND DATA_DIR
set -euo pipefail
round=$(realpath "$1") data=$(realpath "$2")
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data
mkdir -p "$HOME" "$work/run"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/run/"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "gamepad test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
cd "$work/run"
timeout 150 "$round" &
round_pid=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --class '^ketralon$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] && xdotool windowfocus --sync "$window"
wait "$round_pid"
