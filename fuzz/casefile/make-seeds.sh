#!/usr/bin/env bash
# Seeds the case-file reader's corpus with case files the download writes: the simulator's
# answers decoded by kx30ctl. Usage: make-seeds.sh KX30CTL KX30-DEVSIM DIR
set -euo pipefail
ctl=$1 sim=$2 dir=$3
mkdir -p "$dir"
work=$(mktemp -d)
trap 'kill "$simpid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$sim" --generate 4 --samples 30 --serial KX30-FUZZ-0000017 --once >"$work/dev" 2>/dev/null &
simpid=$!
for _ in $(seq 50); do [ -s "$work/dev" ] && break; sleep 0.1; done
mkdir "$work/cases"
"$ctl" download --folder "$work/cases" --device "$(head -n 1 "$work/dev")" 2>/dev/null
n=0
for f in "$work/cases"/*.dt; do cp "$f" "$dir/case-$n.dt"; n=$((n + 1)); done
head -c 276 "$work/cases/1.dt" >"$dir/case-$n.dt"  # a case without samples
echo "$((n + 1)) seeds in $dir"
