#!/usr/bin/env bash
# board_load_test.sh -- 200 different recordings from 20 clients at once, each on its own loopback address
# (127.0.0.2 and up, so that the per-address rate applies as it would): all verified, none lost or doubled;
# then the same with the board killed with SIGKILL mid-way and started again on the same store.
#
#   board_load_test.sh BOARD HEADLESS DATA_DIR [FIGURES_FILE]
#
# The recordings are games made with ketralon-headless --record from seeded scripts, each with a kill and
# its own name typed. The figures (verifications per second per verifier, and the time from submission to
# verified, median and 99th percentile, from the store's own times) are printed, and written to
# FIGURES_FILE when it is given.
set -euo pipefail
board=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") figures=${4:-}
label="board load test"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=board_lib.sh
. "$here/board_lib.sh"
clients=20 per_client=10 verifiers=${BOARD_VERIFIERS:-2}
total=$((clients * per_client))

# ---- 200 recordings, each a game that kills, with the name p<seed> --------------------------------------------
mkdir -p "$work/recordings"
make_one() {  # make_one SEED: a recording of that seed's game if its name reached the table
    local s=$1 dir="$work/gen-$1"
    mkdir -p "$dir"
    game_script "$s" "p$s" >"$dir/script"
    (cd "$dir" && "$headless" --script script --data-dir "$data" --save-dir game --record rec --results res \
        >/dev/null 2>&1) || true
    if grep -q '"name":"[0-9a-f]' "$dir/res" 2>/dev/null; then mv "$dir/rec" "$work/recordings/p$s.replay"; fi
    rm -rf "$dir"
}
seed=0 makers=()
while [ "$(ls "$work/recordings" | wc -l)" -lt "$total" ]; do
    makers=()
    for _ in 1 2 3 4 5 6 7 8; do
        seed=$((seed + 1))
        make_one "$seed" &
        makers+=($!)
    done
    for p in "${makers[@]}"; do wait "$p"; done
    [ "$seed" -lt 400 ] || fail "fewer than $total seeds give a game that reaches the table"
done
ls "$work/recordings" | head -n "$total" >"$work/all"

# client N: submits its share from 127.0.0.(N+2), one after another; each answer's id goes to client-N.out.
# A connection that fails (the board killed) is tried again until it is answered.
client() {
    local n=$1 address="127.0.0.$(($1 + 2))" file status tries
    sed -n "$((n * per_client + 1)),$(((n + 1) * per_client))p" "$work/all" | while read -r file; do
        for tries in $(seq 200); do
            # A board killed between its answer's head and body leaves a 202 with no body: only an answer
            # read whole, into a file of this try's own, counts; any other is tried again.
            rm -f "$work/c$n.body"
            status=$(curl -s -o "$work/c$n.body" -w '%{http_code}' --max-time 10 --interface "$address" \
                -H 'Content-Type: text/plain' --data-binary @"$work/recordings/$file" "$url/api/runs") ||
                status=000
            if [ "$status" = 202 ] && jq -e '.id | strings' "$work/c$n.body" >/dev/null 2>&1; then
                echo "$file $(jq -r '.id + " " + .state' "$work/c$n.body")" >>"$work/client-$n.out"
                break
            fi
            [ "$status" = 000 ] || [ "$status" = 503 ] || { echo "$file HTTP $status" >>"$work/client-$n.out"; break; }
            sleep 0.1
        done
    done
}

sql() { sqlite3 -cmd '.timeout 5000' "$db" "$1"; }

# wait_all: until no run waits (the board has verified every one it answered).
wait_all() {
    for _ in $(seq 1200); do
        [ "$(sql "SELECT count(*) FROM runs WHERE state = 'waiting'")" = 0 ] && return 0
        sleep 0.05
    done
    fail "runs still waiting after 60 s: $(sql "SELECT count(*) FROM runs WHERE state = 'waiting'")"
}

