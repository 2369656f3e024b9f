#!/usr/bin/env bash
# CPU cost of the window build of Tank Duels: the scheduler's nanoseconds of all
# the game's threads (/proc/PID/task/*/schedstat), and of the X server's over the
# same seconds, in the three moments that matter for an idle player:
#   title      the title screen's seven-second wait (measured over 6 s)
#   terminal   terminal mode with nothing typed and nothing arriving (20 s)
#   practice   a practice match (ALT+P) at the default --fps, no keys (20 s)
# Runs the real window on a private Xvfb server (XVFB_SCREEN, default
# 1920x1080x24: the default window is then 1280 x 960) and types with xdotool.
#
#   bench/cpu_usage.sh [path/to/tankduels] [extra options for tankduels...]
# e.g. bench/cpu_usage.sh build/tankduels --mute
# The figures are percent of one core. SECONDS_TERMINAL / SECONDS_PRACTICE
# override the 20 s windows; with SHOTS=DIR a screenshot (F12) after each
# measurement shows that the moment was the one meant.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$root/build/tankduels}
shift || true
extra=("$@")
terminal_s=${SECONDS_TERMINAL:-20}
practice_s=${SECONDS_PRACTICE:-20}

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup-deps.sh --test)" >&2; exit 2; }
done
[ -x "$binary" ] || { echo "no program at $binary (build the tankduels target first)" >&2; exit 2; }

work=$(mktemp -d)
game_pid=""
xvfb_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server on a display number it picks itself.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1920x1080x24}" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 15 number <"$work/display" || { echo "Xvfb did not start" >&2; exit 2; }
export DISPLAY=":$number"
export SDL_VIDEODRIVER=x11
# Without a sound card here, SDL's disk driver keeps the audio clock running.
if [ -z "${SDL_AUDIODRIVER:-}" ]; then
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
fi

# Nanoseconds on a processor of all of a process's threads so far.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'; }
measure() {  # name seconds
  local before after x_before x_after
  before=$(cpu_ns "$game_pid")
  x_before=$(cpu_ns "$xvfb_pid")
  sleep "$2"
  kill -0 "$game_pid" 2>/dev/null || { echo "$1: the program ended early" >&2; exit 1; }
  after=$(cpu_ns "$game_pid")
  x_after=$(cpu_ns "$xvfb_pid")
  awk -v n="$1" -v t=$((after - before)) -v x=$((x_after - x_before)) -v s="$2" \
    'BEGIN { printf "%-9s %6.2f %% of one core (X server %.2f %%, over %s s)\n", n, t / 1e7 / s, x / 1e7 / s, s }'
}
type_keys() { xdotool search --sync --onlyvisible --name '^Tank Duels' windowfocus --sync key --delay 40 "$@"; }

shots=()
if [ -n "${SHOTS:-}" ]; then
  mkdir -p "$SHOTS"
  shots=(--screenshot-dir "$SHOTS")
fi
shoot() { [ -z "${SHOTS:-}" ] || type_keys F12; }

"$binary" "${shots[@]}" "${extra[@]}" >"$work/out" 2>"$work/err" &
game_pid=$!

type_keys y Return                # the EGA or VGA question
sleep 0.5
measure title 5.5                 # the title's seven-second wait
shoot
sleep 1
type_keys Return Return Return    # line set-up: 1200 bit/s, COM1, confirmed
sleep 2
measure terminal "$terminal_s"
shoot
type_keys alt+p                   # a practice match
sleep 2
measure practice "$practice_s"
shoot
type_keys slash                   # leave the match
sleep 8
type_keys alt+x
sleep 1
