#!/usr/bin/env bash
# window_settings_test.sh -- the window game's command line, its remembered window and its screenshots, under
# Xvfb + openbox.
#
#   window_settings_test.sh GAME HEADLESS DATA_DIR CC
#
# Each run has HOME and the XDG folders of the test's own. Checks: --help, --version and bad options
# (no display needed); a first run remembers the window it opened; a remembered size opens again; F11 is
# written at once and a fullscreen start follows; --windowed and --scale win for their run and are not
# written; a resize is written; a damaged file is reported once per key, replaced by defaults, and keeps
# its comments and unknown keys. F12: the PNG it writes is, pixel for pixel, the headless machine's snap of
# the same menu; it goes to XDG_PICTURES_DIR from user-dirs.dirs, never over a file that is there, else to
# ~/Pictures, else to the save folder; one line on stdout names it.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"

begin_session "window settings test"
own_home
conf=$XDG_CONFIG_HOME/ketralon/ketralon.conf
run=$work/run
fail_files() { printf '%s\n' "$run/out.txt" "$run/err.txt" "$conf"; }
need_tools Xvfb xdotool xwininfo xprop openbox "$import" "$convert" "$cc"
mkdir -p "$run"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$run/"

# ---- the command line, before any display --------------------------------------------------------------
out=$(DISPLAY= "$game" --help) || fail "--help did not exit 0"
[ "${out%%$'\n'*}" = "Usage: ketralon [OPTION]..." ] || fail "--help printed '${out%%$'\n'*}'"
for option in --fullscreen --windowed --scale --data-dir --save-dir --version; do
    grep -q -- "$option" <<<"$out" || fail "--help does not name $option"
done
out=$(DISPLAY= "$game" --version) || fail "--version did not exit 0"
[[ "$out" =~ ^ketralon\ [0-9.]+\ \(port\ [0-9.]+\)$ ]] || fail "--version printed '$out'"
for bad in "--bogus" "--scale 0" "--scale 17" "--scale x" "--scale" "--data-dir" "--fullscreen=yes" "-x"; do
    set +e
    # shellcheck disable=SC2086
    err=$(DISPLAY= "$game" $bad 2>&1 >/dev/null)
    code=$?
    set -e
    [ "$code" = 64 ] || fail "'$bad' ended with $code, not 64"
    [ "$(wc -l <<<"$err")" = 2 ] && [[ "$err" == *"Try 'ketralon --help'"* ]] ||
        fail "'$bad' said '$err', not one line and the hint"
done
[ ! -e "$XDG_CONFIG_HOME" ] || fail "the command line alone wrote a settings file"

