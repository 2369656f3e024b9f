#!/usr/bin/env bash
# The benchmark suite in one command: builds the benchmark binary and the game
# in build-bench/, runs the micro-benchmarks (medians of repetitions), the paced
# line, and the whole-process figures of the headless program, and prints one
# table. Figures that cannot be taken yet print "n/a (reason)".
#
#   bench/run.sh [--quick | --long] [--window] [--soak FRAMES] [--no-build] [--build-dir DIR]
#                [--write-results]
#
#   --quick          3 repetitions, 5 s CPU windows (about four minutes, five with --window)
#   (default)        5 repetitions, 10 s CPU windows (about six minutes)
#   --long           10 repetitions, 20 s CPU windows, 20 s matches (about twelve minutes)
#   --window         also the window on Xvfb: its CPU (bench/cpu_usage.sh), and against a
#                    bare SDL2 window (bench/window_peer.py): one to four minutes more
#   --soak FRAMES    also resident memory over FRAMES frames of matches over the
#                    virtual modem at 9600 bit/s (20000 take about seven minutes)
#   --no-build       use what is already built in the build folder (and install nothing)
#   --build-dir DIR  build folder (default build-bench/)
#   --write-results  also write the report to bench/RESULTS.md
#
# The round trips against socat run pinned (taskset) to the machine's idlest
# core, then to its two idlest, socat on the same cores as the game's threads.
# The raw reports stay in BUILD/bench-results/ (Google Benchmark JSON and the
# whole-process JSON). Other work on the machine makes the figures noisy: run
# it on a quiet machine, and prefer --long for figures worth keeping.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
repetitions=5
cpu_s=10
fps_s=5
match_s=5
do_build=1
write_results=0
window=0
soak_frames=0
command_line="bench/run.sh $*"

while [ $# -gt 0 ]; do
  case "$1" in
    --quick) repetitions=3; cpu_s=5; fps_s=3; match_s=3 ;;
    --long) repetitions=10; cpu_s=20; fps_s=20; match_s=20 ;;
    --window) window=1 ;;
    --soak) soak_frames=$2; shift ;;
    --no-build) do_build=0 ;;
    --build-dir) build=$(realpath -m "$2"); shift ;;
    --write-results) write_results=1 ;;
    -h|--help) sed -n '2,25p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done

if [ "$do_build" = 1 ]; then
  # The build's packages and the tools the figures are taken with (socat,
  # picocom, Xvfb, xdotool, python3).
  "$root/scripts/setup-deps.sh" --test
  # RelWithDebInfo (-O2 -g): the optimised build every helper uses; -O3 trips a
  # false -Wrestrict of GCC 12 in the number text.
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_BENCHMARKS=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" --target tankduels_bench tankduels tankduels_bare_window \
    >"$build/bench-build.log" 2>&1 || {
    tail -30 "$build/bench-build.log" >&2
    echo "bench/run.sh: the build failed (full log in $build/bench-build.log)" >&2
    exit 1
  }
fi
[ -x "$build/tankduels_bench" ] || { echo "bench/run.sh: no $build/tankduels_bench" >&2; exit 1; }

