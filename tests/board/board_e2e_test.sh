#!/usr/bin/env bash
# board_e2e_test.sh -- ketralon-board on loopback: recordings accepted and refused, each with its reason.
#
#   board_e2e_test.sh BOARD HEADLESS DATA_DIR STANDIN [SITE_DIR]
#
# Recordings made with ketralon-headless --record: one accepted (its entry on the board as JSON and on the
# page, its recording downloadable and replaying to the same files); the same lines again, also with
# another date, refused as taken; the same game with another name typed, or its keys written otherwise,
# adds nothing; a session of two
# games sent after its first and then whole holds each game once; one key byte changed gives what that
# changed game produces; another
# game version, a cut one, garbage, an oversized body, a settings file with delay 1000 and hours of game
# time each refused with its reason; an unknown run 404; the per-address rate; nothing left in the work
# folder; `remove` takes an entry off with its reason kept; a full verification queue answers 503 with
# Retry-After, a flood of header lines and a client that drips its request are cut off.
set -euo pipefail
board=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") standin=$(realpath "$4") site=${5:-}
label="board e2e test"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=board_lib.sh
. "$here/board_lib.sh"

start_board main --database "$work/board.sqlite" --work-dir "$work/verify" --rate-burst 30 --wall-seconds 20

# ---- accepted -----------------------------------------------------------------------------------------------
game_script 5 "ann the great" >"$work/a.script"
record "$work/a.replay" "$work/a.script" --machine 486
grep -q '^# machine 486$' "$work/a.replay" || fail "the recording does not declare its profile"
# What the game produces, by the headless machine outside the board: the score its trace ends the game with.
mkdir "$work/check"
(cd "$work/check" && "$headless" --replay "$work/a.replay" --data-dir "$data" --save-dir s --trace t >/dev/null 2>&1)
score=$(grep -v '"end":null' "$work/check/t" | head -n1 | jq .score)
[ "$score" -gt 0 ] || fail "the recorded game made no kill"

post "$work/a.replay"
[ "$http_status" = 202 ] || fail "a recording was answered $http_status: $answer"
id=$(jq -r .id <<<"$answer")
verdict "$id"
[ "$(jq -r .state <<<"$answer")" = verified ] || fail "the recording was not verified: $answer"
[ "$(jq -c '[.entries[] | [.name, .score, .delay]]' <<<"$answer")" = "[[\"ann the great\",$score,4]]" ] ||
    fail "the run's entries are not the game's: $answer"
board_json=$(curl -s "$url/api/board?limit=10")
[ "$(jq -c '.entries[0] | [.rank, .name, .score, .delay, .profile, .run]' <<<"$board_json")" = \
    "[1,\"ann the great\",$score,4,\"486\",\"$id\"]" ] || fail "the board does not show the entry: $board_json"
curl -s "$url/board" | grep -q "<td>ann the great</td><td class=\"n\">$score</td>" ||
    fail "the board's page does not show the entry"
curl -s -o "$work/down.replay" "$url/api/runs/$id/recording"
cmp -s "$work/down.replay" "$work/a.replay" || fail "the downloaded recording is not the one sent"

# A session whose display went away after its game: its entry is taken as the window ended it.
game_script 15 "lost" | sed 's/^33000 tap 5$/33000 display-lost/' >"$work/lost.script"
record "$work/lost.replay" "$work/lost.script"
grep -q ' display-lost$' "$work/lost.replay" || fail "the recording does not end with display-lost"
post "$work/lost.replay"
idlost=$(jq -r .id <<<"$answer")
verdict "$idlost"
[ "$(jq -r '.state + " " + .entries[0].name' <<<"$answer")" = "verified lost" ] ||
    fail "a session that lost its display was not taken: $answer"

# ---- taken already --------------------------------------------------------------------------------------------
post "$work/a.replay"
id2=$(jq -r .id <<<"$answer")
[ "$(jq -r .state <<<"$answer")" = refused ] || fail "the same lines again were not refused: $answer"
[ "$(jq -r .reason <<<"$answer")" = "the same recording was already taken (run $id)" ] ||
    fail "the same lines again: $answer"