# check: every answered id is in the store; each recording's name is on the board exactly once.
check() {
    cat "$work"/client-*.out >"$work/answers"
    grep -v ' HTTP ' "$work/answers" >/dev/null || true
    if grep -q ' HTTP ' "$work/answers"; then fail "answers other than 202: $(grep ' HTTP ' "$work/answers" | head -3)"; fi
    local answered ids
    answered=$(awk '{print $1}' "$work/answers" | sort -u | wc -l)
    [ "$answered" = "$total" ] || fail "$answered of $total recordings were answered"
    ids=$(awk '{print $2}' "$work/answers" | sort -u | wc -l)
    [ "$ids" = "$(wc -l <"$work/answers")" ] || fail "one id was given twice"
    awk '{print $2}' "$work/answers" | while read -r id; do
        state=$(sql "SELECT state || ' ' || reason FROM runs WHERE id = '$id'")
        case "$state" in
            verified*) ;;
            "refused the same recording was already taken"*) ;;
            "") fail "run $id was answered and then lost" ;;
            *) fail "run $id: $state" ;;
        esac
    done
    curl -s "$url/api/board?limit=1000" >"$work/board.json"
    [ "$(jq '.entries | length' "$work/board.json")" = "$total" ] ||
        fail "the board has $(jq '.entries | length' "$work/board.json") entries, not $total"
    [ "$(jq -r '.entries[].name' "$work/board.json" | sort -u | wc -l)" = "$total" ] || fail "an entry is doubled"
    diff <(jq -r '.entries[].name' "$work/board.json" | sort) <(sed 's/\.replay$//' "$work/all" | sort) >/dev/null ||
        fail "the board's names are not the recordings'"
    [ "$(sql "SELECT count(*) FROM entries")" = "$total" ] || fail "the store holds another number of entries"
    [ -z "$(ls -A "$work/verify")" ] || fail "verification folders were left"
}

figures_of() {  # figures_of LABEL: the store's times of the verified runs
    sql "SELECT finished - submitted FROM runs WHERE state = 'verified' ORDER BY 1" >"$work/latency"
    local n median p99 span
    n=$(wc -l <"$work/latency")
    median=$(sed -n "$(((n + 1) / 2))p" "$work/latency")
    p99=$(sed -n "$(((n * 99 + 99) / 100))p" "$work/latency")
    span=$(sql "SELECT max(finished) - min(submitted) FROM runs WHERE state = 'verified'")
    local line
    line=$(awk -v n="$n" -v s="$span" -v v="$verifiers" -v m="$median" -v p="$p99" -v l="$1" 'BEGIN {
        printf "%s: %d runs verified in %.2f s by %d verifiers: %.1f verifications/s per verifier; submission to verified median %d ms, p99 %d ms\n",
               l, n, s / 1000, v, n / (s / 1000) / v, m, p }')
    echo "$line"
    [ -z "$figures" ] || echo "$line" >>"$figures"
}

client_pids=()
run_clients() {
    rm -f "$work"/client-*.out
    client_pids=()
    for n in $(seq 0 $((clients - 1))); do
        client "$n" &
        client_pids+=($!)
    done
}
wait_clients() {
    local p
    for p in "${client_pids[@]}"; do wait "$p"; done
}

# ---- all at once ------------------------------------------------------------------------------------------------
db=$work/load.sqlite
start_board load --database "$db" --work-dir "$work/verify" --verifiers "$verifiers" --rate-burst "$per_client"
run_clients
wait_clients
wait_all
check
figures_of "load"
stop_board "$board_pid"

# ---- killed mid-way ---------------------------------------------------------------------------------------------
db=$work/kill.sqlite
start_board kill --database "$db" --work-dir "$work/verify" --verifiers "$verifiers" --rate-burst "$per_client" \
    --lease-seconds 3 --wall-seconds 2
port=${url##*:}
run_clients
for _ in $(seq 400); do
    [ "$(cat "$work"/client-*.out 2>/dev/null | wc -l)" -ge $((total * 2 / 5)) ] && break
    sleep 0.02
done
kill -9 "$board_pid"
wait "$board_pid" 2>/dev/null || true
killed_at=$(cat "$work"/client-*.out | wc -l)
waiting=$(sql "SELECT count(*) FROM runs WHERE state = 'waiting'")
start_board again --listen "127.0.0.1:$port" --database "$db" --work-dir "$work/verify" --verifiers "$verifiers" \
    --rate-burst "$per_client" --lease-seconds 3 --wall-seconds 2
wait_clients
wait_all
check
echo "killed after $killed_at answers with $waiting runs waiting; after the restart every answered run is on the board"
[ -z "$figures" ] || echo "kill: killed after $killed_at answers with $waiting waiting; all $total on the board after the restart" >>"$figures"
stop_board "$board_pid"
echo "board load test: passed"
