#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan, and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default 60 seconds each, all targets
# Targets run side by side; the seed corpus in fuzz/corpus/<target>/ is copied to
# a scratch folder, so a run never changes the repository. Fails on any finding
# and keeps it in build-fuzz/findings/<target>/.
#   TD_FUZZ_JOBS=N     build with N jobs (default 6)
#   TD_FUZZ_KEEP=DIR   keep each target's grown corpus and log in DIR/<target>/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
"$root/scripts/setup-deps.sh" --test
dir="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTD_FUZZ=ON -DTD_SANITIZE=ON -DTD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "${TD_FUZZ_JOBS:-6}" --target fuzzers
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  [ -d "$root/fuzz/corpus/$t" ] && cp -r "$root/fuzz/corpus/$t/." "$work/$t/corpus/"
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  ( cd "$work/$t" && "$dir/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/$t/artifacts/" -print_final_stats=1 "${dict[@]}" corpus \
      >"$work/$t/log" 2>&1 ) &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    last=$(grep -E '^#[0-9]+.*cov: ' "$work/$t/log" | tail -1)
    echo "fuzz $t: ok ($(grep -E '^stat::number_of_executed_units' "$work/$t/log" | awk '{print $2}') runs," \
      "$(grep -E '^stat::average_exec_per_sec' "$work/$t/log" | awk '{print $2}') per second," \
      "$(grep -oE 'cov: [0-9]+' <<<"$last"), $(grep -oE 'ft: [0-9]+' <<<"$last")," \
      "$(grep -oE 'corp: [0-9]+/[0-9]+[a-zA-Z]*' <<<"$last"))"
  else
    echo "fuzz $t: FAILED"; tail -40 "$work/$t/log"; status=1
    mkdir -p "$root/build-fuzz/findings/$t"; cp -r "$work/$t/artifacts/." "$root/build-fuzz/findings/$t/" || true
  fi
done
if [ -n "${TD_FUZZ_KEEP:-}" ]; then
  for t in "${targets[@]}"; do
    mkdir -p "$TD_FUZZ_KEEP/$t" && cp -r "$work/$t/." "$TD_FUZZ_KEEP/$t/"
  done
fi
exit $status