out=$build/bench-results
mkdir -p "$out"
rm -f "$out"/*.json "$out"/*.txt

echo "micro-benchmarks: $repetitions repetitions..." >&2
# Repetitions in random order, so that a burst of other work on the machine does
# not land on one side of a comparison only.
"$build/tankduels_bench" --benchmark_filter='-pacedPair|roundTrips' --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/micro.json" --benchmark_out_format=json \
  >"$out/micro.txt" 2>&1 || echo "bench/run.sh: tankduels_bench ended with an error (see $out/micro.txt)" >&2

echo "paced line at 1200, 2400 and 9600 bit/s..." >&2
"$build/tankduels_bench" --benchmark_filter='pacedPair' \
  --benchmark_out="$out/paced.json" --benchmark_out_format=json >"$out/paced.txt" 2>&1 ||
  echo "bench/run.sh: the paced pair ended with an error (see $out/paced.txt)" >&2

# The idlest cores over half a second, from /proc/stat: idle and iowait ticks.
idlest_cores() {  # count
  python3 - "$1" <<'PY'
import os, sys, time
def idle():
    out = {}
    for line in open("/proc/stat"):
        f = line.split()
        if f[0].startswith("cpu") and f[0] != "cpu":
            out[int(f[0][3:])] = int(f[4]) + int(f[5])
    return out
allowed = os.sched_getaffinity(0)
a = idle(); time.sleep(0.5); b = idle()
best = sorted((c for c in b if c in allowed), key=lambda c: a[c] - b[c])[: int(sys.argv[1])]
print(",".join(str(c) for c in sorted(best)))
PY
}
roundtrip_args=()
if command -v taskset >/dev/null; then
  for count in 1 2; do
    cores=$(idlest_cores "$count")
    echo "round trips against socat, pinned to core(s) $cores..." >&2
    taskset -c "$cores" "$build/tankduels_bench" --benchmark_filter='^roundTrips' \
      --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
      --benchmark_out="$out/roundtrip-$count.json" --benchmark_out_format=json >"$out/roundtrip-$count.txt" 2>&1 ||
      echo "bench/run.sh: the pinned round trips ended with an error (see $out/roundtrip-$count.txt)" >&2
    roundtrip_args+=(--roundtrip "$cores=$out/roundtrip-$count.json")
  done
else
  echo "bench/run.sh: no taskset: the round trips are not measured" >&2
fi

echo "whole-process figures (about $((cpu_s * 4 + fps_s * 2 + match_s * 5 + 120)) s)..." >&2
python3 "$root/bench/procbench.py" --binary "$build/tankduels" --seconds "$cpu_s" --fps-seconds "$fps_s" \
  --match-seconds "$match_s" --soak-frames "$soak_frames" --out "$out/process.json" || echo "bench/run.sh: procbench.py ended with an error" >&2

echo "key to screen, wake-ups, start-up and the window's memory (about a minute)..." >&2
feel_window=()
[ "$window" = 1 ] && feel_window=(--window)
python3 "$root/bench/feel.py" --binary "$build/tankduels" --seconds "$cpu_s" "${feel_window[@]}" \
  --out "$out/feel.json" || echo "bench/run.sh: feel.py ended with an error" >&2

if [ "$window" = 1 ]; then
  echo "the window's CPU on Xvfb..." >&2
  SECONDS_TERMINAL=$cpu_s SECONDS_PRACTICE=$cpu_s "$root/bench/cpu_usage.sh" "$build/tankduels" --mute \
    --com1 loop >"$out/window.txt" 2>&1 || echo "bench/run.sh: cpu_usage.sh ended with an error" >&2
  echo "the window against a bare SDL2 window..." >&2
  python3 "$root/bench/window_peer.py" --binary "$build/tankduels" --peer "$build/tankduels_bare_window" \
    --seconds "$cpu_s" --out "$out/window-peer.json" || echo "bench/run.sh: window_peer.py ended with an error" >&2
fi

cores=$(nproc)
model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
load=$(cut -d' ' -f1-3 /proc/loadavg)
report=$(
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on $cores cores, ${model:-unknown CPU}" \
    "(load average at the end: $load)."
  echo "Command: \`$command_line\` ($repetitions repetitions, medians; ${cpu_s} s CPU windows)," \
    "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)."
  echo
  peer_args=()
  [ "$window" = 1 ] && peer_args=(--window-peer "$out/window-peer.json")
  python3 "$root/bench/table.py" --micro "$out/micro.json" --paced "$out/paced.json" \
    --process "$out/process.json" --window "$out/window.txt" --feel "$out/feel.json" \
    "${roundtrip_args[@]}" "${peer_args[@]}"
)
echo "$report"

if [ "$write_results" = 1 ]; then
  # Only the part between the two markers is replaced; the notes around it stay.
  results=$root/bench/RESULTS.md
  [ -f "$results" ] || printf '# Benchmark results\n\n<!-- run -->\n<!-- /run -->\n' >"$results"
  REPORT="$report" python3 - "$results" <<'PY'
import os, re, sys
path = sys.argv[1]
text = open(path).read()
block = "<!-- run -->\n" + os.environ["REPORT"] + "\n<!-- /run -->"
if "<!-- run -->" in text and "<!-- /run -->" in text:
    text = re.sub(r"<!-- run -->.*?<!-- /run -->", lambda _: block, text, flags=re.S)
else:
    text = text.rstrip("\n") + "\n\n" + block + "\n"
open(path, "w").write(text)
PY
  echo "written to bench/RESULTS.md" >&2
fi
