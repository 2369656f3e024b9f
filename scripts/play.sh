#!/usr/bin/env bash
# Builds Tank Duels (installing what it needs) and starts it; options go to the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --target tankduels -j "$(nproc)"
exec "$root/build/tankduels" "$@"
