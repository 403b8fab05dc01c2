#!/usr/bin/env bash
# hostile_files_test.sh -- ketralon-headless among files as an unlucky user or an attacker leaves them.
#
#   hostile_files_test.sh HEADLESS DATA_DIR
#
# Named pipes, devices and folders in the place of the game's files; two copies of the game saving one
# table; a folder the game may not write and a sticky shared one, as the user nobody; score files that are
# links; saves killed before their rename; the folder flushed after it; scripts that are devices, pipes or
# folders; traces and snaps that cannot be written. Every run has a time limit and a run
# that reaches it fails the test. Runs as root (as CI does) or as anyone who may become nobody; it never
# skips. The devices are nodes of the test's own in its folder, so that a build that follows a link to one
# or renames over it harms nothing else; where none can be made (no CAP_MKNOD, a nodev mount) those cases
# run as nobody against the system's nodes, which nobody cannot replace.
set -euo pipefail

headless=$(realpath "$1") data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib/score_file.sh
. "$here/lib/score_file.sh"
# shellcheck source=lib/device_nodes.sh
. "$here/lib/device_nodes.sh"
work=$(mktemp -d /tmp/ketralon-hostile.XXXXXX)
chmod 0755 "$work"
background=()
cleanup() {
    for pid in "${background[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    if [ -n "${KEEP:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

for tool in strace setpriv flock perl timeout mknod; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)

# device_in DIR KIND: sets device to the KIND device the game is to be given in DIR and device_runner to
# what the game (and a link to the device) is made under then: a node of the test's own as the test's user,
# or else the system's node as nobody with DIR given to nobody.
device_runner=()
if device_node "$work/probe" zero; then
    rm "$work/probe"
    device_in() {
        device=$1/$2
        device_node "$device" "$2" || { echo "device_node: $device_node_why" >&2; exit 1; }
    }
else
    echo "note: $device_node_why; the device cases run as nobody against the system's nodes" >&2
    device_runner=("${as_nobody[@]}")
    device_in() {
        device=/dev/$2
        chown -R nobody "$1"
    }
fi
# device_kept WHAT: fails unless device (the one device_in named last) is still that character device.
device_kept() {
    local want
    case $device in
        */null) want=3 ;; */zero) want=5 ;; */full) want=7 ;; */urandom) want=9 ;;
    esac
    [ "$(stat -c '%F %t %T' "$device")" = "character special file 1 $want" ] ||
        fail "$1: the device $device was replaced: $(stat -c '%F %t %T' "$device")"
}

# The intro is over by 8000 ms; Esc ends a game at once; the name prompt stands by 4000 ms later.
menu_quit=$'8000 tap 5\n'
table_then_quit=$'8000 tap 2\n+2000 tap esc\n+2000 tap 5\n'
game_as() { printf '8000 tap 1\n+2000 tap esc\n+4000 type %s\\n\n+3000 tap 5\n' "$1"; }