verdict "$id2"
[ "$(jq -r .state <<<"$answer")" = refused ] || fail "GET does not tell the refusal: $answer"
sed 's/^# recorded .*/# recorded 1999-12-31T23:59:59Z/' "$work/a.replay" >"$work/a-date.replay"
cmp -s "$work/a.replay" "$work/a-date.replay" && fail "the date line was not changed"
post "$work/a-date.replay"
[ "$(jq -r .reason <<<"$answer")" = "the same recording was already taken (run $id)" ] ||
    fail "another date line made a new run: $answer"

# ---- the same game again, another name typed after it ---------------------------------------------------------
# The press of the name's first letter, a (1Eh), becomes a press of s (1Fh): the game is the same to its end,
# so it is counted once, as the first sent; the run is verified and says why it adds nothing.
awk 'BEGIN{d=0} /byte 0x1E$/ && !d {sub(/0x1E$/, "0x1F"); d=1} {print}' "$work/a.replay" >"$work/b.replay"
cmp -s "$work/a.replay" "$work/b.replay" && fail "no press of a to change"
post "$work/b.replay"
idb=$(jq -r .id <<<"$answer")
verdict "$idb"
[ "$(jq -c '[.state, .entries, .reason]' <<<"$answer")" = \
    "[\"verified\",[],\"nothing new: game 1 (run $id) was already taken; each game counts once\"]" ] ||
    fail "the same game under another name was not verified as nothing new: $answer"

# The same keys written otherwise (hex in small letters, a comment between them) are the same game too.
sed -e 's/ byte 0x\([0-9A-F]*\)$/ byte 0x\L\1/' -e '0,/ byte /s/^\(.* byte .*\)$/# a note\n\1/' "$work/a.replay" \
    >"$work/a-written.replay"
grep -q ' byte 0x[0-9]*[a-f]' "$work/a-written.replay" && grep -q '^# a note$' "$work/a-written.replay" ||
    fail "the keys were not written otherwise"
post "$work/a-written.replay"
idw=$(jq -r .id <<<"$answer")
verdict "$idw"
[ "$(jq -c '[.state, .entries, .reason]' <<<"$answer")" = \
    "[\"verified\",[],\"nothing new: game 1 (run $id) was already taken; each game counts once\"]" ] ||
    fail "the same keys written otherwise were not verified as nothing new: $answer"

