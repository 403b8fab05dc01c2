#!/usr/bin/env bash
# window_round_test.sh -- ketralon.exe under Wine in a real window under Xvfb: a round, its recording replayed.
#
#   window_round_test.sh WINDOWS_BUILD DATA_DIR LINUX_HEADLESS
#
# Menu, a game (ended by Esc) on a table every result beats, a name typed at its prompt, the high-score
# table from the menu, key 5: the exit code 0, the farewell lines, nothing on stderr, the name in the table
# and the settings written beside the data (a folder that holds the data keeps the saves), and the session's
# recording, which the Linux build's ketralon-headless replays to the same table. The name is typed as
# software that types sends it: every press and its release at once, the whole name in one go, so that each
# key comes to the game in one batch with its release (as Wine passes them on).
set -euo pipefail
build=$(cd "$1" && pwd -P) data=$(realpath "$2") linux=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=../lib/x_session.sh
. "$here/../lib/x_session.sh"
# shellcheck source=../lib/score_file.sh
. "$here/../lib/score_file.sh"

begin_session "windows window round"
need_tools Xvfb xdotool "$import" "$convert"
start_x
window_search=(--name '^ketralon')
# The menu and the name prompt as the window must show them (at 1x: Wine's window keeps the frame's size),
# from the Linux build.
mkdir -p "$work/headless"
low_table >"$work/headless/highscor.dat"
printf '20000 snap menu\n+100 tap 1\n+2000 tap esc\n+5000 snap prompt\n' >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$linux" --script script --data-dir "$data" --save-dir . --dump . \
    >/dev/null 2>&1) || true
frames_from "$work/headless" menu prompt
mkdir -p "$work/run"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/run/"
low_table >"$work/run/highscor.dat"
launch_game "$work/run" timeout -k 2 90 bash "$here/wine.sh" "$build" run "$build/ketralon.exe"
key() {
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool key "$1"
    sleep "$2"
}
menu() { wait_for menu "$1" 640x480+0+0 || fail "the window did not come to show the menu ($2)"; }
menu 40 "after the intro"
key 1 4
key Escape 1
wait_for prompt 20 640x480+0+0 || fail "the window did not come to show the name prompt"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --delay 0 w i n e
sleep 1
xdotool key --delay 0 Return
menu 15 "after the name"
key 2 2
key Escape 1
menu 15 "after the table"
key 5 0
wait_end 30
[ "$code" = 0 ] || fail "exit code $code, not 0"
expect_farewell "the quit"
for f in highscor.dat ketralon.dat last-session.replay; do [ -s "$run/$f" ] || fail "no $f beside the data"; done
# The low table with n0 gone and the new entry last: the name typed, with the game's 0.
table=$(records "$run/highscor.dat" | tr '\n' ' ')
[ "$table" = "n1 n2 n3 n4 n5 n6 n7 n8 n9 wine -1 -1 -1 -1 -1 -1 -1 -1 -1 0 " ] ||
    fail "the table after the name 'wine' holds: $table"
grep -q '^# end of recording' "$run/last-session.replay" || fail "the recording has no end line"
mkdir "$work/replay"
rc=0
(cd "$work/replay" && timeout 60 "$linux" --replay "$run/last-session.replay" --save-dir . --data-dir "$data" \
    >out.txt 2>err.txt) || rc=$?
[ "$rc" = 0 ] || fail "the Linux build's replay of the recording exits $rc: $(cat "$work/replay/err.txt")"
cmp -s "$work/replay/highscor.dat" "$run/highscor.dat" || fail "the replay's highscor.dat differs from the window's"
echo "ok: a round in the window under Wine, a name typed, the recording replayed by the Linux build to the same table"
