#!/usr/bin/env bash
# test.sh -- builds everything and runs the whole test suite: plainly (with the page in a real Chromium),
# under ASan + UBSan, the Windows build under Wine, and the fuzzers briefly from their seed corpus (clang's libFuzzer, also with ASan +
# UBSan). Warnings are errors in all three (the presets test, asan, fuzz) and in the page's build; the play
# command's build (default) lets them pass.
set -euo pipefail
cd "$(dirname "$0")/.."

# At the end, however the run went: the system's memory devices are still the character devices they were
# (a test that linked to one once let a faulty build turn /dev/zero into a plain file for the whole
# machine), and the run left no ketralon-* folder or file in the temporary folders. Only what is newer
# than the stamp of the run's start counts, so older leftovers are not this run's, nor what a process of
# another session (another run on the same machine) is still at work in, nor any run's own stamp folder;
# the rest is given 60 s to go.
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/ketralon-test-run.XXXXXX")
touch "$run_dir/started"
devices_kept() {
    local kept=0 entry node got
    for entry in null:3 zero:5 full:7 urandom:9; do
        node=/dev/${entry%:*}
        got=$(stat -c '%F %t %T' "$node" 2>&1) || true
        if [ "$got" != "character special file 1 ${entry#*:}" ]; then
            echo "test.sh: FAILED: $node is not the character device 1,${entry#*:} any more but '$got';" \
                "something in this run replaced it for the whole machine (as root," \
                "rm $node && mknod -m 0666 $node c 1 ${entry#*:} puts it back)" >&2
            kept=1
        fi
    done
    return "$kept"
}
left_behind() {
    local places=(/tmp /dev/shm) place
    if [ -n "${TMPDIR:-}" ]; then places+=("$TMPDIR"); fi
    for place in "${places[@]}"; do
        [ -d "$place" ] || continue
        find "$(realpath "$place")" -mindepth 1 -maxdepth 1 -name 'ketralon-*' -newer "$run_dir/started" \
            ! -name 'ketralon-test-run.*'
    done | sort -u
}
# The processes of other sessions (another run on this machine) whose current folder or an open file is in
# $1: such a folder is still at work, not left behind. This run's own processes share its session.
own_session=$(ps -o sid= -p $$ | tr -d ' ')
users_elsewhere() {
    local pid
    find /proc/[0-9]*/cwd /proc/[0-9]*/fd -maxdepth 1 \( -lname "$1" -o -lname "$1/*" \) 2>/dev/null |
        cut -d/ -f3 | sort -u | while read -r pid; do
            [ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$own_session" ] || echo "$pid"
        done
}
nothing_left() {
    local left=() still=() entry users waited=0
    mapfile -t left < <(left_behind)
    while [ "${#left[@]}" -gt 0 ]; do
        still=()
        for entry in "${left[@]}"; do
            [ -e "$entry" ] || [ -L "$entry" ] || continue
            users=$(users_elsewhere "$entry" | tr '\n' ' ')
            if [ -n "$users" ]; then
                echo "test.sh: not this run's: $entry, in use by process $users(another session)" >&2
                continue
            fi
            still+=("$entry")
        done
        left=("${still[@]}")
        [ "${#left[@]}" -gt 0 ] && [ "$waited" -lt 60 ] || break
        [ "$waited" -gt 0 ] || echo "test.sh: waiting up to 60 s for what is left: ${left[*]}" >&2
        sleep 1
        waited=$((waited + 1))
    done
    [ "${#left[@]}" -eq 0 ] && return 0
    echo "test.sh: FAILED: the run left behind:" >&2
    printf '  %s\n' "${left[@]}" >&2
    return 1
}
finish() {
    local status=$?
    trap - EXIT
    set +e
    devices_kept || [ "$status" -ne 0 ] || status=1
    nothing_left || [ "$status" -ne 0 ] || status=1
    rm -rf "$run_dir"
    print_stage_times
    if [ "$status" -eq 0 ]; then echo "== the memory devices are as they were; the run left nothing behind"; fi
    exit "$status"
}
trap finish EXIT

# Each stage's time, printed as it ends and again together at the end, so that what a change adds shows.
stage_times=()
timed() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    stage_times+=("$(printf '%-12s %5d s' "$name" $((SECONDS - start)))")
    echo "== $name took $((SECONDS - start)) s"
}
print_stage_times() {
    [ "${#stage_times[@]}" -gt 0 ] || return 0
    echo "== stage times"
    printf '  %s\n' "${stage_times[@]}"
}

timed install scripts/install-deps.sh web board windows
jobs="$(nproc)"
for preset in test asan fuzz; do
    echo "== $preset"
    cmake --preset "$preset" >/dev/null
    timed "build $preset" cmake --build --preset "$preset" -j"$jobs"
    if [ "$preset" = test ]; then
        # The page, for the browser test of the plain pass; it takes its data files from this build.
        echo "== web"
        cmake --preset web -DKETRALON_WEB_DATA_DIR="$PWD/build/test/data" -DKETRALON_WERROR=ON >/dev/null
        timed "build web" cmake --build --preset web -j"$jobs"
    fi
    timed "ctest $preset" ctest --preset "$preset" -j"$jobs"
done
# The Windows build (mingw-w64) of the same tree, its data from the plain build, and its tests under Wine,
# which compare it with the plain build's ketralon-headless.
echo "== windows"
cmake --preset windows -DKETRALON_WINDOWS_DATA_DIR="$PWD/build/test/data" -DKETRALON_LINUX_BUILD="$PWD/build/test" \
    >/dev/null
timed "build windows" cmake --build --preset windows -j"$jobs"
timed "ctest windows" ctest --preset windows