# ---- one session sent after its first game, then whole after its second ----------------------------------------
# What the page sends: the session so far (here the whole session's lines up to the first name's Enter) with the
# end line added, and later the whole session. Each game is on the board once. The entries expected are what the
# headless machine's own replay of the whole session gives, outside the board.
session_script >"$work/two.script"
record "$work/two.replay" "$work/two.script" --machine pentium
head_of "$work/two.replay" "$work/one.replay"
# replayed_entries FILE: each entry its own replay gives, as [game,score,"name"] (names are letters only).
replayed_entries() {
    local dir
    dir=$(mktemp -d "$work/check.XXXXXX")
    (cd "$dir" && "$headless" --replay "$1" --data-dir "$data" --save-dir s --results r >/dev/null 2>&1)
    jq -r -s '.[] | select(.name != null) | "\(.game) \(.score) \(.name)"' "$dir/r" |
        while read -r g s n; do printf '[%s,%s,"%s"]' "$g" "$s" "$(perl -e 'print pack "H*", shift' "$n")"; done
    rm -rf "$dir"
}
entries_of() { jq -c '.entries[] | [.game, .score, .name]' <<<"$answer" | tr -d '\n'; }
both=$(replayed_entries "$work/two.replay")
game1=${both%%]*}] game2=${both#*]}
[[ "$game1" == '[1,'*',"ann"]' && "$game2" == '[2,'*',"bob"]' ]] || fail "the session's games are not ann's and bob's: $both"
post "$work/one.replay"
idone=$(jq -r .id <<<"$answer")
verdict "$idone"
[ "$(entries_of)" = "$game1" ] || fail "the session after its first game gave not $game1: $answer"
post "$work/two.replay"
idtwo=$(jq -r .id <<<"$answer")
verdict "$idtwo"
[ "$(jq -r .state <<<"$answer")" = verified ] && [ "$(entries_of)" = "$game2" ] ||
    fail "the whole session added other than its second game ($game2): $answer"
[ "$(jq -r .reason <<<"$answer")" = "game 1 (run $idone) was already taken; each game counts once" ] ||
    fail "the whole session does not say why it left its first game out: $answer"
board_json=$(curl -s "$url/api/board?profile=pentium")
[ "$(jq -c '[.entries[] | [.name, .run]] | sort' <<<"$board_json")" = \
    "$(jq -c -n --arg a "$idone" --arg b "$idtwo" '[["ann", $a], ["bob", $b]] | sort')" ] ||
    fail "the board does not hold each of the session's games once: $board_json"
"$board" submit "$url" "$work/two.replay" >"$work/submit.out" || true
grep -q '^refused: the same recording was already taken' "$work/submit.out" ||
    fail "the whole session sent again: $(cat "$work/submit.out")"

# ---- one key byte changed -----------------------------------------------------------------------------------
# In the first game, the press of Right (4Dh) becomes a press of Left (4Bh): both games are new ones, and their
# entries are what that changed session produces, never the original's. Its head sent after it adds nothing.
awk 'BEGIN{d=0} /byte 0x4D$/ && !d {sub(/0x4D$/, "0x4B"); d=1} {print}' "$work/two.replay" >"$work/c.replay"
cmp -s "$work/two.replay" "$work/c.replay" && fail "no press of Right to change"
expected=$(replayed_entries "$work/c.replay")
[ -n "$expected" ] || fail "the changed session made no entry"
[ "$expected" != "$both" ] || fail "changing the byte did not change the games"
post "$work/c.replay"
idc=$(jq -r .id <<<"$answer")
verdict "$idc"
[ "$(entries_of)" = "$expected" ] || fail "the changed session's entries are not what it produces ($expected): $answer"
head_of "$work/c.replay" "$work/c-one.replay"
"$board" submit "$url" "$work/c-one.replay" >"$work/submit.out" || fail "the changed head was not verified"
[ "$(sed 's/ (run [0-9a-f]*)//' "$work/submit.out" | tail -n1)" = \
    "verified: nothing new: game 1 was already taken; each game counts once" ] ||
    fail "the changed session's head sent after it: $(cat "$work/submit.out")"

# ---- refused --------------------------------------------------------------------------------------------------
sed 's/^# game [^,]*,/# game 0.9,/' "$work/a.replay" >"$work/v.replay"
head -n -3 "$work/a.replay" >"$work/cut.replay"
head -c 3000 /dev/urandom >"$work/garbage.replay"
{ cat "$work/a.replay"; head -c 1048576 /dev/zero | tr '\0' '#'; } >"$work/big.replay"
# A settings file holding 1000: the game is played at a delay no menu sets.
mkdir -p "$work/slow/game"
printf '\xe8\x03' >"$work/slow/game/ketralon.dat"
printf 'seed 3\n7000 tap 1\n+4000 press esc\n+2000 release esc\n+4000 tap 5\n' >"$work/slow.script"
(cd "$work/slow" && "$headless" --script "$work/slow.script" --data-dir "$data" --save-dir game \
    --record "$work/slow.replay" >/dev/null 2>&1) || true
grep -q '^# start ketralon.dat e803$' "$work/slow.replay" || fail "the slow recording does not start from 1000"
# A game, then two and a half hours of the game's own clock: a key held at the name prompt, which repeats it
# in waits. (Time at the menu is none: the game's clock moves only in its waits, in every recording.)
printf 'seed 5\n7100 tap 4\n+300 tap 1\n+1000 press space\n16000 release space\n17000 press a\n' >"$work/long.script"
printf '+9000000 release a\n+1000 type \\n\n+6000 tap 5\n' >>"$work/long.script"
record "$work/long.replay" "$work/long.script" --max-time 10000000
printf 'seed 9\n7000 tap 5\n' >"$work/quit.script"
record "$work/quit.replay" "$work/quit.script"
check_refusal() {  # check_refusal FILE REASON-START
    post "$1"
    if [ "$http_status" = 413 ]; then
        reason=$(jq -r .refused <<<"$answer")
    else
        [ "$http_status" = 202 ] || fail "$1 was answered $http_status: $answer"
        verdict "$(jq -r .id <<<"$answer")"
        [ "$(jq -r .state <<<"$answer")" = refused ] || fail "$1 was not refused: $answer"
        reason=$(jq -r .reason <<<"$answer")
    fi
    [[ "$reason" == "$2"* ]] || fail "$1 was refused with '$reason', not '$2...'"
}
check_refusal "$work/v.replay" "a recording of game version 0.9; this board plays"
check_refusal "$work/cut.replay" 'cut off before "# end of recording"'
check_refusal "$work/garbage.replay" "not a recording"
check_refusal "$work/big.replay" "over the limit of 1048576 bytes"
check_refusal "$work/slow.replay" "game 1 was played at delay 1000; only delays the menu can set (0..15) are taken"
check_refusal "$work/long.replay" "over the game-time limit of 120 minutes"
check_refusal "$work/quit.replay" "no game of it made an entry in the high-score table"
printf '# ketralon recording\n# game 1.0, port 1.0.0\nseed 5\n100:0 byte 0x1\n# end of recording\n' >"$work/bad.replay"
check_refusal "$work/bad.replay" "not a recording the game plays: line 4: byte needs 0xNN"

# ---- the rest of the API --------------------------------------------------------------------------------------
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/runs/0123456789abcdef")" = 404 ] || fail "an unknown run is not 404"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/runs/..%2f..%2fetc")" = 404 ] || fail "a bad run id is not 404"
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/board?limit=0")" = 400 ] || fail "limit=0 was taken"
[ "$(curl -s "$url/api/board?profile=386" | jq '.entries | length')" = 0 ] || fail "the profile filter took a 486 entry"
[ "$(curl -s "$url/api/board?delay=4&profile=486" | jq '.entries | length')" = 1 ] || fail "the filters lost entries"
[ "$(curl -s "$url/api/board?profile=native" | jq -c '[.entries[].name]')" = '["lost"]' ] || fail "profile native"

