#!/usr/bin/env bash
# web.sh -- builds the game for the browser into build/web/site and serves it on http://127.0.0.1:8080/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
jobs="$(nproc)"
# The data files come from the native build's data tool.
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs" --target game_data
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs"
echo "ketralon in the browser: http://127.0.0.1:8080/ (Ctrl+C stops the server)"
exec python3 -m http.server 8080 --bind 127.0.0.1 --directory build/web/site
