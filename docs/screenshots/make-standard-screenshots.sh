#!/usr/bin/env bash
# Remakes the pictures of the standard report page: kx30-session-fixture writes a test session
# of hand-shaped blows (three baseline, two after the bronchodilator), kx30ctl phase marks the
# after-bronchodilator tests and two comments, and `kx30ctl report --layout standard` writes the
# page in English and in Chinese, rendered with pdftoppm.
# Usage: docs/screenshots/make-standard-screenshots.sh   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
ctl="$build/tools/ctl/kx30ctl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/Language"
cp "$root"/lang/*.txt "$work/Language/"
cd "$work"
"$build/tests/reports/kx30-session-fixture" Case/7
for n in 4 5; do "$ctl" --program-folder . phase Case/7/$n.dt --post-bronchodilator >/dev/null; done
"$ctl" --program-folder . phase Case/7/2.dt --usual-comment good-effort --comment "Seated, nose clip" >/dev/null
"$ctl" --program-folder . phase Case/7/3.dt --not-acceptable cough >/dev/null

printf '[SYSTEM]\nHOSPITAL=City Hospital\nLANGUAGE=English\nGLI=1\n' >System.ini
printf 'Mild obstruction with a significant response to the bronchodilator.' >diagnosis.txt
"$ctl" --program-folder . report --folder Case/7 --user "Li Wei" --cases 1.dt --physician "Dr Wang" \
  --date 2025-03-03 --diagnosis-file diagnosis.txt --pdf english.pdf
printf '[SYSTEM]\nHOSPITAL=人民医院\nLANGUAGE=Chinese\nGLI=1\n' >System.ini
printf '轻度阻塞性通气功能障碍，支气管舒张试验阳性。' >diagnosis.txt
"$ctl" --program-folder . report --folder Case/7 --user "李伟" --cases 1.dt --physician "王医生" \
  --date 2025-03-03 --diagnosis-file diagnosis.txt --pdf chinese.pdf

for language in english chinese; do
  pdftoppm -r 80 -singlefile -png "$language.pdf" "$root/docs/screenshots/report-standard-$language"
done
