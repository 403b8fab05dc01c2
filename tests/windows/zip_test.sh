#!/usr/bin/env bash
# zip_test.sh -- the Windows zip holds what it should and nothing else, and the game runs from it unpacked.
#
#   zip_test.sh WINDOWS_BUILD
#
# cpack -G ZIP in the build folder; the zip's listing must be exactly the programs, the data files, the
# README and the licences, under one folder named as the zip. Unpacked, ketralon.exe started (under Xvfb)
# in a folder without data finds the data folder beside itself, shows its menu, quits on key 5 with the
# farewell, and keeps its saves and its config in %APPDATA%\ketralon, writing nothing where it was started.
set -euo pipefail
build=$(cd "$1" && pwd -P)
here=$(cd "$(dirname "$0")" && pwd -P)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=ketralon-$version-windows-x64
# shellcheck source=../lib/x_session.sh
. "$here/../lib/x_session.sh"
begin_session "windows zip"
appdata=""
cleanup() {
    end_session
    if [ -n "$appdata" ]; then rm -rf "$appdata"; fi
}
trap cleanup EXIT
need_tools Xvfb xdotool x86_64-w64-mingw32-objdump
(cd "$build" && cpack -G ZIP -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
zip=$work/package/$name.zip
[ -f "$zip" ] || { echo "FAIL: no $name.zip made"; exit 1; }
listing=$(cmake -E tar tf "$zip" | sort)
want=$(printf '%s\n' "$name/README.txt" "$name/data/" "$name/data/font16.dat" "$name/data/pic.dat" \
    "$name/data/sprites.dat" "$name/ketralon-headless.exe" "$name/ketralon.exe" "$name/licences/" \
    "$name/licences/SDL2.txt" "$name/licences/gcc-runtime.txt" "$name/licences/ketralon.txt" \
    "$name/licences/libpng.txt" "$name/licences/mingw-w64-runtime.txt" "$name/licences/zlib.txt" | sort)
if [ "$listing" != "$want" ]; then
    echo "FAIL: the zip holds"
    echo "$listing"
    echo "and should hold"
    echo "$want"
    exit 1
fi
mkdir "$work/unpacked" "$work/elsewhere"
(cd "$work/unpacked" && cmake -E tar xf "$zip")
# Nothing needed beside the programs: every DLL they import is one of Windows' own.
system_dlls=" advapi32.dll gdi32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll setupapi.dll
 shell32.dll user32.dll version.dll winmm.dll "
for exe in ketralon.exe ketralon-headless.exe; do
    for dll in $(x86_64-w64-mingw32-objdump -p "$work/unpacked/$name/$exe" | awk '/DLL Name:/ {print tolower($3)}'); do
        case "$system_dlls" in *" $dll "*) ;; *) fail "$exe needs $dll, which Windows does not have" ;; esac
    done
done
for f in pic.dat font16.dat sprites.dat; do
    cmp "$work/unpacked/$name/data/$f" "$build/data/$f" || { echo "FAIL: data/$f is not the build's"; exit 1; }
done
# The README is for Notepad: CRLF line ends.
[ "$(head -c 200 "$work/unpacked/$name/README.txt" | tr -cd '\r' | wc -c)" -gt 0 ] ||
    { echo "FAIL: README.txt has no CRLF line ends"; exit 1; }
users="$build/wine-prefix/drive_c/users"
appdata=$(find "$users" -maxdepth 4 -type d -path '*/AppData/Roaming' | head -n1)/ketralon
rm -rf "$appdata"
start_x
window_search=(--name '^ketralon')
launch_game "$work/elsewhere" timeout -k 2 60 bash "$here/wine.sh" "$build" run "$work/unpacked/$name/ketralon.exe"
# The intro is over by 8 s: then key 5 quits from the menu.
sleep 9
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key 5
wait_end 20
[ "$code" = 0 ] || fail "the unpacked game exits $code"
expect_farewell "the quit"
for f in ketralon.dat ketralon.conf last-session.replay; do
    [ -f "$appdata/$f" ] || fail "no $f in %APPDATA%\\ketralon ($appdata)"
done
[ -z "$(cd "$run" && ls | grep -v -x -e out.txt -e err.txt)" ] ||
    fail "the game wrote into the folder it was started in: $(ls "$run")"
echo "ok: $name.zip holds $(echo "$listing" | wc -l) entries as it should; unpacked, the game finds its data and saves in %APPDATA%\\ketralon"