# No display at all: one line saying so, exit 1, no save written and the last session's recording kept.
printf '# a session played before\n' >"$run/last-session.replay"
set +e
err=$(cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$game" 2>&1 >/dev/null)
code=$?
set -e
[ "$code" = 1 ] || fail "without a display the game ended with $code, not 1"
[[ "$err" == "ketralon: cannot open a window (is there a display?): "* ]] && [ "$(wc -l <<<"$err")" = 1 ] ||
    fail "without a display the game said '$err'"
[ ! -e "$run/ketralon.dat" ] && [ ! -e "$run/highscor.dat" ] || fail "without a display the game wrote a save"
[ "$(cat "$run/last-session.replay")" = "# a session played before" ] ||
    fail "without a display the game replaced the last session's recording"
rm "$run/last-session.replay"

# ---- the X server and a window manager -----------------------------------------------------------------
build_close_helper "$cc"
start_x
start_wm

start() {  # start ARGS...: the game in the run folder; sets game_pid and window
    : >"$run/out.txt"
    launch_game "$run" timeout 120 "$game" "$@"
    sleep 0.5
}
wait_size() {  # wait_size WxH WHAT
    for _ in $(seq 50); do [ "$(size_of)" = "$1" ] && return 0; sleep 0.1; done
    fail "$2: the window is $(size_of), not $1"
}
quit() {  # closes the window; the game must end with 0
    "$work/x_close_window" "$window" || fail "cannot ask the window to close"
    wait_end 10 "closing the window"
    [ "$code" = 0 ] || fail "the game ended with '$code' after its window was closed"
}
says() { grep -qx "$1" "$conf" || fail "ketralon.conf does not say '$1'"; }

# A first run: the window it opened is remembered at quit.
start
first=$(size_of)
quit
[ ! -s "$work/run/err.txt" ] || fail "a first run wrote to stderr"
says "fullscreen = no"
says "window = $first"

# A remembered size opens again; F11 is written at once, and the size is kept.
printf '# my window\nwindow = 800x600\n' >"$conf"
start
wait_size 800x600 "a remembered 800x600"
xdotool windowfocus --sync "$window"
xdotool key F11
wait_size 1280x1024 "after F11"
for _ in $(seq 50); do grep -qx "fullscreen = yes" "$conf" && break; sleep 0.1; done
says "fullscreen = yes"
quit
says "window = 800x600"
says "# my window"

# The fullscreen start follows; --windowed and --scale win for their run only.
start
wait_size 1280x1024 "a remembered fullscreen"
quit
start --windowed
wait_size 800x600 "--windowed"
quit
says "fullscreen = yes"
start --windowed --scale 1
wait_size 640x480 "--scale 1"
quit
says "window = 800x600"

# A resize the player makes is written when it happens.
start --windowed
xdotool windowsize "$window" 1000 900
wait_size 1000x900 "the resize"
for _ in $(seq 50); do grep -qx "window = 1000x900" "$conf" && break; sleep 0.1; done
says "window = 1000x900"
quit
says "fullscreen = yes"

# A damaged file: each bad value once on stderr, the defaults used, the rest of the file kept.
printf '# kept\nfullscreen = maybe\nwindow = 12x3000000\nfuture-key = 7\n' >"$conf"
start
[ "$(size_of)" != 12x3000000 ] || fail "the bad size was used"
quit
grep -q "'maybe' is not a value for fullscreen" "$work/run/err.txt" || fail "the bad fullscreen value was not reported"
grep -q "'12x3000000' is not a value for window" "$work/run/err.txt" || fail "the bad size was not reported"
[ "$(wc -l <"$work/run/err.txt")" = 2 ] || fail "stderr has other lines than the two reports"
says "# kept"
says "future-key = 7"
says "fullscreen = no"

# ---- F12 -------------------------------------------------------------------------------------------------
mkdir -p "$work/headless"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/headless/"
printf '20000 snap menu\n+100 tap 5\n' >"$work/headless/script"
(cd "$work/headless" && "$headless" --script script --dump "$work/headless" >/dev/null 2>&1) || true
frames_from "$work/headless" menu
rm -f "$conf" "$work/run/ketralon.dat"
same_as_menu() { "$convert" "$1" -depth 8 rgb:"$work/png.rgb" && cmp -s "$work/png.rgb" "$work/menu.rgb"; }
start
for _ in $(seq 160); do  # the menu in the window's middle, at its whole multiple
    read -r w h < <(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
    k=$((w / 640 < h / 480 ? w / 640 : h / 480))
    crop=$((640 * k))x$((480 * k))+$(((w - 640 * k) / 2))+$(((h - 480 * k) / 2))
    shows menu "$crop" && break
    sleep 0.25
done
cmp -s "$work/shot.rgb" "$work/menu.rgb" || fail "the window never showed the menu"
mkdir -p "$HOME/Shots"
printf 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_PICTURES_DIR="$HOME/Shots"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
# Files already there under the names of the next seconds: none may be touched.
taken=()
for s in 0 1 2 3 4 5; do
    taken+=("$HOME/Shots/ketralon-$(date -d "+$s seconds" +%Y%m%d-%H%M%S).png")
    echo "mine" >"${taken[-1]}"
done
xdotool windowfocus --sync "$window"
xdotool key F12
for _ in $(seq 50); do grep -q screenshot "$work/run/out.txt" && break; sleep 0.1; done
line=$(grep screenshot "$work/run/out.txt") || fail "F12 named no file on stdout"
shot=${line#ketralon: screenshot }
[[ "$shot" =~ ^$HOME/Shots/ketralon-[0-9]{8}-[0-9]{6}-2\.png$ ]] || fail "F12 wrote '$shot'"
same_as_menu "$shot" || fail "the screenshot is not the headless snap of the menu"
[ "$(cat "${taken[@]}" | sort -u)" = mine ] || fail "a file that was there was replaced"
# No pictures folder named: ~/Pictures where it exists, else the save folder (here the data folder).
rm "$XDG_CONFIG_HOME/user-dirs.dirs"
xdotool key F12
for _ in $(seq 50); do [ "$(grep -c screenshot "$work/run/out.txt")" = 2 ] && break; sleep 0.1; done
shot=$(grep screenshot "$work/run/out.txt" | sed -n 2p)
shot=${shot#ketralon: screenshot }
[[ "$shot" =~ ^ketralon-[0-9]{8}-[0-9]{6}\.png$ ]] && same_as_menu "$work/run/$shot" ||
    fail "without a pictures folder F12 wrote '$shot', not a snap of the menu in the save folder"
mkdir "$HOME/Pictures"
xdotool key F12
for _ in $(seq 50); do [ "$(grep -c screenshot "$work/run/out.txt")" = 3 ] && break; sleep 0.1; done
shot=$(grep screenshot "$work/run/out.txt" | sed -n 3p)
[[ "${shot#ketralon: screenshot }" == "$HOME/Pictures/ketralon-"* ]] || fail "with ~/Pictures F12 wrote '$shot'"
quit
[ ! -s "$work/run/err.txt" ] || fail "the screenshots wrote to stderr"
echo "window settings test: passed"