# A folder with the data files and a script, readable by nobody.
fresh() {
    local d="$work/$1"
    rm -rf "$d"
    mkdir -p "$d"
    cp "$data"/pic.dat "$data"/font16.dat "$data"/sprites.dat "$d/"
    chmod 0755 "$d"
    chmod 0644 "$d"/*.dat
    echo "$d"
}

# Runs the game in folder $1 with script text $2 and a time limit of $3 s; the rest of the arguments go in
# front of the game (strace, setpriv); game_args go after it. Sets rc, out, err.
game_args=()
run_in() {
    local d=$1 script=$2 limit=$3
    shift 3
    printf '%s' "$script" >"$d/script.txt"
    chmod 0644 "$d/script.txt"
    local began=$SECONDS
    set +e
    (cd "$d" && timeout -k 2 "$limit" "$@" "$headless" --script script.txt "${game_args[@]}" >"$d/out.txt" \
        2>"$d/err.txt")
    rc=$?
    set -e
    out=$(cat "$d/out.txt") err=$(cat "$d/err.txt")
    if [ "$rc" -eq 124 ] || [ $((SECONDS - began)) -ge "$limit" ]; then
        fail "run in $d reached its time limit of $limit s"
    fi
}

# ---- 1. pipes, devices, folders in the place of a file: the report at once, never a hang --------------
for name in ketralon.dat highscor.dat pic.dat font16.dat sprites.dat; do
    for kind in fifo folder device; do
        d=$(fresh "special-$name-$kind")
        rm -f "$d/$name"
        runner=()
        case $kind in
            fifo) mkfifo "$d/$name" ;;
            folder) mkdir "$d/$name" ;;
            device)
                device_in "$d" zero
                runner=("${device_runner[@]}")
                "${runner[@]}" ln -s "$device" "$d/$name"
                ;;
        esac
        script=$menu_quit
        [ "$name" = highscor.dat ] && script=$table_then_quit
        run_in "$d" "$script" 10 "${runner[@]}"
        want_rc=150 want="Run-time error 150: not a regular file ($name)"
        if [ "$kind" = folder ]; then want_rc=21 want="Run-time error 21: is a directory ($name)"; fi
        # A folder, a pipe or a device in the settings file's place is a file that cannot be opened: the
        # default, and the quit's save then fails on it.
        if [ "$kind" = folder ] && [ "$name" = ketralon.dat ]; then want_rc=21; fi
        if [ "$rc" -eq "$want_rc" ] && [ "$err" = "$want" ] && [ -z "$out" ]; then
            pass "$kind in place of $name: exit $rc, '$err'"
        else
            fail "$kind in place of $name: exit $rc, stderr '$err', stdout '$out' (want $want_rc, '$want')"
        fi
        if [ "$kind" = device ]; then device_kept "a link to a device in place of $name"; fi
    done
done

# An open the system interrupts is made again.
d=$(fresh eintr)
run_in "$d" "$menu_quit" 20 strace -o "$d/strace.txt" -f -e trace=openat -P pic.dat -e inject=openat:error=EINTR:when=1
if [ "$rc" -eq 0 ] && grep -q 'EINTR' "$d/strace.txt" && [ -s "$d/ketralon.dat" ]; then
    pass "an interrupted open of pic.dat is made again"
else
    fail "interrupted open: exit $rc, stderr '$err'"
fi

# ---- 2. two copies in one folder: neither loses the other's result -------------------------------------
# race DIR STRACE-ARGS...: copy A plays a game as "alice" under strace with STRACE-ARGS (which hold it up at
# one call); 0.7 s later copy B plays one as "bob". Sets a_rc, b_rc and names (the table's ten names).
race() {
    local d=$1 a_pid
    shift
    low_table >"$d/highscor.dat"
    chmod 0644 "$d/highscor.dat"
    game_as alice >"$d/a.txt"
    (cd "$d" && exec timeout -k 2 20 strace -o "$d/strace-a.txt" -f "$@" "$headless" --script a.txt \
        >"$d/out-a.txt" 2>"$d/err-a.txt") &
    a_pid=$!
    background+=("$a_pid")
    sleep 0.7
    run_in "$d" "$(game_as bob)" 10
    b_rc=$rc
    set +e
    wait "$a_pid"
    a_rc=$?
    set -e
    names=$(records "$d/highscor.dat" | head -n 10 | tr '\n' ' ')
}

d=$(fresh two-copies)
mkdir "$d/b"
# A loads the table (its second open of it; the first tidies up at the start) and is held 2 s before its
# save opens the table: B plays a whole game and saves "bob" meanwhile. A's save reads the table again and
# places "alice" below "bob", whose equal score is older.
race "$d" -P highscor.dat -e trace=openat -e inject=openat:delay_enter=2000000:when=3
scores=$(records "$d/highscor.dat" | tail -n 10 | tr '\n' ' ')
if [ "$a_rc" -eq 0 ] && [ "$b_rc" -eq 0 ] && [ "$names" = "n2 n3 n4 n5 n6 n7 n8 n9 alice bob " ] &&
    [ "$scores" = "-1 -1 -1 -1 -1 -1 -1 -1 0 0 " ]; then
    pass "two copies: both results kept ($names)"
else
    fail "two copies: exits $a_rc and $b_rc, names '$names', scores '$scores'"
fi

# While one copy saves (held 2 s before its rename), the other's load waits for it and reads the new table.
d=$(fresh lock-wait)
race "$d" -e trace=rename -e inject=rename:delay_enter=2000000:when=1
if [ "$a_rc" -eq 0 ] && [ "$b_rc" -eq 0 ] && [ "$names" = "n2 n3 n4 n5 n6 n7 n8 n9 bob alice " ]; then
    pass "a save held before its rename: the other copy waits and keeps both ($names)"
else
    fail "save held before rename: exits $a_rc and $b_rc, names '$names', stderr of A '$(cat "$d/err-a.txt")'"
fi

# A lock held by someone else for longer than 10 s: the report, not a hang.
d=$(fresh lock-timeout)
low_table >"$d/highscor.dat"
flock -x "$d/highscor.dat" sleep 14 &
background+=("$!")
sleep 0.3
start=$(date +%s)
run_in "$d" "$table_then_quit" 20
took=$(($(date +%s) - start))
if [ "$rc" -eq 11 ] && [ "$err" = "Run-time error 11: resource temporarily unavailable (highscor.dat)" ] &&
    [ "$took" -ge 9 ] && [ "$took" -le 13 ]; then
    pass "a table locked for ever: after ${took} s '$err'"
else
    fail "table locked for ever: exit $rc after $took s, '$err'"
fi

# ---- 4. a folder nobody may write but the files in it may be: rewritten in place ---------------------
d=$(fresh readonly-folder)
low_table >"$d/highscor.dat"
printf '\x07\x00' >"$d/ketralon.dat"
chmod 0666 "$d/highscor.dat" "$d/ketralon.dat"
chmod 0755 "$d"
run_in "$d" $'8000 tap 4\n+300 tap 1\n+2000 tap esc\n+4000 type nob\\n\n+3000 tap 5\n' 10 "${as_nobody[@]}"
names=$(records "$d/highscor.dat" | head -n 10 | tr '\n' ' ')
if [ "$rc" -eq 0 ] && [ "$names" = "n1 n2 n3 n4 n5 n6 n7 n8 n9 nob " ] &&
    [ "$(od -An -tx1 "$d/ketralon.dat" | tr -d ' \n')" = 0800 ] && [ "$(stat -c %U "$d/highscor.dat")" = root ]; then
    pass "folder not writable, files writable: both rewritten in place"
else
    fail "folder not writable: exit $rc, '$err', names '$names', settings $(od -An -tx1 "$d/ketralon.dat")"
fi
# With no table to rewrite, the report names the folder that refused the new file.
rm "$d/highscor.dat"
run_in "$d" "$table_then_quit" 10 "${as_nobody[@]}"
if [ "$rc" -eq 13 ] && [ "$err" = "Run-time error 13: permission denied ($d/)" ]; then
    pass "no table and a folder that refuses it: '$err'"
else
    fail "no table, folder not writable: exit $rc, '$err'"
fi
# A sticky shared folder: the folder is writable but root's table may not be replaced by nobody.
d=$(fresh sticky-folder)
low_table >"$d/highscor.dat"
chmod 0666 "$d/highscor.dat"
chmod 1777 "$d"
run_in "$d" "$(game_as nob)" 10 "${as_nobody[@]}"
names=$(records "$d/highscor.dat" | head -n 10 | tr '\n' ' ')
leftover=$(cd "$d" && ls .highscor.dat.* .ketralon.dat.* 2>/dev/null || true)
if [ "$rc" -eq 0 ] && [ "$names" = "n1 n2 n3 n4 n5 n6 n7 n8 n9 nob " ] && [ -z "$leftover" ] &&
    [ "$(stat -c %U "$d/highscor.dat")" = root ]; then
    pass "sticky shared folder: root's table rewritten in place by nobody"
else
    fail "sticky folder: exit $rc, '$err', names '$names', left over '$leftover'"
fi
# A settings file that may only be read: the default at the start, the quit's save refused, the file kept.
d=$(fresh readonly-settings)
printf '\x0c\x00' >"$d/ketralon.dat"
chown nobody "$d/ketralon.dat"
chmod 0444 "$d/ketralon.dat"
chown nobody "$d"
game_args=(--trace trace.json)
run_in "$d" $'8000 tap 1\n+2000 tap esc\n+4000 tap 5\n' 10 "${as_nobody[@]}"
game_args=()
if [ "$rc" -eq 13 ] && [ "$err" = "Run-time error 13: permission denied (ketralon.dat)" ] &&
    grep -q '"delayRatio":3,' "$d/trace.json" && [ "$(od -An -tx1 "$d/ketralon.dat" | tr -d ' \n')" = 0c00 ]; then
    pass "read-only settings file: the default 3 in the game, the save refused, the file kept"
else
    fail "read-only settings: exit $rc, '$err', trace $(head -c 200 "$d/trace.json" 2>/dev/null)"
fi

# ---- 5. score files that are links: the file they point to is replaced, the links stay ---------------
d=$(fresh links)
mkdir "$d/shared"
low_table >"$d/shared/table"
printf '\x05\x00' >"$d/shared/settings"
ln -s shared/table "$d/highscor.dat"
ln -s "$d/shared/settings" "$d/ketralon.dat"
run_in "$d" $'8000 tap 4\n+300 tap 1\n+2000 tap esc\n+4000 type linked\\n\n+3000 tap 5\n' 10
names=$(records "$d/shared/table" | head -n 10 | tr '\n' ' ')
leftover=$(cd "$d" && ls shared/.table.* .highscor.dat.* .ketralon.dat.* shared/.settings.* 2>/dev/null || true)
if [ "$rc" -eq 0 ] && [ -L "$d/highscor.dat" ] && [ -L "$d/ketralon.dat" ] &&
    [ "$names" = "n1 n2 n3 n4 n5 n6 n7 n8 n9 linked " ] &&
    [ "$(od -An -tx1 "$d/shared/settings" | tr -d ' \n')" = 0600 ] && [ -z "$leftover" ]; then
    pass "linked score and settings files: the targets rewritten, the links kept"
else
    fail "links: exit $rc, '$err', names '$names', left over '$leftover'"
fi

# ---- 9. saves killed before their rename leave nothing behind once the game starts again -------------
d=$(fresh killed-saves)
for i in $(seq 30); do
    run_in "$d" "$(game_as k$i)" 10 strace -o "$d/strace.txt" -f -e trace=rename -e inject=rename:signal=SIGKILL
    [ "$rc" -eq 137 ] || [ "$rc" -eq 9 ] || fail "killed save $i: exit $rc, '$err'"
done
before=$(cd "$d" && { ls .highscor.dat.ketralon-save-* 2>/dev/null || true; } | wc -l)
[ "$before" -ge 1 ] || fail "the killed saves left no temporary file to tidy up"
# Not ours to remove: the player's own files beside the table (one of the shape older builds gave their
# temporary files), one of ours that another user owns, and one a save still running holds locked.
touch "$d/highscor.dat.backup" "$d/highscor.dat.Other1" "$d/.highscor.dat.ketralon-save-Other1" \
    "$d/.highscor.dat.ketralon-save-Held12"
chown nobody "$d/.highscor.dat.ketralon-save-Other1"
flock -x "$d/.highscor.dat.ketralon-save-Held12" sleep 5 &
background+=("$!")
sleep 0.3
run_in "$d" "$menu_quit" 10
left=$(cd "$d" && { ls -A | grep -E '^\.?(highscor|ketralon)\.dat\.' || true; } | LC_ALL=C sort | tr "\n" " ")
if [ "$rc" -eq 0 ] &&
    [ "$left" = ".highscor.dat.ketralon-save-Held12 .highscor.dat.ketralon-save-Other1 highscor.dat.Other1 highscor.dat.backup " ]; then
    pass "30 saves killed before the rename, one more start: none of ours left ($left kept)"
else
    fail "killed saves: exit $rc, left '$left'"
fi

# ---- 12. the folder is flushed after the rename -------------------------------------------------------
d=$(fresh folder-flush)
run_in "$d" "$menu_quit" 20 strace -o "$d/strace.txt" -f -e trace=openat,rename,fsync
rename_line=$(grep -n 'rename(".ketralon.dat.ketralon-save-[A-Za-z0-9]*", "ketralon.dat") = 0' "$d/strace.txt" | cut -d: -f1 | head -n1)
folder_fd=$(awk -v from="${rename_line:-999999}" 'NR > from && /openat\(AT_FDCWD, ".", O_RDONLY\|O_CLOEXEC\|O_DIRECTORY\)/ {
    sub(/.*= /, ""); print; exit }' "$d/strace.txt")
if [ "$rc" -eq 0 ] && [ -n "$rename_line" ] && [ -n "$folder_fd" ] &&
    awk -v from="$rename_line" -v fd="$folder_fd" 'NR > from && $0 ~ "fsync\\(" fd "\\) += 0" { found = 1 } END { exit !found }' "$d/strace.txt"; then
    pass "the folder is flushed after the rename"
else
    fail "folder flush: exit $rc, rename at line '$rename_line', folder fd '$folder_fd'"
fi

# ---- 7. scripts that are devices, pipes or folders -----------------------------------------------------
d=$(fresh scripts)
mkfifo "$d/pipe"
mkdir "$d/folder"
limited() {  # limited WHAT SECONDS COMMAND...: runs in $d; sets rc and err
    local what=$1 limit=$2 began=$SECONDS
    shift 2
    set +e
    err=$(cd "$d" && timeout -k 2 "$limit" "$@" 2>&1 >/dev/null)
    rc=$?
    set -e
    if [ "$rc" -eq 124 ] || [ $((SECONDS - began)) -ge "$limit" ]; then fail "$what reached its time limit"; fi
}
for case in "zero|line 1 is longer than 4194304 bytes" "urandom|" "folder|Is a directory"; do
    path=${case%%|*} runner=()
    if [ "$path" != folder ]; then
        device_in "$d" "$path"
        path=$device runner=("${device_runner[@]}")
    fi
    want="ketralon-headless: cannot read the script $path: ${case#*|}"
    limited "--script $path" 30 "${runner[@]}" "$headless" --script "$path"
    if [ "$rc" -eq 64 ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [[ "$err" == "$want"* ]]; then
        pass "--script $path: exit 64, '$err'"
    else
        fail "--script $path: exit $rc, '$err' (want 64, '$want...')"
    fi
    if [ "$path" != folder ]; then device_kept "--script $path"; fi
done
# A pipe endless in its lines, then one that ends: the first is cut at the size limit, the second is run.
limited "an endless pipe" 30 bash -c "yes '# a comment' | '$headless' --script /dev/stdin"
[ "$rc" -eq 64 ] && [ "$err" = "ketralon-headless: cannot read the script /dev/stdin: it is larger than 64 MiB" ] &&
    pass "an endless pipe as the script: cut at 64 MiB" || fail "endless pipe: exit $rc, '$err'"
(printf '%s' "$menu_quit" >"$d/pipe" &)
limited "a named pipe" 10 "$headless" --script pipe
[ "$rc" -eq 0 ] && pass "a named pipe as the script is read to its end" || fail "named pipe script: exit $rc, '$err'"
limited "a process substitution" 10 bash -c "'$headless' --script <(printf '8000 tap 5\n')"
[ "$rc" -eq 0 ] && pass "--script <(...) is read" || fail "--script <(...): exit $rc, '$err'"

# ---- 8. a trace or a snap that cannot be written in full ------------------------------------------------
d=$(fresh unwritable-records)
printf '%s' $'8000 tap 1\n+2000 tap esc\n+4000 tap 5\n' >"$d/s.txt"
device_in "$d" full
limited "a trace on $device" 10 "${device_runner[@]}" "$headless" --script s.txt --trace "$device"
[ "$rc" -eq 1 ] && [ "$err" = "headless: cannot write the trace file $device: No space left on device" ] &&
    pass "a trace on $device: exit 1, '$err'" || fail "trace on $device: exit $rc, '$err'"
# A trace of a few lines, all of it held in the buffer until the end: the failure shows at the close.
limited "a short trace on $device" 10 "${device_runner[@]}" "$headless" --script s.txt --trace "$device" --max-frames 2
[ "$rc" -eq 1 ] && [ "$(printf '%s\n' "$err" | tail -n1)" = "headless: cannot write the trace file $device: No space left on device" ] &&
    pass "a two-frame trace on $device: exit 1 (not 124), the trace named last" ||
    fail "short trace on $device: exit $rc, '$err'"
device_kept "a trace on $device"
printf '%s' $'8000 snap menu\n+100 tap 5\n' >"$d/snap.txt"
mkdir "$d/snaps"
limited "a snap past the file size limit" 10 bash -c "trap '' XFSZ; ulimit -f 1; exec '$headless' --script snap.txt --dump snaps"
[ "$rc" -eq 1 ] && [ "$err" = "headless: cannot write snap menu into snaps: File too large" ] &&
    pass "a snap that cannot be written: exit 1, '$err'" || fail "snap too large: exit $rc, '$err'"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed" >&2
    exit 1
fi
