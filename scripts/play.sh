#!/usr/bin/env bash
# play.sh -- builds the game and its data files, then starts it in the folder that holds them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)" --target ketralon game_data
cd build/default/data
exec ../ketralon
