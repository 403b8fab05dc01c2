#!/usr/bin/env bash
# board_postgres_test.sh -- two ketralon-board processes sharing one PostgreSQL database: each verifies part
# of the queue; one killed mid-verification, the other verifies its run when the lease ends; each result
# recorded once; a session whose games are on the board once whichever process verifies which of its runs; a
# database of the tables before games were counted served with its entries.
#
#   board_postgres_test.sh BOARD HEADLESS DATA_DIR STANDIN
#
# The server is the test's own: Debian's PostgreSQL 15 initdb and pg_ctl, run as an unprivileged user
# (initdb refuses root), with its data and socket in the test's folder and a loopback port the system
# found free; stopped at the end by pg_ctl, whatever happens.
set -euo pipefail
board=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") standin=$(realpath "$4")
label="board postgres test"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=board_lib.sh
. "$here/board_lib.sh"
bin=/usr/lib/postgresql/15/bin
[ -x "$bin/initdb" ] || fail "PostgreSQL 15 is not installed (scripts/install-deps.sh board)"

pg=$work/pg
mkdir -p "$pg/sock"
as_pg=()
if [ "$(id -u)" = 0 ]; then
    chmod 711 "$work"
    chown -R nobody "$pg"
    as_pg=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as_pg[@]}" "$bin/initdb" -D "$pg/data" -U board --auth=trust -E UTF8 --no-locale >"$work/initdb.log" 2>&1 ||
    fail "initdb failed: $(tail -3 "$work/initdb.log")"
pg_stop() { "${as_pg[@]}" "$bin/pg_ctl" -D "$pg/data" -m immediate stop >/dev/null 2>&1 || true; }
trap 'pg_stop; end_test' EXIT
"${as_pg[@]}" "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 30 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $pg/sock -c max_connections=20" start >/dev/null ||
    fail "the server did not start: $(tail -5 "$pg/server.log")"
database="postgresql://board@127.0.0.1:$port/postgres"
sql() { psql -h "$pg/sock" -p "$port" -U board -d postgres -Atqc "$1"; }

for s in $(seq 1 40); do
    game_script "$s" "q$s" >"$work/s$s.script"
    record "$work/r$s.replay" "$work/s$s.script"
done
session_script >"$work/two.script"
record "$work/two.replay" "$work/two.script"
head_of "$work/two.replay" "$work/one.replay"

# ---- two processes, one queue ---------------------------------------------------------------------------------
start_board a --database "$database" --work-dir "$work/verify-a" --verifiers 1 --lease-seconds 5
pid_a=$board_pid url_a=$url
start_board b --database "$database" --work-dir "$work/verify-b" --verifiers 1 --lease-seconds 5
pid_b=$board_pid url_b=$url
for s in $(seq 1 30); do
    url=$([ $((s % 2)) = 0 ] && echo "$url_a" || echo "$url_b")
    post "$work/r$s.replay"
    [ "$http_status" = 202 ] || fail "submission $s was answered $http_status: $answer"
done
for _ in $(seq 600); do
    [ "$(sql "SELECT count(*) FROM runs WHERE state = 'waiting'")" = 0 ] && break
    sleep 0.05
done
[ "$(sql "SELECT count(*) FROM runs WHERE state = 'verified'")" = 30 ] ||
    fail "not every run was verified: $(sql "SELECT state, reason FROM runs WHERE state <> 'verified'")"
by=$(sql "SELECT owner || ' ' || n FROM (SELECT split_part(lease_owner, '/', 1) AS owner, count(*) AS n FROM runs
          GROUP BY 1) AS o ORDER BY 1")
[ "$(wc -l <<<"$by")" = 2 ] || fail "the runs were not verified by both processes: $by"
[ "$(sql "SELECT count(*) FROM entries")" = 30 ] || fail "entries recorded more than once, or lost"
# A session of two games, whole to one process and, at once, as sent after its first game to the other:
# whichever finishes first, each game is on the board once.
url=$url_a post "$work/two.replay"
idtwo=$(jq -r .id <<<"$answer")
url=$url_b post "$work/one.replay"
idone=$(jq -r .id <<<"$answer")
for _ in $(seq 600); do
    [ "$(sql "SELECT count(*) FROM runs WHERE state = 'waiting'")" = 0 ] && break
    sleep 0.05
done
[ "$(sql "SELECT string_agg(state, ' ') FROM runs WHERE id IN ('$idone', '$idtwo')")" = "verified verified" ] ||
    fail "the session's runs: $(sql "SELECT id, state, reason FROM runs WHERE id IN ('$idone', '$idtwo')")"
