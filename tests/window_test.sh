#!/usr/bin/env bash
# window_test.sh -- the SDL game in a real window under Xvfb: what it shows, the keys it takes, how it quits.
#
#   window_test.sh GAME HEADLESS DATA_DIR CC [--measure-cpu]
#
# Starts Xvfb (1280 x 1024) on a free display and the game in a temporary folder with the data files. The
# window must be 1280 x 960 (twice the frame: the largest whole multiple that fits), must come to show exactly
# the frame that ketralon-headless shows at the same point of the game, must keep that picture centred between
# black bars when resized, and must end on the quit path with exit code 0 and the three farewell lines.
# With --measure-cpu it prints the game's CPU time per second of wall time instead (bench/README.md).
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4 mode=${5:-test}
here=$(cd "$(dirname "$0")" && pwd)
import=/usr/bin/import convert=/usr/bin/convert  # ImageMagick itself, whatever else is on the path

work=$(mktemp -d)
xvfb_pid="" game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "window test: $*" >&2
    for f in "$work"/run/out.txt "$work"/run/err.txt; do [ -s "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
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

# ---- the frame the game must come to show, from the headless machine -----------------------------------
# At 20 s of virtual time the intro is long over and the menu waits for a key.
mkdir -p "$work/headless" "$work/run"
cp "$data"/*.dat "$work/headless/" 2>/dev/null || true
cp "$data"/*.dat "$work/run/" 2>/dev/null || true
printf '20000 snap expected\n+100 tap 5\n' >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$headless" --script script --dump "$work/headless" --max-time 20200 \
    >/dev/null 2>&1) || true
[ -f "$work/headless/expected.png" ] || fail "ketralon-headless made no snap"
"$convert" "$work/headless/expected.png" -depth 8 rgb:"$work/expected.rgb"

# ---- the game in its window -----------------------------------------------------------------------------
(cd "$work/run" && exec timeout 120 "$game" >out.txt 2>err.txt) &
game_pid=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --name '^ketralon$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window opened"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled ketralon"

geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$geometry" = 1280x960 ] || fail "window is $geometry, not 1280x960"

# The window's picture, sampled back to 640 x 480, from a region of the window.
shoot() {  # shoot NAME [CROP]
    "$import" -window "$window" "$work/$1.png" 2>/dev/null || return 1
    local crop=${2:-1280x960+0+0}
    "$convert" "$work/$1.png" -crop "$crop" +repage -sample 640x480\! -depth 8 rgb:"$work/$1.rgb"
}
shows_expected() { shoot "$@" && cmp -s "$work/$1.rgb" "$work/expected.rgb"; }

seen=""
for _ in $(seq 120); do
    if shows_expected shot; then seen=yes; break; fi
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
    sleep 0.25
done
[ -n "$seen" ] || fail "the window never showed the headless frame (last shot differs)"

if [ "$mode" = --measure-cpu ]; then
    ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
    hz=$(getconf CLK_TCK)
    sleep 1
    t0=$(ticks) s0=$(date +%s.%N)
    sleep 10
    t1=$(ticks) s1=$(date +%s.%N)
    awk -v t="$((t1 - t0))" -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN {
        c = t / hz; w = b - a; printf "cpu: %.3f s in %.3f s of wall time = %.2f %% of one core\n", c, w, 100 * c / w }'
    "$work/x_close_window" "$window" || true
    wait "$game_pid" || true
    game_pid=""
    exit 0
fi

# Resized, the frame stays at twice its size, centred between black bars.
xdotool windowsize "$window" 1500 1000
for _ in $(seq 40); do
    [ "$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')" = 1500x1000 ] && break
    sleep 0.05
done
resized=""
for _ in $(seq 40); do
    if shows_expected resized 1280x960+110+20; then resized=yes; break; fi
    sleep 0.1
done
[ -n "$resized" ] || fail "after a resize to 1500x1000 the frame is not at 2x in the middle"
"$convert" "$work/resized.png" -crop 110x1000+0+0 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:- \
    >"$work/bar" 2>/dev/null
[ "$(cat "$work/bar")" = 0 ] || fail "the bar left of the frame is not black"

# ---- quitting by closing the window: the same end as the menu's quit key --------------------------------
"$work/x_close_window" "$window" || fail "cannot ask the window to close"
code=""
for _ in $(seq 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        wait "$game_pid" && code=0 || code=$?
        break
    fi
    sleep 0.1
done
[ -n "$code" ] || fail "the game did not end within 10 s of the close"
game_pid=""
[ "$code" = 0 ] || fail "exit code $code after the close, not 0"
expected_lengths="60 43 43"
lengths=$(awk '{ printf "%s%d", (NR > 1 ? " " : ""), length($0) }' "$work/run/out.txt")
[ "$lengths" = "$expected_lengths" ] || fail "farewell lines of lengths '$lengths', not '$expected_lengths'"
[ -f "$work/run/ketralon.dat" ] || fail "the settings were not saved"
[ ! -s "$work/run/err.txt" ] || fail "the game wrote to stderr"
echo "window test: passed"
