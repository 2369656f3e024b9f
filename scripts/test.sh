#!/usr/bin/env bash
# Builds Tank Duels and runs every test (installing what they need).
#   scripts/test.sh            the normal build in build/
#   scripts/test.sh asan       AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
#   scripts/test.sh tsan       ThreadSanitizer in build-tsan/, built with clang, which also
#                              checks every lock annotation (TD_GUARDED_BY) over the whole tree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-plain}
"$root/scripts/setup-deps.sh" --test
jobs=$(nproc)
case "$kind" in
  plain) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DTD_SANITIZE=ON -DTD_BENCHMARKS=OFF) ;;
  tsan) dir=build-tsan; flags=(-DTD_TSAN=ON -DTD_BENCHMARKS=OFF); export CC=clang CXX=clang++ ;;
  *) echo "unknown kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$root/$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$root/$dir" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp}
cd "$root/$dir"
ctest --output-on-failure -j "$jobs" --timeout 300 </dev/null