session=$(sql "SELECT string_agg(name || ' ' || game, ', ' ORDER BY game) FROM entries
               WHERE run_id IN ('$idone', '$idtwo')")
[ "$session" = "616e6e 1, 626f62 2" ] || fail "the session's games are not on the board once each: $session"
[ "$(sql "SELECT count(*) FROM games")" = 32 ] || fail "not one counted game an entry"
stop_board "$pid_a"

# ---- one killed mid-verification ------------------------------------------------------------------------------
# A third process whose verifier takes 3 s before it replays: killed while it holds a run.
cp "$standin" "$work/slow-headless"
echo "$headless" >"$work/slow-headless.target"
start_board c --verifier "$work/slow-headless" --database "$database" --work-dir "$work/verify-c" --verifiers 1 \
    --lease-seconds 4
pid_c=$board_pid
stop_board "$pid_b"  # so that the slow process claims the next run
post "$work/r31.replay"
id31=$(jq -r .id <<<"$answer")
for _ in $(seq 100); do
    [ "$(sql "SELECT attempts FROM runs WHERE id = '$id31'")" = 1 ] && break
    sleep 0.05
done
[ "$(sql "SELECT split_part(lease_owner, '/', 1) FROM runs WHERE id = '$id31'")" = "$(hostname):$pid_c" ] ||
    fail "the slow process did not claim the run"
sleep 0.5
kill -9 "$pid_c"
wait "$pid_c" 2>/dev/null || true
[ "$(sql "SELECT state FROM runs WHERE id = '$id31'")" = waiting ] || fail "the run did not wait after the kill"
start_board b2 --database "$database" --work-dir "$work/verify-b" --verifiers 1 --lease-seconds 5
pid_b2=$board_pid
for _ in $(seq 300); do
    [ "$(sql "SELECT state FROM runs WHERE id = '$id31'")" = verified ] && break
    sleep 0.05
done
[ "$(sql "SELECT state || ' ' || attempts FROM runs WHERE id = '$id31'")" = "verified 2" ] ||
    fail "the killed process's run: $(sql "SELECT state, attempts, reason FROM runs WHERE id = '$id31'")"
[ "$(sql "SELECT split_part(lease_owner, '/', 1) FROM runs WHERE id = '$id31'")" = "$(hostname):$pid_b2" ] ||
    fail "the run was not verified by the other process"
[ "$(sql "SELECT count(*) FROM entries WHERE run_id = '$id31'")" = 1 ] || fail "its result was recorded twice"
[ "$(sql "SELECT count(*) FROM entries")" = 33 ] || fail "the entries are not one a game"
stop_board "$pid_b2"

# ---- a database of the tables before games were counted -------------------------------------------------------
sql "CREATE DATABASE before"
psql -h "$pg/sock" -p "$port" -U board -d before -Atq >/dev/null <<'SQL'
CREATE TABLE runs (id TEXT PRIMARY KEY, hash TEXT NOT NULL, recording TEXT NOT NULL, profile TEXT NOT NULL,
  submitted BIGINT NOT NULL, state TEXT NOT NULL CHECK (state IN ('waiting', 'verified', 'refused')),
  reason TEXT NOT NULL DEFAULT '', lease_owner TEXT NOT NULL DEFAULT '', lease_until BIGINT NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0, finished BIGINT NOT NULL DEFAULT 0, removed TEXT NOT NULL DEFAULT '');
CREATE INDEX runs_waiting ON runs (state, submitted);
CREATE TABLE taken (hash TEXT PRIMARY KEY, run_id TEXT NOT NULL);
CREATE TABLE entries (run_id TEXT NOT NULL REFERENCES runs (id), game INTEGER NOT NULL, name TEXT NOT NULL,
  score INTEGER NOT NULL, delay INTEGER NOT NULL, PRIMARY KEY (run_id, game));
CREATE INDEX entries_score ON entries (score DESC);
INSERT INTO runs (id, hash, recording, profile, submitted, state, finished)
  VALUES ('00000000000000aa', 'h0', 'text', '486', 50, 'verified', 60);
INSERT INTO entries VALUES ('00000000000000aa', 1, '6f6c64', 77, 3);
SQL
start_board before --database "postgresql://board@127.0.0.1:$port/before" --work-dir "$work/verify-b" --verifiers 1
post "$work/two.replay"
verdict "$(jq -r .id <<<"$answer")"
[ "$(curl -s "$url/api/board" | jq -c '[.entries[] | .name] | sort')" = '["ann","bob","old"]' ] ||
    fail "the database before games were counted lost its entry, or took no new one: $(curl -s "$url/api/board")"
stop_board "$board_pid"
echo "board postgres test: passed ($by)"
