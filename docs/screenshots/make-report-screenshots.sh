#!/usr/bin/env bash
# Remakes the report pictures: three tests of the device simulator are downloaded with kx30ctl,
# written as a PDF report with `kx30ctl report` in English and in Chinese, and page 2 of each is
# rendered with pdftoppm.
# Usage: docs/screenshots/make-report-screenshots.sh   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/devsim/kx30-devsim" --generate 3 --seed 5 >"$work/sim.out" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
mkdir -p "$work/program/Case" "$work/program/Language"
"$build/tools/ctl/kx30ctl" download --folder "$work/program/Case/12" --device "$(head -n 1 "$work/sim.out")"
cp "$root"/lang/*.txt "$work/program/Language/"

cd "$work/program"
printf '[SYSTEM]\nHOSPITAL=City Hospital\nLANGUAGE=English\n' >System.ini
printf 'Normal ventilatory function.\nFEV1 and FVC within predicted limits.' >diagnosis.txt
"$build/tools/ctl/kx30ctl" report --folder Case/12 --user "Li Wei" --physician "Dr Wang" \
  --date 2026-12-18 --diagnosis-file diagnosis.txt --pdf english.pdf
printf '[SYSTEM]\nHOSPITAL=人民医院\nLANGUAGE=Chinese\n' >System.ini
printf '肺通气功能正常。\nFEV1与FVC均在预计值范围内。' >diagnosis.txt
"$build/tools/ctl/kx30ctl" report --folder Case/12 --user "李伟" --physician "王医生" \
  --date 2026-12-18 --diagnosis-file diagnosis.txt --pdf chinese.pdf

for language in english chinese; do
  pdftoppm -r 72 -f 2 -l 2 -singlefile -png "$language.pdf" "$root/docs/screenshots/report-page-$language"
done
