#!/usr/bin/env bash
# headless_match_test.sh -- a scripted game on ketralon-headless.exe under Wine gives the Linux build's bytes.
#
#   headless_match_test.sh WINDOWS_BUILD LINUX_HEADLESS DATA_DIR SCRIPT SEED
#
# The same session on both builds; the trace, every snap (.png, .frame, .dac), both save files
# (highscor.dat, ketralon.dat), the output and the exit code must be the same bytes: no CR put before a
# LF, no number written otherwise by mingw's C library, no other random draw.
set -euo pipefail
[ -x "$2" ] || { echo "FAIL: no Linux build to compare with at $2 (cmake --build --preset default first)"; exit 1; }
build=$(cd "$1" && pwd -P) linux=$(realpath "$2") data=$(realpath "$3") script=$(realpath "$4") seed=$5
here=$(cd "$(dirname "$0")" && pwd -P)
work=$(mktemp -d /tmp/ketralon-winmatch.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
args=(--dump snaps --trace trace.jsonl --save-dir . --seed "$seed")
set +e
(cd "$work/linux" && "$linux" --script "$script" --data-dir "$data" "${args[@]}" >stdout.txt 2>stderr.txt)
linux_rc=$?
(cd "$work/windows" && "$here/wine.sh" "$build" run "$build/ketralon-headless.exe" --script "Z:$script" \
    --data-dir "Z:$data" "${args[@]}" >stdout.txt 2>stderr.txt)
windows_rc=$?
set -e
failed=0
[ "$linux_rc" = "$windows_rc" ] || { echo "FAIL: exit $windows_rc on Windows, $linux_rc on Linux"; failed=1; }
for f in trace.jsonl highscor.dat ketralon.dat stdout.txt stderr.txt; do
    [ -f "$work/linux/$f" ] || { echo "FAIL: the Linux run made no $f"; failed=1; continue; }
    cmp "$work/linux/$f" "$work/windows/$f" || { echo "FAIL: $f differs"; failed=1; }
done
snaps=$(cd "$work/linux/snaps" && ls)
[ -n "$snaps" ] || { echo "FAIL: no snaps"; failed=1; }
for f in $snaps; do cmp "$work/linux/snaps/$f" "$work/windows/snaps/$f" || { echo "FAIL: snap $f differs"; failed=1; }; done
[ "$(cd "$work/windows/snaps" && ls)" = "$snaps" ] || { echo "FAIL: the snaps are not the same files"; failed=1; }
[ "$failed" = 0 ] || exit 1
echo "ok: trace ($(wc -l <"$work/linux/trace.jsonl") frames), $(echo "$snaps" | wc -w) snap files, highscor.dat, ketralon.dat and the output the same bytes"
