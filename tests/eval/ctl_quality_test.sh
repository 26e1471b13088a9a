#!/usr/bin/env bash
# Tests downloaded from kx30-devsim are graded acceptable by kx30ctl case and kx30ctl grade, the
# way a clinic's script would read them. Usage: ctl_quality_test.sh KX30CTL KX30-DEVSIM
set -u
ctl=$1 sim=$2
dir=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
    rm -rf "$dir"
}
trap cleanup EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

count=12
mkdir "$dir/cases"
"$sim" --generate $count --seed 3 >"$dir/sim.out" 2>/dev/null &
pid=$!
for _ in $(seq 50); do [ -s "$dir/sim.out" ] && break; sleep 0.1; done
"$ctl" download --folder "$dir/cases" --device "$(head -n 1 "$dir/sim.out")" 2>"$dir/err.txt" ||
    { fail "download"; cat "$dir/err.txt"; exit 1; }

for n in $(seq $count); do
    "$ctl" case "$dir/cases/$n.dt" >"$dir/case.txt" || fail "case $n: non-zero status"
    grep -qx $'QUALITY_ACCEPTABLE\t1' "$dir/case.txt" || fail "case $n: not acceptable"
    grep -qx $'QUALITY_PLATEAU\t1' "$dir/case.txt" || fail "case $n: no plateau"
done

"$ctl" grade "$dir/cases" >"$dir/grade.txt" || fail "grade: non-zero status"
# Every case is acceptable: both count columns agree with the tests of every set, and all cases are
# counted.
awk -F'\t' '$5 != $7 || $6 != $7 { bad = 1 } { total += $7 } END { exit bad || total != '$count' }' \
    "$dir/grade.txt" || { fail "grade: not every case acceptable"; cat "$dir/grade.txt"; }
sort -r -c "$dir/grade.txt" 2>/dev/null || fail "grade: days not newest first"

[ $fails = 0 ] && echo "ctl quality: all passed"
exit $((fails > 0))
