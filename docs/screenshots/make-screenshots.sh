#!/usr/bin/env bash
# Remakes the main-window and trend screenshots: the device simulator's tests are downloaded with
# kx30ctl, then kx30-mainwindow-shot shows them in the main window under Xvfb and saves the
# pictures; kx30-trend-shot draws the trend dialog for generated cases.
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
  xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/mainwindow/kx30-mainwindow-shot" \
    --folder "$work/$language" --language "$language" --cases "$work/cases" \
    --out "$root/docs/screenshots/main-window-$lower.png"
done

# The trend dialog for a user with four months of cases (generated; no device needed).
for language in English Chinese; do
  lower=$(echo "$language" | tr '[:upper:]' '[:lower:]')
  QT_QPA_PLATFORM=offscreen "$build/tests/trenddlg/kx30-trend-shot" --language "$language" \
    --out "$root/docs/screenshots/trend-dialog-$lower.png"
done

# The progress dialog while a test arrives, and its summary after a download in which three of
# five tests were there already.
xvfb-run -a -s "-screen 0 1600x900x24" "$build/tests/device/wait_dlg_screenshots" "$root/docs/screenshots"
