#!/usr/bin/env bash
# Remakes the pictures of the GLI report page and the bronchodilator page: three tests of the
# device simulator are downloaded with kx30ctl, a fourth test of the same patient is made from
# the newest one 20 minutes later with larger FEV1 and FVC (the test after a bronchodilator),
# and `kx30ctl report --gli` and `kx30ctl report --bronchodilator` are rendered with pdftoppm
# in English and in Chinese.
# Usage: docs/screenshots/make-gli-screenshots.sh   (after scripts/build)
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

# 4.dt: 3.dt with number, file name and time of its own, FEV1 15 % and FVC 6 % higher, and its
# curve 6 % larger (the step volume). Header fields as the case file lays them out.
python3 - "$work/program/Case/12" <<'PY'
import struct, sys
folder = sys.argv[1]
data = bytearray(open(f"{folder}/3.dt", "rb").read())
struct.pack_into("<i", data, 4, 4)
data[52:72] = b"2024-01-08 14:31".ljust(20, b"\0")
step, = struct.unpack_from("<i", data, 72)
struct.pack_into("<i", data, 72, round(step * 1.06))
data[76:176] = b"4.dt".ljust(100, b"\0")
fvc, fev1 = struct.unpack_from("<dd", data, 204)
struct.pack_into("<dd", data, 204, round(fvc * 1.06, 2), round(fev1 * 1.15, 2))
open(f"{folder}/4.dt", "wb").write(data)
PY

cd "$work/program"
report() { "$build/tools/ctl/kx30ctl" report --folder Case/12 --date 2026-12-18 --no-stored-diagnosis "$@"; }
printf '[SYSTEM]\nHOSPITAL=City Hospital\nLANGUAGE=English\n' >System.ini
printf 'Normal ventilatory function.' >diagnosis.txt
report --user "Li Wei" --physician "Dr Wang" --diagnosis-file diagnosis.txt --cases 3.dt --gli --layout classic --pdf gli-english.pdf
printf 'Significant response to the bronchodilator.' >diagnosis.txt
report --user "Li Wei" --physician "Dr Wang" --diagnosis-file diagnosis.txt --bronchodilator 3.dt,4.dt --pdf bd-english.pdf
printf '[SYSTEM]\nHOSPITAL=人民医院\nLANGUAGE=Chinese\n' >System.ini
printf '肺通气功能正常。' >diagnosis.txt
report --user "李伟" --physician "王医生" --diagnosis-file diagnosis.txt --cases 3.dt --gli --layout classic --pdf gli-chinese.pdf
printf '支气管舒张试验阳性。' >diagnosis.txt
report --user "李伟" --physician "王医生" --diagnosis-file diagnosis.txt --bronchodilator 3.dt,4.dt --pdf bd-chinese.pdf

for language in english chinese; do
  pdftoppm -r 90 -singlefile -png "gli-$language.pdf" "$root/docs/screenshots/report-gli-$language"
  pdftoppm -r 90 -singlefile -png "bd-$language.pdf" "$root/docs/screenshots/report-bronchodilator-$language"
done
