#!/usr/bin/env bash
# Builds the game for the browser with Debian's emscripten into DIR/wasm:
#   scripts/build-web.sh DIR FONT [JOBS]
# FONT is the game's font data from the desktop build. Emscripten gets a config
# of its own in DIR, with a writable cache seeded from the system's prebuilt
# libraries, so that nothing outside DIR is written and nothing is fetched. The
# desktop builds of every kind share one DIR; a lock keeps two from building it
# at once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
font=$2
jobs=${3:-$(nproc)}
mkdir -p "$dir"
exec 9>"$dir/.lock"
flock 9

export NODE_PATH=/usr/share/nodejs
cache="$dir/emcache"
system_config=/usr/share/emscripten/.emscripten
system_cache=$(dirname "$(readlink -f /usr/share/emscripten/cache/sysroot)")
if [ ! -f "$cache/config" ]; then
  rm -rf "$cache"
  mkdir -p "$cache"
  # The system's libraries by link: the prebuilt ones serve as they are.
  cp -rs "$system_cache/sysroot" "$cache/"
  [ -f "$system_cache/sysroot_install.stamp" ] && cp "$system_cache/sysroot_install.stamp" "$cache/"
  sed -e 's/^FROZEN_CACHE.*/FROZEN_CACHE = False/' "$system_config" >"$cache/config.new"
  printf "\nCACHE = '%s'\n" "$cache" >>"$cache/config.new"
  mv "$cache/config.new" "$cache/config"
fi
export EM_CONFIG="$cache/config" EM_CACHE="$cache"

mkdir -p "$dir/data"
cmp -s "$font" "$dir/data/font-8x14.bin" || cp "$font" "$dir/data/font-8x14.bin"
if [ ! -f "$dir/wasm/CMakeCache.txt" ]; then
  emcmake cmake -S "$root/web" -B "$dir/wasm" -DCMAKE_BUILD_TYPE=Release \
    -DTD_FONT_DATA="$dir/data/font-8x14.bin" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log" >&2; exit 1; }
fi
# Its own make, not a part of the desktop build's: its jobs are its own.
unset MAKEFLAGS MFLAGS MAKELEVEL
cmake --build "$dir/wasm" -j "$jobs"
