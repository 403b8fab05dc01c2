#!/usr/bin/env bash
# unicode_names_test.sh -- ketralon-headless.exe under Wine takes non-ASCII names in every argument.
#
#   unicode_names_test.sh WINDOWS_BUILD DATA_DIR
#
# The data folder, the script, the trace, the snaps' folder and the save folder all have names outside
# ASCII (the arguments reach the program as UTF-8; the file layer turns them into UTF-16): the game plays,
# and every file lands under the name it was given.
set -euo pipefail
build=$(cd "$1" && pwd -P) data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd -P)
work=$(mktemp -d /tmp/ketralon-winnames.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Wine turns the machine's names into Windows' through the locale's character set: a UTF-8 one.
export LC_ALL=C.UTF-8
mkdir "$work/dätä" "$work/rün"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/dätä/"
printf '8000 tap 1\n+2000 tap esc\n+2000 snap game\n+2000 tap 5\n' >"$work/rün/scrïpt€.txt"
rc=0
(cd "$work/rün" && "$here/wine.sh" "$build" run "$build/ketralon-headless.exe" --script "scrïpt€.txt" \
    --data-dir "Z:$work/dätä" --trace "träce😀.jsonl" --dump "snäps" --save-dir "säves" >out.txt 2>err.txt) || rc=$?
[ "$rc" = 0 ] || { echo "FAIL: exit $rc: $(cat "$work/rün/err.txt")"; exit 1; }
for f in "träce😀.jsonl" snäps/game.png snäps/game.frame säves/highscor.dat säves/ketralon.dat; do
    [ -s "$work/rün/$f" ] || { echo "FAIL: no $f; the folder holds: $(cd "$work/rün" && find . | sort | tr '\n' ' ')"; exit 1; }
done
echo "ok: every name outside ASCII taken and kept"
