#!/usr/bin/env bash
# recorder_files_test.sh -- the window's recordings among the game's own files: pipes, links and --record paths.
#
#   recorder_files_test.sh GAME DATA_DIR
#
# Under Xvfb, each run in a folder of the test's own with the data files and a HOME of its own:
# - --record naming a data or save file (by its name, through a symbolic link, as a hard link, in the save
#   folder of an installed-style run) is refused at once with one line and exit code 64, the file untouched;
# - a named pipe as highscor.dat: the window opens at once and the recording notes the file as not readable;
#   as ketralon.dat the game starts on the default and its quit ends with the run-time error for a file
#   that is no regular file (150);
# - last-session.replay a link to highscor.dat: the table is left as it was; a named pipe: it is left alone;
# - --replay of a recording whose starting file could not be kept is refused with one line, exit code 64;
# - as root, --record /proc/version (opens, takes no line): one line, the game goes on, exit code 1; and a
#   stale watch folder of ours under $TMPDIR is gone at the start.
set -euo pipefail

game=$(realpath "$1") data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/x_session.sh
. "$here/lib/x_session.sh"
# shellcheck source=lib/score_file.sh
. "$here/lib/score_file.sh"

begin_session "recorder files test"
window_search=(--name '^ketralon( |$)')
own_home
need_tools Xvfb xdotool perl
start_x

