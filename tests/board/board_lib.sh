# board_lib.sh -- what the board's end-to-end scripts share. Sourced after `set -euo pipefail`.
#
# A folder of the test's own ($work, removed at exit); boards started on loopback ports the system picks,
# each told to stop by itself and stopped by its PID at exit; recordings made by ketralon-headless --record.
# Needs board, headless and data set by the script.

label=${label:-board test}
work=$(mktemp -d)
board_pids=()
end_test() {
    local p
    for p in "${board_pids[@]}"; do
        kill -9 "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap end_test EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data TMPDIR=$work/tmp
mkdir -p "$HOME" "$TMPDIR"

fail() {
    echo "$label: $*" >&2
    local f
    for f in "$work"/*.log; do
        [ -s "$f" ] || continue
        echo "--- $f" >&2
        tail -n 15 "$f" >&2
    done
    exit 1
}

# start_board NAME ARGS...: a board logging to $work/NAME.log; sets board_pid and url.
start_board() {
    local name=$1
    shift
    "$board" --listen 127.0.0.1:0 --exit-after-seconds 170 --verifier "$headless" --data-dir "$data" "$@" \
        >"$work/$name.log" 2>&1 &
    board_pid=$!
    board_pids+=("$board_pid")
    local line=""
    for _ in $(seq 200); do
        line=$(grep -m1 -o 'listening on http://[0-9.:]*' "$work/$name.log" || true)
        [ -n "$line" ] && break
        kill -0 "$board_pid" 2>/dev/null || fail "the board $name did not start"
        sleep 0.05
    done
    [ -n "$line" ] || fail "the board $name did not say where it listens"
    url=${line#listening on }
}

# stop_board PID: SIGTERM, then the wait for its end.
stop_board() {
    kill -TERM "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# game_script SEED NAME: keys for a game that kills while Space is held and the name typed after it.
game_script() {
    printf 'seed %s\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n26000 type %s\\n\n33000 tap 5\n' \
        "$1" "$2"
}

# session_script: two games in one session, each with a kill, a walk and its name typed (ann, then bob).
session_script() {
    printf '%s\n' 'seed 21' '7100 tap 4' '+300 tap 1' '+1000 press space' '+1500 press right' \
        '+400 release right' '16000 release space' '26000 type ann\n' '33000 tap 1' '+1300 press space' \
        '+1500 press left' '+400 release left' '42000 release space' '52000 type bob\n' '59000 tap 5'
}

# head_of FILE OUT: the session of FILE as the page sends it after its first game: its lines to the release
# of the first name's Enter (9Ch), and the end line.
head_of() {
    awk '{print} /byte 0x9C$/ {exit}' "$1" >"$2"
    echo '# end of recording' >>"$2"
    [ "$(grep -c 'byte 0x9C$' "$2")" = 1 ] && [ "$(wc -l <"$2")" -lt "$(wc -l <"$1")" ] ||
        fail "$1 has no first name entered before more keys"
}

# record OUT SCRIPT [HEADLESS ARGS...]: plays SCRIPT (a file) from an empty folder, written down with --record.
record() {
    local out=$1 script=$2 dir
    shift 2
    dir=$(mktemp -d "$work/rec.XXXXXX")
    (cd "$dir" && "$headless" --script "$script" --data-dir "$data" --save-dir game --record "$out" "$@" \
        >/dev/null 2>&1) || true
    rm -rf "$dir"
}

# post FILE: a submission; the answer's body in $answer, its HTTP status in $http_status.
post() {
    rm -f "$work/answer"
    http_status=$(curl -s -o "$work/answer" -w '%{http_code}' --max-time 20 -H 'Content-Type: text/plain' \
        --data-binary @"$1" "$url/api/runs" || true)
    answer=$(cat "$work/answer" 2>/dev/null || true)
}

# verdict ID [SECONDS]: waits until the run is no longer waiting; its JSON in $answer.
verdict() {
    local id=$1 seconds=${2:-30}
    for _ in $(seq $((seconds * 20))); do
        answer=$(curl -s --max-time 5 "$url/api/runs/$id" || true)
        [ -n "$answer" ] && [ "$(jq -r .state <<<"$answer")" != waiting ] && return 0
        sleep 0.05
    done
    fail "run $id was still waiting after $seconds s"
}
