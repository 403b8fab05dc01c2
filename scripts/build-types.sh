#!/usr/bin/env bash
# build-types.sh -- a developer's check (not run in CI): every standard build type builds, warnings as
# errors, with the project's compiler (g++) and with Debian's clang. Each in build/types/COMPILER-TYPE.
#
#   scripts/build-types.sh [TYPE...]     (default: Debug Release RelWithDebInfo MinSizeRel)
set -euo pipefail
cd "$(dirname "$0")/.."
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Debug Release RelWithDebInfo MinSizeRel)
jobs="$(nproc)"
failed=()
for compiler in gcc clang; do
    if [ "$compiler" = gcc ]; then cc=gcc cxx=g++; else cc=clang cxx=clang++; fi
    for type in "${types[@]}"; do
        dir="build/types/$compiler-$type"
        echo "== $compiler $type"
        mkdir -p "$dir"
        if cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
            -DKETRALON_WERROR=ON >"$dir.log" 2>&1 && cmake --build "$dir" -j"$jobs" >>"$dir.log" 2>&1; then
            echo "   built"
        else
            echo "   FAILED (see $dir.log)"
            failed+=("$compiler-$type")
        fi
    done
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    exit 1
fi
echo "every build type built with gcc and clang"
