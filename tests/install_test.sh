#!/usr/bin/env bash
# install_test.sh -- the game as a user gets it: installed into a prefix, or unpacked from its Debian package.
#
#   install_test.sh install|deb BUILD_DIR DATA_DIR
#
# install: `cmake --install BUILD_DIR --prefix` a temporary folder. deb: `cpack -G DEB` into a temporary
# folder, lintian (no errors), `dpkg-deb -x` into a temporary root. Then, from there, with HOME and the XDG
# folders of the test's own and an empty current folder:
#   - the installed ketralon-headless plays a scripted round with the installed data and its save folder in
#     XDG_DATA_HOME: the save files come out as the build's own headless machine makes them in a data
#     folder, and nothing in the install changes;
#   - the installed window game, under Xvfb, shows the menu as the headless machine does, quits on key 5
#     and keeps its settings file in XDG_DATA_HOME/ketralon, not in the current folder or the install.
set -euo pipefail

mode=$1 build=$(realpath "$2") data=$(realpath "$3")
import=/usr/bin/import convert=/usr/bin/convert
work=$(mktemp -d)
xvfb_pid="" game_pid=""
cleanup() {
    if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
    echo "install test ($mode): $*" >&2
    for f in "$work"/run/*.txt; do
        if [ -s "$f" ]; then echo "--- $f" >&2; cat "$f" >&2; fi
    done
    exit 1
}

# ---- the installed tree ----------------------------------------------------------------------------
case "$mode" in
    install)
        cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
            fail "cmake --install failed: $(cat "$work/install.log")"
        prefix=$work/prefix
        ;;
    deb)
        (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
            fail "cpack failed: $(cat "$work/cpack.log")"
        deb=$(ls "$work"/package/ketralon_*.deb)
        [ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "the package's section is not games"
        dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "the package does not depend on SDL2"
        lintian --fail-on error "$deb" >"$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
        dpkg-deb -x "$deb" "$work/root"
        prefix=$work/root/usr
        ;;
    *) fail "mode is install or deb" ;;
esac
for f in games/ketralon games/ketralon-headless share/ketralon/pic.dat share/ketralon/font16.dat \
    share/ketralon/sprites.dat share/applications/ketralon.desktop share/man/man6/ketralon.6.gz \
    share/metainfo/io.github.ketralon.metainfo.xml share/doc/ketralon/copyright; do
    [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x$size/apps/ketralon.png
    [ "$("$convert" "$icon" -format '%wx%h' info:)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done
for f in ketralon.6.gz ../../doc/ketralon/changelog.Debian.gz; do
    gzip -t "$prefix/share/man/man6/$f" || fail "$f is not gzip"
done
(cd "$prefix" && find . -type f -exec md5sum {} + | sort) >"$work/tree.before"

# ---- a user of our own ----------------------------------------------------------------------------
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
unset XDG_PICTURES_DIR
mkdir -p "$HOME" "$work/run"

# ---- headless: a round with the installed data, scores into XDG_DATA_HOME ---------------------------
round='7000 tap 4
+300 tap 1
+1000 press space
16000 release space
17000 type pilot\n
23000 tap 2
+2000 tap esc
+2000 tap 5
'
mkdir -p "$work/reference"
cp "$data"/*.dat "$work/reference/"
rm -f "$work/reference/highscor.dat" "$work/reference/ketralon.dat"
printf '%s' "$round" >"$work/reference/script"
(cd "$work/reference" && "$build/ketralon-headless" --seed 11 --script script >/dev/null 2>&1) ||
    fail "the build's headless machine did not play the round"
printf '%s' "$round" >"$work/script"
(cd "$work/run" && "$prefix/games/ketralon-headless" --seed 11 --script "$work/script" \
    --data-dir "$prefix/share/ketralon" --save-dir "$XDG_DATA_HOME/ketralon" >headless-out.txt 2>headless-err.txt) || fail "the installed headless round failed"
for f in highscor.dat ketralon.dat; do
    cmp -s "$XDG_DATA_HOME/ketralon/$f" "$work/reference/$f" ||
        fail "the installed game's $f differs from the one the build makes"
done
[ -z "$(ls "$work/run" | grep -v '\.txt$')" ] || fail "the headless round wrote into the current folder"

# ---- the window, under Xvfb -------------------------------------------------------------------------
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"

# The menu a first start shows (no settings file yet: delay ratio 3).
mkdir -p "$work/first"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/first/"
printf '20000 snap menu\n+100 tap 5\n' >"$work/first/script"
(cd "$work/first" && "$build/ketralon-headless" --script script --dump "$work/first" >/dev/null 2>&1) || true
"$convert" "$work/first/menu.png" -depth 8 rgb:"$work/menu.rgb" || fail "no menu snap from the build"

rm -f "$XDG_DATA_HOME/ketralon/ketralon.dat"
(cd "$work/run" && exec timeout 120 "$prefix/games/ketralon" >window-out.txt 2>window-err.txt) &
game_pid=$!
window=""
for _ in $(seq 200); do
    window=$(xdotool search --class '^ketralon$' 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the installed game ended before its window opened"
    sleep 0.1
done
[ -n "$window" ] || fail "no window titled ketralon"
shown=""
for _ in $(seq 160); do
    if "$import" -window "$window" "$work/shot.png" 2>/dev/null &&
        "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -depth 8 rgb:"$work/shot.rgb" &&
        cmp -s "$work/shot.rgb" "$work/menu.rgb"; then
        shown=yes
        break
    fi
    sleep 0.25
done
[ -n "$shown" ] || fail "the installed game's window never showed the menu"
xdotool windowfocus --sync "$window"
xdotool key 5
code=""
for _ in $(seq 100); do
    if ! kill -0 "$game_pid" 2>/dev/null; then
        if wait "$game_pid"; then code=0; else code=$?; fi
        break
    fi
    sleep 0.1
done
game_pid=""
[ "$code" = 0 ] || fail "the installed game ended with '$code' after key 5, not 0"
[ "$(od -An -tu1 "$XDG_DATA_HOME/ketralon/ketralon.dat" | tr -s ' ')" = " 3 0" ] ||
    fail "the window game did not keep its settings in XDG_DATA_HOME/ketralon"
[ -z "$(ls "$work/run" | grep -v '\.txt$')" ] || fail "the window game wrote into the current folder"
[ ! -s "$work/run/window-err.txt" ] || fail "the window game wrote to stderr"

(cd "$prefix" && find . -type f -exec md5sum {} + | sort) >"$work/tree.after"
cmp -s "$work/tree.before" "$work/tree.after" || fail "the install changed: $(diff "$work/tree.before" "$work/tree.after")"
echo "install test ($mode): passed"
