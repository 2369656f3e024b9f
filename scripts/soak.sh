#!/usr/bin/env bash
# The soak: two headless players over virtual modems at 9600 bit/s play FRAMES
# frames (default 20000) with random keys from SEED (default 20261222, recorded
# in the output), with no frame limit. It checks that nothing crashes, that the
# two sides stay in step, that resident memory stays flat after the first
# thousand frames, and that every frame's state follows from the recorded inputs.
#   scripts/soak.sh [FRAMES] [SEED]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
frames=${1:-20000}
seed=${2:-20261222}
case "$frames$seed" in *[!0-9]*) echo "usage: scripts/soak.sh [FRAMES] [SEED]" >&2; exit 2 ;; esac
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target tankduels tankduels_tests >/dev/null
start=$(date +%s)
status=0
TD_SOAK_FRAMES=$frames TD_SOAK_SEED=$seed "$root/build/tankduels_tests" --gtest_filter='Soak.*' </dev/null || status=$?
echo "soak: $(( $(date +%s) - start )) s of wall-clock time"
exit $status
