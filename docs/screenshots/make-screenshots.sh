#!/usr/bin/env bash
# Remakes the main-window (also with GLI=1), message-box and trend screenshots: the device simulator's tests are downloaded with
# kx30ctl, then kx30-mainwindow-shot shows them in the main window under Xvfb and saves the
# pictures; kx30-trend-shot draws the trend dialog and kx30-print-shot the report settings dialog,
# the print preview and the diagnosis dialog for generated cases.
# Usage: docs/screenshots/make-screenshots.sh   (after scripts/build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'kill "$sim" 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tools/devsim/kx30-devsim" --generate 6 --seed 5 >"$work/sim.out" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
"$build/tools/ctl/kx30ctl" download --folder "$work/cases" --device "$(head -n 1 "$work/sim.out")"

for language in English Chinese; do
  lower=$(echo "$language" | tr '[:upper:]' '[:lower:]')
  xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/app/mainwindow/kx30-mainwindow-shot" \
    --folder "$work/$language" --language "$language" --cases "$work/cases" \
    --out "$root/docs/screenshots/main-window-$lower.png" \
    --message-out "$root/docs/screenshots/message-box-$lower.png"
done
# The result view with GLI=1: z-scores, the interpretation and the day's grade.
xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/app/mainwindow/kx30-mainwindow-shot" \
  --folder "$work/gli" --language English --cases "$work/cases" --gli 1 \
  --out "$root/docs/screenshots/main-window-gli.png"
xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/app/mainwindow/kx30-mainwindow-shot" \
  --folder "$work/gli-chinese" --language Chinese --cases "$work/cases" --gli 1 \
  --out "$root/docs/screenshots/main-window-gli-chinese.png"

# The trend dialog for a user with four months of cases (generated; no device needed).
for language in English Chinese; do
  lower=$(echo "$language" | tr '[:upper:]' '[:lower:]')
  QT_QPA_PLATFORM=offscreen "$build/tests/charts/trenddialog/kx30-trend-shot" --language "$language" \
    --out "$root/docs/screenshots/trend-dialog-$lower.png"
done

# The report settings dialog, the print preview and the diagnosis dialog (generated cases).
for language in English Chinese; do
  QT_QPA_PLATFORM=offscreen "$build/tests/reports/kx30-print-shot" --language "$language" \
    --out-dir "$root/docs/screenshots"
done
# The progress dialog while a test arrives, and its summary after a download in which three of
# five tests were there already.
xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/device/download_progress_dialog_screenshots" "$root/docs/screenshots"