# ---- nothing left ---------------------------------------------------------------------------------------------
[ -z "$(ls -A "$work/verify")" ] || fail "verification folders were left: $(ls "$work/verify")"
[ -z "$(ls -A "$TMPDIR")" ] || fail "temporary files were left: $(ls "$TMPDIR")"

# ---- the rate per address -------------------------------------------------------------------------------------
stop_board "$board_pid"
start_board rate --database "$work/board.sqlite" --work-dir "$work/verify" --rate-burst 3 --rate-interval-ms 60000
for n in 1 2 3; do
    post "$work/quit.replay"
    [ "$http_status" = 202 ] || fail "submission $n of 3 was answered $http_status"
done
post "$work/quit.replay"
[ "$http_status" = 429 ] || fail "a fourth submission at once was answered $http_status, not 429"
retry=$(curl -s -D - -o /dev/null -H 'Content-Type: text/plain' --data-binary @"$work/quit.replay" "$url/api/runs" |
    tr -d '\r' | sed -n 's/^Retry-After: //Ip')
[ -n "$retry" ] && [ "$retry" -gt 0 ] || fail "a 429 without Retry-After"
curl -s -o /dev/null -w '%{http_code}' --interface 127.0.0.2 -H 'Content-Type: text/plain' \
    --data-binary @"$work/quit.replay" "$url/api/runs" | grep -q 202 || fail "another address was held back too"
# X-Forwarded-For is not believed without --trust-proxy.
[ "$(curl -s -o /dev/null -w '%{http_code}' -H 'X-Forwarded-For: 203.0.113.7' -H 'Content-Type: text/plain' \
    --data-binary @"$work/quit.replay" "$url/api/runs")" = 429 ] || fail "X-Forwarded-For was believed"
stop_board "$board_pid"

# ---- removed, with the reason kept ----------------------------------------------------------------------------
"$board" remove "$id" --reason "written by a program" --database "$work/board.sqlite" >/dev/null ||
    fail "remove failed"
