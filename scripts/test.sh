#!/usr/bin/env bash
# test.sh -- builds everything and runs the whole test suite: plainly, under ASan + UBSan, and the fuzzers
# briefly from their seed corpus (clang's libFuzzer, also with ASan + UBSan). Warnings are errors in all three
# (the presets test, asan, fuzz); the play command's build (default) lets them pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs="$(nproc)"
for preset in test asan fuzz; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    ctest --preset "$preset" -j"$jobs"
done
