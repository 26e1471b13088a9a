#!/usr/bin/env bash
# Seeds the decoder's fuzz corpus with the simulator's answers. Usage: make-seeds.sh KX30-DEVSIM DIR
set -euo pipefail
sim=$1 dir=$2
mkdir -p "$dir"
n=0
seed() { "$sim" --dump "$dir/devsim-$n.bin" "$@"; n=$((n + 1)); }
seed --generate 3 --samples 40
seed --generate 0
seed --generate 2 --samples 2 --serial KX30-FUZZ-0000017
seed --generate 1 --samples 300 --only-19200 --version 25
seed --generate 4 --samples 12 --seed 9 --serial 'AB 12'
seed --generate 1 --seed 3
echo "$n seeds in $dir"