start_board after --database "$work/board.sqlite" --work-dir "$work/verify"
runs_on_board=$(curl -s "$url/api/board" | jq -r '.entries[].run' | sort | tr '\n' ' ')
[ "$runs_on_board" = "$(printf '%s\n' "$idlost" "$idone" "$idtwo" "$idc" "$idc" | sort | tr '\n' ' ')" ] ||
    fail "a removed entry is still on the board, or another is gone: $runs_on_board"
[ "$(curl -s "$url/api/runs/$id" | jq -r .removed)" = "written by a program" ] || fail "the reason was not kept"
# The README's online backup, taken while the board runs, is a store another board serves as it was.
sqlite3 "$work/board.sqlite" ".backup '$work/copy.sqlite'" || fail "the online backup failed"
stop_board "$board_pid"
start_board copy --database "$work/copy.sqlite" --work-dir "$work/verify"
[ "$(curl -s "$url/api/board" | jq -r '.entries[].run' | sort | tr '\n' ' ')" = "$runs_on_board" ] ||
    fail "the backup does not hold the board"
stop_board "$board_pid"
[ -z "$(ls -A "$work/verify")" ] || fail "verification folders were left: $(ls "$work/verify")"
# ---- a store of the tables before games were counted --------------------------------------------------------
# Its one run is the session sent after its first game: replayed once more before any new run, its game is
# counted, so that the whole session then adds only its second game.
IFS=, read -r _ score1 _ <<<"${game1#[}"
sqlite3 "$work/before.sqlite" <<SQL || fail "the store of the tables before could not be made"
CREATE TABLE runs (id TEXT PRIMARY KEY, hash TEXT NOT NULL, recording TEXT NOT NULL, profile TEXT NOT NULL,
  submitted INTEGER NOT NULL, state TEXT NOT NULL CHECK (state IN ('waiting', 'verified', 'refused')),
  reason TEXT NOT NULL DEFAULT '', lease_owner TEXT NOT NULL DEFAULT '', lease_until INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0, finished INTEGER NOT NULL DEFAULT 0, removed TEXT NOT NULL DEFAULT '');
CREATE INDEX runs_waiting ON runs (state, submitted);
CREATE TABLE taken (hash TEXT PRIMARY KEY, run_id TEXT NOT NULL);
CREATE TABLE entries (run_id TEXT NOT NULL REFERENCES runs (id), game INTEGER NOT NULL, name TEXT NOT NULL,
  score INTEGER NOT NULL, delay INTEGER NOT NULL, PRIMARY KEY (run_id, game));
CREATE INDEX entries_score ON entries (score DESC);
INSERT INTO runs (id, hash, recording, profile, submitted, state, finished)
  VALUES ('00000000000000aa', 'h0', CAST(readfile('$work/one.replay') AS TEXT), 'pentium', 50, 'verified', 60);
INSERT INTO taken VALUES ('h0', '00000000000000aa');
INSERT INTO entries VALUES ('00000000000000aa', 1, '616e6e', $score1, 4);
SQL
start_board before --database "$work/before.sqlite" --work-dir "$work/verify"
post "$work/two.replay"
verdict "$(jq -r .id <<<"$answer")"
[ "$(entries_of)" = "$game2" ] || fail "the store of the tables before: the whole session added $(entries_of)"
[ "$(curl -s "$url/api/board" | jq -c '[.entries[] | [.name, .run]] | sort | .[0]')" = \
    '["ann","00000000000000aa"]' ] || fail "the store of the tables before lost its entry"
stop_board "$board_pid"

# ---- a full queue, a header flood, a dripping client ---------------------------------------------------------
# A verifier that takes 3 s, so that the first run keeps the queue full. The replay's user must reach it
# and its .target: a folder of its own that others may enter (the work folder only passed through).
mkdir -m 755 "$work/slowbin" && chmod 711 "$work"
cp "$standin" "$work/slowbin/slow-headless"
echo "$headless" >"$work/slowbin/slow-headless.target"
start_board abuse --database "$work/abuse.sqlite" --work-dir "$work/verify" --verifier "$work/slowbin/slow-headless" \
    --verifiers 1 --queue-limit 1 --request-seconds 2
