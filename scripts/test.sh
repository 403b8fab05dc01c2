#!/usr/bin/env bash
# test.sh -- builds everything and runs the whole test suite: plainly (with the page in a real Chromium),
# under ASan + UBSan, and the fuzzers briefly from their seed corpus (clang's libFuzzer, also with ASan + UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh web
jobs="$(nproc)"
for preset in default asan fuzz; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    if [ "$preset" = default ]; then
        # The page, for the browser test of the plain pass; it takes its data files from this build.
        echo "== web"
        cmake --preset web >/dev/null
        cmake --build --preset web -j"$jobs"
    fi
    ctest --preset "$preset" -j"$jobs"
done
