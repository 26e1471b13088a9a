#!/usr/bin/env bash
# kx30ctl admin and serial, the latter against kx30-devsim.
# Usage: ctl_serial_test.sh KX30CTL KX30-DEVSIM
set -u
ctl=$1 sim=$2
dir=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
    rm -rf "$dir"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; cat "$dir/err.txt" 2>/dev/null; fails=$((fails + 1)); }

# start_sim ARGS...: a simulator recording the chunks into $dir/chunks.txt; sets $dev
start_sim() {
    rm -f "$dir/chunks.txt"
    # Each simulator has a file of its own: a reused one may still show the last one's terminal
    # until the new process has truncated it.
    local out="$dir/sim-${#pids[@]}.out"
    "$sim" --generate 1 --samples 4 --chunk-record "$dir/chunks.txt" "$@" >"$out" 2>/dev/null &
    pids+=($!)
    dev=
    for _ in $(seq 100); do
        dev=$(head -n 1 "$out" 2>/dev/null)
        [ -n "$dev" ] && [ -e "$dev" ] && break
        sleep 0.1
    done
}

# admin set writes the name and a hash, never the password; the other settings stay.
ini="$dir/System.ini"
printf '[SYSTEM]\nLANGUAGE=Chinese\n' >"$ini"
echo 'S3cret-pass' | "$ctl" admin set servic --password-stdin --ini "$ini" 2>"$dir/err.txt"
[ $? = 0 ] || fail "admin set: non-zero status"
grep -q 'S3cret-pass' "$ini" && fail "admin set: the password is in System.ini"
grep -q '^ADMINNAME=servic$' "$ini" || fail "admin set: no ADMINNAME"
grep -q '^ADMINPASSWORD=\$argon2id\$' "$ini" || fail "admin set: no Argon2id hash"
grep -q '^LANGUAGE=Chinese$' "$ini" || fail "admin set: LANGUAGE lost"
grep -q 'S3cret-pass' "$dir/err.txt" && fail "admin set: the password was printed"
# Without a terminal and without --password-stdin nothing is asked and nothing written.
cp "$ini" "$dir/before.ini"
"$ctl" admin set other --ini "$ini" </dev/null 2>"$dir/err.txt"
[ $? = 1 ] || fail "admin set without a terminal: status not 1"
cmp -s "$ini" "$dir/before.ini" || fail "admin set without a terminal: System.ini changed"
# In the current folder by default, as the program reads it.
(cd "$dir" && printf 'pw\n' | "$ctl" admin set local --password-stdin 2>/dev/null)
grep -q '^ADMINNAME=local$' "$ini" || fail "admin set: not in ./System.ini"
"$ctl" admin clear --ini "$ini" 2>"$dir/err.txt"
[ $? = 0 ] || fail "admin clear: non-zero status"
grep -q 'ADMIN' "$ini" && fail "admin clear: a key is left"
grep -q '^LANGUAGE=Chinese$' "$ini" || fail "admin clear: LANGUAGE lost"
"$ctl" admin frobnicate 2>"$dir/err.txt"
[ $? = 2 ] || fail "admin: bad subcommand status not 2"

# serial: the checks come first, and nothing is sent when they fail.
start_sim
for bad in ABCDEFGH9 ABCDEFGHIJKLMNOPQRS ABCDE-FGHIJ ''; do
    "$ctl" serial --set "$bad" --device "$dev" 2>"$dir/err.txt"
    [ $? = 2 ] || fail "serial '$bad': status not 2"
done
sleep 0.2
[ -e "$dir/chunks.txt" ] && fail "serial: a refused serial reached the device"

"$ctl" serial --set A1b2C3d4E5f6G7h8I9 --device "$dev" 2>"$dir/err.txt"
[ $? = 0 ] || fail "serial: non-zero status"
[ "$(cut -d' ' -f3 "$dir/chunks.txt" | tr -d '\n')" = "413162324333643445356636473768384939" ] ||
    fail "serial: chunks $(cat "$dir/chunks.txt")"
"$ctl" download --folder "$dir/cases" --device "$dev" 2>"$dir/err.txt"
[ "$(dd if="$dir/cases/1.dt" bs=1 skip=184 count=18 2>/dev/null)" = A1b2C3d4E5f6G7h8I9 ] ||
    fail "serial: the download did not store the serial"

# A device answering chunk 2 with nothing, also at 19200 bit/s: status 1, chunk 2 sent again at
# 19200 bit/s, chunk 3 not sent.
start_sim --chunk-fault 2 none
"$ctl" serial --set ABCDEFGHIJ --device "$dev" 2>"$dir/err.txt"
[ $? = 1 ] || fail "unanswered chunk: status not 1"
[ "$(cut -d' ' -f1,2 "$dir/chunks.txt" | tr '\n' ,)" = "1 115200,2 115200,2 19200," ] ||
    fail "unanswered chunk: chunks $(cat "$dir/chunks.txt")"
grep -q 'chunk 2' "$dir/err.txt" || fail "unanswered chunk: the chunk is not named"

"$ctl" serial --set ABCDEFGHIJ --device "$dir/no-such-port" 2>"$dir/err.txt"
[ $? = 1 ] || fail "missing port: status not 1"
grep -q 'Please check the connection' "$dir/err.txt" || fail "missing port: no connection message"
"$ctl" serial --set ABCDEFGHIJ --bluetooth 2>"$dir/err.txt"
[ $? = 1 ] || fail "bluetooth: status not 1 on a build without it"
"$ctl" serial --set ABCDEFGHIJ --device "$dev" --port 2 2>"$dir/err.txt"
[ $? = 2 ] || fail "two links: status not 2"

[ $fails = 0 ] && echo "ctl admin and serial: all passed"
exit $((fails > 0))
