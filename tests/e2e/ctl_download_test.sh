#!/usr/bin/env bash
# kx30ctl download against kx30-devsim. Usage: ctl_download_test.sh KX30CTL KX30-DEVSIM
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

# start_sim ARGS...: starts the simulator, sets $dev to its terminal
start_sim() {
    # Each simulator has a file of its own: a reused one may still show the last one's terminal
    # until the new process has truncated it.
    local out="$dir/sim-${#pids[@]}.out"
    "$sim" "$@" >"$out" 2>/dev/null &
    pids+=($!)
    dev=
    for _ in $(seq 100); do
        dev=$(head -n 1 "$out" 2>/dev/null)
        [ -n "$dev" ] && [ -e "$dev" ] && break
        sleep 0.1
    done
}

mkdir "$dir/cases"
printf 'old' >"$dir/cases/4.dt"
start_sim --generate 3 --seed 2 --samples 50
"$ctl" download --folder "$dir/cases" --device "$dev" 2>"$dir/err.txt"
[ $? = 0 ] || fail "download: non-zero status"
for n in 5 6 7; do [ -s "$dir/cases/$n.dt" ] || fail "download: no $n.dt"; done
[ -e "$dir/cases/8.dt" ] && fail "download: a fourth case"
[ "$(cat "$dir/cases/4.dt")" = old ] || fail "download: 4.dt changed"
grep -q "3 tests downloaded into $dir/cases, 0 already there" "$dir/err.txt" || fail "download: no summary"
grep -q "3 tests received, 3 of them new" "$dir/err.txt" || fail "download: no count of new tests"

# The same tests again: nothing is stored twice, and the summary says so.
"$ctl" download --folder "$dir/cases" --device "$dev" 2>"$dir/err.txt"
[ $? = 0 ] || fail "second download: non-zero status"
[ "$(ls -A -I .kx30-lock "$dir/cases" | tr '\n' ' ')" = "4.dt 5.dt 6.dt 7.dt " ] ||
    fail "second download: left $(ls -A "$dir/cases" | tr '\n' ' ')"
grep -q "3 tests received, 0 of them new" "$dir/err.txt" || fail "second download: no count"
grep -q "3 of them were in this case folder already" "$dir/err.txt" ||
    fail "second download: does not say the others were there"
grep -q "0 tests downloaded into $dir/cases, 3 already there" "$dir/err.txt" ||
    fail "second download: no summary"

# Through KX30_SERIAL_DEVICE, as the demo does, with a port number.
start_sim --generate 1 --seed 4 --samples 20
KX30_SERIAL_DEVICE=$dev "$ctl" download --folder "$dir/cases" --port 3 2>"$dir/err.txt"
[ $? = 0 ] && [ -s "$dir/cases/8.dt" ] || fail "KX30_SERIAL_DEVICE: no 8.dt"

"$ctl" download --folder "$dir/cases" --device "$dir/no-such-port" 2>"$dir/err.txt"
[ $? = 1 ] || fail "missing port: status not 1"
grep -q "Please check the connection" "$dir/err.txt" || fail "missing port: no connection message"
grep -q "The device $dir/no-such-port could not be opened." "$dir/err.txt" ||
    fail "missing port: the device is not named"

# A case folder that is a file: the connection message names the cause once.
printf 'x' >"$dir/not-a-folder"
"$ctl" download --folder "$dir/not-a-folder" --device "$dev" 2>"$dir/err.txt"
[ $? = 1 ] || fail "file as case folder: status not 1"
[ "$(grep -c 'could not be written' "$dir/err.txt")" = 1 ] || fail "file as case folder: cause not said once"

# A link that drops inside the second test: the first stays, nothing else is left, not even
# the hidden file the second was being received into.
mkdir "$dir/dropped"
start_sim --generate 3 --seed 5 --samples 200 --drop-after 2000
"$ctl" download --folder "$dir/dropped" --device "$dev" 2>"$dir/err.txt"
[ $? = 1 ] || fail "dropped link: status not 1"
[ "$(ls -A -I .kx30-lock "$dir/dropped")" = 1.dt ] || fail "dropped link: left $(ls -A "$dir/dropped" | tr '\n' ' ')"
grep -q "1 test kept in $dir/dropped, the unfinished one removed" "$dir/err.txt" ||
    fail "dropped link: no summary"

"$ctl" download --folder "$dir/none/deeper" --device "$dev" 2>"$dir/err.txt"
[ $? = 2 ] || fail "missing folder: status not 2"
"$ctl" download --device "$dev" 2>"$dir/err.txt"
[ $? = 2 ] || fail "no --folder: status not 2"

[ $fails = 0 ] && echo "ctl download: all passed"
exit $((fails > 0))
