#!/usr/bin/env bash
# two_copies_test.sh -- two copies of ketralon-headless.exe under Wine saving one table at once keep both.
#
#   two_copies_test.sh WINDOWS_BUILD DATA_DIR
#
# Each round starts two copies in one folder on the same script but for the name, so that they load, play
# and save the table within moments of each other; the locks and the replacing rename must keep every
# name. Three rounds: six games, six names among the ten.
set -euo pipefail
build=$(cd "$1" && pwd -P) data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd -P)
# shellcheck source=../lib/score_file.sh
. "$here/../lib/score_file.sh"
work=$(mktemp -d /tmp/ketralon-wintwo.XXXXXX)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/"
low_table >"$work/highscor.dat"
game_as() { printf '8000 tap 1\n+2000 tap esc\n+4000 type %s\\n\n+3000 tap 5\n' "$1"; }
failed=0
for round in 1 2 3; do
    pids=()
    for who in a b; do
        game_as "$who$round" >"$work/$who.txt"
        (cd "$work" && exec timeout -k 2 60 "$here/wine.sh" "$build" run "$build/ketralon-headless.exe" \
            --script "$who.txt" >"out-$who.txt" 2>"err-$who.txt") &
        pids+=("$!")
    done
    for i in 0 1; do
        rc=0
        wait "${pids[$i]}" || rc=$?
        [ "$rc" = 0 ] || { echo "FAIL: round $round, copy $i exits $rc: $(cat "$work/err-a.txt" "$work/err-b.txt")"; failed=1; }
    done
done
pids=()
# Each game that ends at the prompt drops the first of the n names, as on Linux.
want="a1 a2 a3 b1 b2 b3 n6 n7 n8 n9 "
names=$(records "$work/highscor.dat" | head -n 10 | sort | tr '\n' ' ')
if [ "$names" != "$want" ]; then
    echo "FAIL: the table holds '$names', not '$want'"
    failed=1
fi
left=$(cd "$work" && ls -A | grep -c 'ketralon-save' || true)
[ "$left" = 0 ] || { echo "FAIL: $left temporary files left: $(ls -A "$work")"; failed=1; }
[ "$failed" = 0 ] || exit 1
echo "ok: six games by two copies at a time, every name kept ($names)"
