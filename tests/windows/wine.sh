#!/usr/bin/env bash
# wine.sh -- runs the Windows build's programs under Wine, in a prefix of the build folder's own.
#
#   wine.sh BUILD_DIR init              makes BUILD_DIR/wine-prefix once (about 8 s)
#   wine.sh BUILD_DIR run PROGRAM ARG...  runs PROGRAM there; its exit code is the program's
#   wine.sh BUILD_DIR stop              ends that prefix's wineserver (and with it its programs)
#
# Never ~/.wine: WINEPREFIX and HOME are folders of the build, so that Wine's links to the user's folders
# (Documents, Pictures) and its caches land there too. No Mono or Gecko prompt (mscoree, mshtml off), no
# menu entries or file associations made for the desktop (winemenubuilder off).
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: wine.sh BUILD_DIR init|run|stop ..." >&2; exit 2; }
build=$(cd "$1" && pwd -P)
what=$2
shift 2
export WINEPREFIX=$build/wine-prefix
export HOME=$build/wine-home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
command -v wine >/dev/null || { echo "wine.sh: wine is missing (scripts/install-deps.sh windows)" >&2; exit 1; }
case $what in
    init)
        mkdir -p "$HOME"
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            # No window of its own (no DISPLAY): wineboot makes the prefix and ends.
            env -u DISPLAY wineboot -i >/dev/null 2>&1
            wineserver -w
        fi
        [ -f "$WINEPREFIX/system.reg" ] || { echo "wine.sh: no prefix was made in $WINEPREFIX" >&2; exit 1; }
        ;;
    run)
        [ -f "$WINEPREFIX/system.reg" ] || "$0" "$build" init
        exec wine "$@"
        ;;
    stop)
        if [ -d "$WINEPREFIX" ]; then wineserver -k 2>/dev/null || true; fi
        ;;
    *) echo "wine.sh: unknown step $what" >&2; exit 2 ;;
esac
