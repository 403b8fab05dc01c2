#!/usr/bin/env bash
# web.sh -- builds the game for the browser into build/web/site and serves it on http://127.0.0.1:8080/.
#
# The server is ketralon-site (build/site, apart from the play command's build), by the same serving rules
# as ketralon-board: brotli or gzip made at build time, application/wasm, every file revalidated on each load
# so that the service worker sees a new build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
jobs="$(nproc)"
# The data files come from the native build's data tool.
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs" --target game_data
cmake -S . -B build/site -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETRALON_SITE=ON -DKETRALON_SDL=OFF \
    -DKETRALON_TESTS=OFF -DKETRALON_BENCH=OFF >/dev/null
cmake --build build/site -j"$jobs" --target ketralon-site
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
echo "ketralon in the browser: http://127.0.0.1:8080/ (Ctrl+C stops the server)"
exec build/site/ketralon-site --listen 127.0.0.1:8080 build/web/site