post "$work/a.replay"
[ "$http_status" = 202 ] || fail "the first run was answered $http_status"
first_run=$(jq -r .id <<<"$answer")
headers=$(curl -s -D - -o /dev/null -H 'Content-Type: text/plain' --data-binary @"$work/b.replay" "$url/api/runs" |
    tr -d '\r')
grep -q '^HTTP/1.1 503' <<<"$headers" || fail "a submission past the queue's limit was not 503: $headers"
grep -qi '^Retry-After: [0-9]' <<<"$headers" || fail "a 503 without Retry-After"
python3 - "${url#http://}" <<'PY' || fail "the board did not cut off a header flood or a dripping client"
import socket, sys, time
host, port = sys.argv[1].split(":")
def answer(send, limit):
    s = socket.create_connection((host, int(port)))
    s.settimeout(limit)
    started = time.time()
    try:
        send(s)
        reply = s.recv(64)
    except OSError:
        reply = b""
    took = time.time() - started
    s.close()
    return reply, took
def flood(s):
    s.sendall(b"GET /api/board HTTP/1.1\r\n")
    for i in range(40000):
        s.sendall(b"X-%d: %s\r\n" % (i, b"b" * 100))
def drip(s):
    s.sendall(b"GET /api/board HTTP/1.1\r\n")
    for i in range(60):
        s.sendall(b"X-%d: a\r\n" % i)
        time.sleep(0.1)
reply, took = answer(flood, 10)
assert reply == b"" or reply.startswith(b"HTTP/1.1 400"), reply
reply, took = answer(drip, 10)
# The drip takes 6 s to send; the board's limit for a request is 2 s.
assert (reply == b"" or reply.startswith(b"HTTP/1.1 400")) and took < 5, (reply, took)
PY
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/api/board")" = 200 ] || fail "the board stopped answering"
# The queue was full because the slow verifier was replaying, not because it failed at once.
verdict "$first_run"
[ "$(jq -r .state <<<"$answer")" = verified ] || fail "the slow verifier did not replay the first run: $answer"
stop_board "$board_pid"
[ -z "$(ls -A "$work/verify")" ] || fail "verification folders were left: $(ls "$work/verify")"
# ---- the page's site, on the same origin ---------------------------------------------------------------------
if [ -n "$site" ] && [ -f "$site/index.html" ]; then
    start_board site --database "$work/board.sqlite" --work-dir "$work/verify" --site "$site"
    total=0
    for f in index.html ketralon.js ketralon.wasm ketralon.data page.js style.css favicon.svg; do
        curl -s -D "$work/h" -o "$work/body" -H 'Accept-Encoding: gzip' "$url/$f"
        tr -d '\r' <"$work/h" >"$work/headers"
        grep -q '^HTTP/1.1 200' "$work/headers" || fail "$f was not served: $(head -1 "$work/headers")"
        grep -qi '^Cache-Control: no-cache$' "$work/headers" || fail "$f has no revalidating Cache-Control"
        grep -qi '^ETag: "' "$work/headers" || fail "$f has no ETag"
        gzip -dc "$work/body" | cmp -s - "$site/$f" || fail "$f is not its file gzipped"
        total=$((total + $(stat -c %s "$work/body")))
    done
    curl -s -D - -o /dev/null "$url/ketralon.wasm" | tr -d '\r' | grep -qi '^Content-Type: application/wasm$' ||
        fail "the wasm is not application/wasm"
    tag=$(tr -d '\r' <"$work/headers" | sed -n 's/^ETag: //Ip')
    [ "$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $tag" -H 'Accept-Encoding: gzip' "$url/favicon.svg")" = 304 ] ||
        fail "an unchanged file is not 304"
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/board")" = 200 ] || fail "the board's page is not served beside the site"
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$url/../../etc/passwd")" = 404 ] || fail "a path outside the site was served"
    stop_board "$board_pid"
    echo "board e2e test: the site is $total bytes on the wire, gzipped"
fi
echo "board e2e test: passed (score $score; the session's games $both; changed, $expected)"