fresh() {  # fresh NAME: $work/NAME with the data files and a high-score table
    mkdir -p "$work/$1"
    cp "$data"/*.dat "$work/$1/"
    low_table >"$work/$1/highscor.dat"
}

# ---- --record naming one of the game's files ----------------------------------------------------------------
fresh here
mkdir -p "$work/elsewhere" "$XDG_DATA_HOME/ketralon"
ln -s highscor.dat "$work/here/table-link"
ln "$work/here/font16.dat" "$work/here/font-copy"
low_table >"$XDG_DATA_HOME/ketralon/highscor.dat"
printf '\3\0' >"$XDG_DATA_HOME/ketralon/ketralon.dat"
cp -a "$work/here" "$work/here-before"
cp -a "$XDG_DATA_HOME/ketralon" "$work/saves-before"
# FOLDER|ARGS: run in FOLDER (here: the data with the saves beside them; elsewhere: data and saves apart)
while IFS='|' read -r folder args; do
    read -ra argv <<<"$args"
    code=0
    (cd "$work/$folder" && timeout 10 "$game" "${argv[@]}" >"$work/record.out" 2>"$work/record.err") || code=$?
    [ "$code" = 64 ] || fail "$args: exit code $code, not 64 ($(head -c 300 "$work/record.err"))"
    if [ "$(wc -l <"$work/record.err")" != 1 ] || ! grep -q '^ketralon: ' "$work/record.err"; then
        fail "$args: not one line starting 'ketralon: ': $(head -c 300 "$work/record.err")"
    fi
    [ ! -s "$work/record.out" ] || fail "$args: wrote to stdout"
    diff -r "$work/here" "$work/here-before" >/dev/null || fail "$args: the game's folder was changed"
    diff -r "$XDG_DATA_HOME/ketralon" "$work/saves-before" >/dev/null || fail "$args: the save folder was changed"
done <<EOF
here|--record highscor.dat
here|--record ./pic.dat
here|--record ketralon.dat
here|--record table-link
here|--record font-copy
here|--record $work/here/sprites.dat
elsewhere|--data-dir $work/here --record $XDG_DATA_HOME/ketralon/highscor.dat
elsewhere|--data-dir $work/here --record $XDG_DATA_HOME/ketralon/ketralon.dat
elsewhere|--data-dir $work/here --record ../here/pic.dat
EOF

# ---- a named pipe in a save file's place -----------------------------------------------------------------
# highscor.dat: the game opens it only for the table, so the window comes and waits in the menu.
fresh pipe
rm "$work/pipe/highscor.dat"
mkfifo "$work/pipe/highscor.dat"
launch_game "$work/pipe" timeout 60 "$game" --record rec
kill -TERM "$game_pid"
wait_end 10 "SIGTERM"
grep -qx '# start highscor.dat not-readable' "$work/pipe/rec" ||
    fail "the recording does not note highscor.dat as not readable: $(grep '^# start' "$work/pipe/rec" || true)"
# ketralon.dat: a pipe there is a settings file that cannot be opened, so the game starts on the default;
# the quit's save then ends with the run-time error for a file that is no regular file (150), the pipe kept.
fresh settings-pipe
mkfifo "$work/settings-pipe/ketralon.dat"
launch_game "$work/settings-pipe" timeout 60 "$game" --record rec
xdotool windowfocus --sync "$window"
# Key 5 until the menu takes it (the intro lets it go by).
for _ in $(seq 40); do
    kill -0 "$game_pid" 2>/dev/null || break
    xdotool key 5
    sleep 0.5
done
wait_end 10 "key 5 with a pipe as ketralon.dat"
[ "$code" = 150 ] || fail "a pipe as ketralon.dat ended with exit code $code, not 150"
grep -qx 'Run-time error 150: not a regular file (ketralon.dat)' "$run/err.txt" || fail "no run-time error 150 line"
[ ! -s "$run/out.txt" ] || fail "a pipe as ketralon.dat: the farewell came before the save's report"
[ -p "$run/ketralon.dat" ] || fail "the pipe as ketralon.dat was replaced"
grep -qx '# start ketralon.dat not-readable' "$run/rec" ||
    fail "the recording does not note ketralon.dat as not readable: $(grep '^# start' "$run/rec" || true)"
run=""

# ---- last-session.replay a link to the table ---------------------------------------------------------------
fresh last-link
ln -s highscor.dat "$work/last-link/last-session.replay"
cp "$work/last-link/highscor.dat" "$work/table-before"
launch_game "$work/last-link" timeout 60 "$game"
kill -TERM "$game_pid"
wait_end 10 "SIGTERM"
cmp -s "$work/last-link/highscor.dat" "$work/table-before" || fail "last-session.replay wrote over highscor.dat"

# A named pipe as last-session.replay: nobody reads it, and the game does not wait for a reader.
fresh last-pipe
mkfifo "$work/last-pipe/last-session.replay"
launch_game "$work/last-pipe" timeout 60 "$game" --record rec
kill -TERM "$game_pid"
wait_end 10 "SIGTERM"
[ -p "$work/last-pipe/last-session.replay" ] || fail "last-session.replay is no longer the pipe it was"
grep -qx '# end of recording' "$work/last-pipe/rec" || fail "--record's recording did not end"

# ---- watching a recording whose starting file could not be kept ---------------------------------------------
for value in not-readable too-large; do
    printf '# ketralon recording\n# start highscor.dat %s\n# start ketralon.dat 0300\nseed 1\n10:0 quit\n' \
        "$value" >"$work/kept.replay"
    code=0
    (cd "$work" && timeout 10 "$game" --replay kept.replay >"$work/kept.out" 2>"$work/kept.err") || code=$?
    [ "$code" = 64 ] || fail "--replay of highscor.dat $value: exit code $code, not 64"
    if [ "$(wc -l <"$work/kept.err")" != 1 ] ||
        ! grep -q '^ketralon: kept.replay line 2: .*cannot be replayed exactly' "$work/kept.err"; then
        fail "--replay of highscor.dat $value said: $(head -c 300 "$work/kept.err")"
    fi
done
# ---- a recording that takes no line; a watch folder a kill left -----------------------------------------------
# /proc/version opens for writing as root but takes nothing: one line naming it and why, the game goes on to
# its quit, and the exit status says the run failed. A stale watch folder of ours (unlocked) goes at the start.
if [ "$(id -u)" = 0 ]; then
    fresh no-line
    mkdir -p "$work/tmp/ketralon-watch.Stale1" "$work/tmp/ketralon-watch.NoLock"
    : >"$work/tmp/ketralon-watch.Stale1/.lock"
    printf '\3\0' >"$work/tmp/ketralon-watch.Stale1/ketralon.dat"
    TMPDIR=$work/tmp launch_game "$work/no-line" timeout 60 "$game" --record /proc/version
    kill -TERM "$game_pid"
    wait_end 10 "SIGTERM"
    [ "$code" = 1 ] || fail "--record /proc/version ended with exit code $code, not 1"
    if [ "$(wc -l <"$run/err.txt")" != 1 ] ||
        ! grep -q '^ketralon: cannot write the recording /proc/version: .' "$run/err.txt"; then
        fail "--record /proc/version said: $(head -c 300 "$run/err.txt")"
    fi
    grep -q '^Thanks for playing' "$run/out.txt" || fail "--record /proc/version: the game did not go on to its quit"
    [ ! -e "$work/tmp/ketralon-watch.Stale1" ] || fail "the stale watch folder is still there"
    [ -d "$work/tmp/ketralon-watch.NoLock" ] || fail "a folder without a lock file was removed"
    run=""
fi
echo "recorder files test: ok"
