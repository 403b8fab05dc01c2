#!/usr/bin/env bash
# board_window_test.sh -- a session played in the window under Xvfb and recorded there is accepted by the
# board, and its entries are the window's own results: each game's final score from the window's trace
# with the name typed at its prompt.
#
#   board_window_test.sh BOARD GAME HEADLESS DATA_DIR
set -euo pipefail
board=$(realpath "$1") game=$(realpath "$2") headless=$(realpath "$3") data=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib/x_session.sh
. "$here/../lib/x_session.sh"
# shellcheck source=../lib/score_file.sh
. "$here/../lib/score_file.sh"

begin_session "board window test"
fail_tail=20
window_search=(--name '^ketralon( |$)')
own_home
need_tools Xvfb xdotool "$import" "$convert" curl jq
board_pid=""
stop_board() { if [ -n "$board_pid" ]; then kill -TERM "$board_pid" 2>/dev/null || true; wait "$board_pid" || true; fi; }
trap 'stop_board; end_session' EXIT

# The name prompt's line as the headless machine draws it, to know in the window when a game ended with one.
mkdir -p "$work/frames"
cp "$data"/*.dat "$work/frames/"
printf '19000 snap menu\n20000 tap 1\n22000 press space\n+0 press up\n+300 release up\n23000 press left\n25000 release left\n'\
'25000 press right\n29000 release right\n35000 snap prompt\n' >"$work/frames/prompt-script"
(cd "$work/frames" && timeout 60 "$headless" --script prompt-script --seed 3 --dump "$work/frames" --max-time 36000 \
    >/dev/null 2>&1) || true
prompt_line=272x16+0+63
frames_from "$work/frames" menu
"$convert" "$work/frames/prompt.png" -crop $prompt_line +repage -depth 8 rgb:"$work/prompt-line.rgb"
shows_prompt() {
    "$import" -window "$window" "$work/shot.png" 2>/dev/null || return 1
    "$convert" "$work/shot.png" -crop 1280x960+0+0 +repage -sample 640x480\! -crop $prompt_line +repage \
        -depth 8 rgb:"$work/shot-line.rgb" || return 1
    cmp -s "$work/shot-line.rgb" "$work/prompt-line.rgb"
}

start_x
mkdir -p "$work/session"
cp "$data"/*.dat "$work/session/"
launch_game "$work/session" timeout 120 "$game" --machine 486 --record rec.replay --trace window.trace
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key space  # the intro is skipped
wait_for menu 40 || fail "the window did not come to show the menu"
prompted=0
for attempt in 1 2 3; do  # a game the freaks end before any kill has no prompt: then another
    xdotool key 1
    sleep 1
    # Fire held in place for 6 s, as the freaks sink into the line of fire; let go as soon as a game the freaks
    # ended shows its prompt, where the held Space would go on typing itself until the name is full.
    xdotool keydown space
    until_s=$((SECONDS + 6))
    while [ "$SECONDS" -lt "$until_s" ] && ! shows_prompt; do sleep 0.2; done
    xdotool keyup space
    shows_prompt || xdotool key Escape
    for _ in $(seq 60); do
        if shows_prompt; then prompted=1; break; fi
        sleep 0.25
    done
    [ "$prompted" = 1 ] && break
    wait_for menu 20 || fail "the window did not come back to the menu"
done
[ "$prompted" = 1 ] || fail "three games without a kill"
xdotool type --delay 150 "kim"
xdotool key Return
sleep 2
xdotool key 5  # quit from the menu
wait_end 20
[ "$code" = 0 ] || fail "the session ended with exit code $code"
rec=$work/session/rec.replay
[ "$(tail -n1 "$rec")" = "# end of recording" ] || fail "the recording is not complete"
# The games of the session as the window played them: the last trace line of each, its score.
games=$(grep -c '"end":"' "$work/session/window.trace" || true)
score=$(grep '"end":"' "$work/session/window.trace" | tail -n1 | jq .score)
[ "$score" -gt 0 ] || fail "the last game made no kill"

board_log=$work/board.log
"$board" --listen 127.0.0.1:0 --exit-after-seconds 60 --database "$work/board.sqlite" --work-dir "$work/verify" \
    --verifier "$headless" --data-dir "$data" >"$board_log" 2>&1 &
board_pid=$!
for _ in $(seq 100); do grep -q 'listening on' "$board_log" && break; sleep 0.05; done
url=$(grep -o 'http://[0-9.:]*' "$board_log" | head -n1)
[ -n "$url" ] || fail "the board did not start: $(cat "$board_log")"
submitted=$("$board" submit "$url" "$rec" 2>&1) || fail "the window's recording was not verified: $submitted"
entries=$(curl -s "$url/api/board" | jq -c '[.entries[] | [.name, .score, .delay, .profile]]')
# The name as the window's game took it into its own table: on a loaded machine a held Space can still be
# repeating when the prompt comes, and the game types what it gets.
mapfile -t table < <(records "$work/session/highscor.dat")
name=
for i in 0 1 2 3 4 5 6 7 8 9; do [ "${table[$((i + 10))]}" = "$score" ] && name=${table[$i]}; done
case "$name" in *kim) ;; *) fail "the window's own table has no entry 'kim' of $score: ${table[*]}" ;; esac
expected=$(jq -cn --arg name "$name" --argjson score "$score" '[[$name, $score, 3, "486"]]')
[ "$entries" = "$expected" ] ||
    fail "the board shows $entries, not the window's game ($expected, of $games games)"
stop_board
board_pid=""
[ -z "$(ls -A "$work/verify")" ] || fail "verification folders were left"
echo "board window test: passed ($games games, kim $score)"
