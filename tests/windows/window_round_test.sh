#!/usr/bin/env bash
# window_round_test.sh -- ketralon.exe under Wine in a real window under Xvfb plays a round and quits.
#
#   window_round_test.sh WINDOWS_BUILD DATA_DIR
#
# Menu, a game held on fire until the freaks win, a name typed at the prompt, the table, Esc and key 5:
# the exit code 0, the three farewell lines, nothing on stderr, the name in highscor.dat, the settings file
# and the session's recording (last-session.replay) written beside the data, where a folder that holds the
# data keeps the saves.
set -euo pipefail
build=$(cd "$1" && pwd -P) data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=../lib/x_session.sh
. "$here/../lib/x_session.sh"
# shellcheck source=../lib/score_file.sh
. "$here/../lib/score_file.sh"

begin_session "windows window round"
need_tools Xvfb xdotool xwininfo
start_x
window_search=(--name '^ketralon')
mkdir -p "$work/run"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/run/"
launch_game "$work/run" timeout -k 2 120 bash "$here/wine.sh" "$build" run "$build/ketralon.exe"
key() { xdotool windowfocus --sync "$window" 2>/dev/null || true; xdotool "$@"; }
# The intro is over by 8 s; the game takes a second to stand.
sleep 9
key key 1
sleep 1
key keydown space
sleep 16
key keyup space
sleep 2
key key --delay 150 w i n e
key key Return
sleep 3
key key Escape
sleep 2
key key 5
wait_end 30
[ "$code" = 0 ] || fail "exit code $code, not 0"
expect_farewell "the quit"
[ ! -s "$run/err.txt" ] || fail "stderr: $(cat "$run/err.txt")"
names=$(records "$run/highscor.dat" | head -n 10 | tr '\n' ' ')
case " $names" in *" wine "*) ;; *) fail "no entry 'wine' in the table: '$names'" ;; esac
[ -f "$run/ketralon.dat" ] || fail "no ketralon.dat"
[ -s "$run/last-session.replay" ] || fail "no last-session.replay"
echo "ok: a round in the window under Wine: the table holds '$names', farewell and recording written"
