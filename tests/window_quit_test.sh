#!/usr/bin/env bash
# window_quit_test.sh -- the window game's ends that do not come from its menu: signals, a closed window and
# a display that goes away, in the menu and at the name prompt.
#
#   window_quit_test.sh GAME HEADLESS DATA_DIR CC
#
# Each case starts its own Xvfb (a display it picks itself) and the game in a fresh folder. The pictures the
# window must come to show (the menu, the name prompt, the prompt with "ab" typed) are made by
# ketralon-headless from the same keys. Every wait has a limit, and reaching it fails the test.
#   - SIGHUP in the menu after key 4, paused or not: the quit of SIGTERM (exit 0, the farewell, delay
#     ratio 4 saved).
#   - The X server ended in the menu after key 4, paused or not: one line of our own, exit 1, no farewell,
#     4 saved.
#   - At the name prompt with "ab" typed, the window closed, SIGTERM, SIGINT, or the X server ended: the
#     entry is saved as "ab" first.
set -euo pipefail

game=$(realpath "$1") headless=$(realpath "$2") data=$(realpath "$3") cc=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"
# shellcheck source=lib/score_file.sh
. "$here/lib/score_file.sh"

begin_session "window quit test"
own_home
need_tools Xvfb xdotool xwininfo perl "$import" "$convert" "$cc"
build_close_helper "$cc"

# The table the entry "ab" leaves after a game on the low table (the name prompt comes after any game).
after_ab="n1 n2 n3 n4 n5 n6 n7 n8 n9 ab -1 -1 -1 -1 -1 -1 -1 -1 -1 0 "

# ---- the pictures, from the headless machine --------------------------------------------------------
mkdir -p "$work/headless"
cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/headless/"
low_table >"$work/headless/highscor.dat"
printf '20000 snap menu\n+100 tap 1\n+2000 tap esc\n+5000 snap prompt\n+100 type ab\n+1000 snap prompt-ab\n' \
    >"$work/headless/script"
(cd "$work/headless" && timeout 60 "$headless" --script script --dump "$work/headless" >/dev/null 2>&1) || true
frames_from "$work/headless" menu prompt prompt-ab

start_game() {  # start_game NAME: Xvfb, a fresh folder with the data files and the low table, the game
    start_x
    mkdir -p "$work/$1"
    cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$work/$1/"
    low_table >"$work/$1/highscor.dat"
    # no timeout in between: the signals go to the game itself
    launch_game "$work/$1" "$game"
    wait_for menu 40 || fail "the window never showed the menu"
    xdotool windowfocus --sync "$window"
}
press() {  # held long enough for a frame to see it
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
    sleep 0.2
}
type_key() {  # a short tap, as typing is: held longer, the name reader takes it again
    xdotool keydown "$1"
    sleep 0.05
    xdotool keyup "$1"
    sleep 0.2
}
to_prompt_with_ab() {
    press 1
    sleep 1.5
    press Escape
    wait_for prompt 20 || fail "the window never showed the name prompt"
    type_key a
    type_key b
    wait_for prompt-ab 10 || fail "the window never showed 'ab' typed"
}
raise_delay_ratio() {  # key 4 once: the menu shows the new value only after the key is let go
    press 4
    sleep 1
}
expect_lost_display_line() {
    [ ! -s "$run/out.txt" ] || fail "$1: stdout is not empty (a farewell after the display went away?)"
    [ "$(cat "$run/err.txt")" = "ketralon: the connection to the display was lost; settings saved" ] ||
        fail "$1: stderr is '$(cat "$run/err.txt")'"
}

# ---- in the menu after key 4 -----------------------------------------------------------------------------
for how in hangup hangup-paused lost lost-paused; do
    start_game "menu-$how"
    raise_delay_ratio
    # The machine's pause holds the game in its waits; these ends go through it at once.
    if [[ $how == *-paused ]]; then
        press Pause
        for _ in $(seq 20); do [[ "$(xdotool getwindowname "$window")" == *paused* ]] && break; sleep 0.1; done
        [[ "$(xdotool getwindowname "$window")" == *paused* ]] || fail "the Pause key did not pause the game"
    fi
    case $how in
        hangup*) kill -HUP "$game_pid" ;;
        lost*) end_x ;;
    esac
    wait_end 15 "$how in the menu"
    case $how in
        hangup*)
            [ "$code" = 0 ] || fail "$how in the menu: exit $code, not 0"
            expect_farewell "$how in the menu"
            ;;
        lost*)
            [ "$code" = 1 ] || fail "$how in the menu: exit $code, not 1"
            expect_lost_display_line "$how in the menu"
            ;;
    esac
    expect_settings "$how in the menu" 4
    stop_all
    echo "ok: $how in the menu after key 4: the settings saved, the end it must have"
done

# ---- at the name prompt with "ab" typed ------------------------------------------------------------------
for how in ${ONLY_PROMPT:-close TERM INT lost}; do
    start_game "prompt-$how"
    to_prompt_with_ab
    case $how in
        close) "$work/x_close_window" "$window" || fail "cannot ask the window to close" ;;
        lost) end_x ;;
        *) kill "-$how" "$game_pid" ;;
    esac
    wait_end 15 "$how at the prompt"
    table=$(records "$run/highscor.dat" | tr '\n' ' ')
    [ "$table" = "$after_ab" ] || fail "$how at the prompt: the table is '$table', not '$after_ab'"
    if [ "$how" = lost ]; then
        [ "$code" = 1 ] || fail "display lost at the prompt: exit $code, not 1"
        expect_lost_display_line "display lost at the prompt"
    else
        [ "$code" = 0 ] || fail "$how at the prompt: exit $code, not 0"
        expect_farewell "$how at the prompt"
    fi
    expect_settings "$how at the prompt" 3
    stop_all
    echo "ok: $how at the name prompt saves the entry 'ab' first"
done
echo "window quit test: passed"
