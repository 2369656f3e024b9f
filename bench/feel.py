#!/usr/bin/env python3
"""What a player feels, measured on the real program: key to changed picture,
wake-ups and scheduler time when nothing happens, start-up to the first screen,
and the window's resident memory and threads.

Counts are preferred to wall-clock figures, as other work on the machine makes
the latter noisy: wake-ups are the times a thread was put on a processor
(the second count of /proc/PID/task/*/schedstat), CPU is the scheduler's
nanoseconds of all threads (its first count). Key to screen uses the trace's
own clock: the `key` event (the key reached the game) against the first
`screen` event after it whose status line shows the key's effect.

  bench/feel.py --binary build-bench/tankduels [--seconds 10] [--keys 60] [--window] [--out FILE]

Prints one JSON object; a figure that cannot be taken holds {"na": "reason"}.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procbench import Game, NotMeasured, measured  # noqa: E402


def threads_of(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        raise NotMeasured("the program ended")


def sched_counts(pid):
    """Per thread: (nanoseconds on a processor, times put on one, voluntary switches)."""
    counts = {}
    for tid in threads_of(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                ns, _wait, runs = (int(x) for x in f.read().split()[:3])
            voluntary = 0
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary = int(line.split()[1])
            counts[tid] = (ns, runs, voluntary)
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return counts


def quiet_figures(pid, seconds):
    """Wake-ups a second, voluntary switches a second and percent of a core over
    `seconds`, all threads; threads that start meanwhile count from zero."""
    before, started = sched_counts(pid), time.monotonic()
    time.sleep(seconds)
    after, ended = sched_counts(pid), time.monotonic()
    span = ended - started
    ns = runs = voluntary = 0
    per_thread = {}
    for tid, (a_ns, a_runs, a_vol) in after.items():
        b_ns, b_runs, b_vol = before.get(tid, (0, 0, 0))
        ns += a_ns - b_ns
        runs += a_runs - b_runs
        voluntary += a_vol - b_vol
        per_thread[tid] = round((a_runs - b_runs) / span, 1)
    return {"wakeups_per_s": round(runs / span, 1), "voluntary_per_s": round(voluntary / span, 1),
            "cpu_percent": round(100.0 * ns / 1e9 / span, 4), "threads": len(after),
            "per_thread_wakeups_per_s": per_thread, "seconds": round(span, 1)}


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise NotMeasured(f"no {field} in /proc")


def read_events(path):
    events = []
    with open(path, "rb") as f:
        for line in f:
            if line.strip():
                try:
                    events.append(json.loads(line))
                except ValueError:
                    pass  # the line being written
    return events


def speed_text(screen):
    row = screen["text"][24]
    at = row.find("SPEED")
    return row[at:].strip() if at >= 0 else None


def key_to_screen(binary, work, keys, fps):
    """Types "8" and "2" in turn at random moments of the frame during a practice
    match at `fps`; for each, the time from its `key` event to the first screen
    whose SPEED differs from the one shown before the key."""
    game = Game(binary, ["--com1", "loop", "--fps", str(fps)], work, "latency")
    try:
        game.to_terminal()
        game.start_practice()
        time.sleep(1)
        rng = random.Random(1)
        for i in range(keys):
            game.type(b"8" if i % 2 == 0 else b"2")
            # Three to five frames apart, at a random phase of the frame.
            time.sleep(rng.uniform(3.0, 5.0) / fps)
        time.sleep(0.5)
        game.read_trace()
        if game.proc.poll() is not None:
            raise NotMeasured(f"the program ended (status {game.proc.returncode})")
    finally:
        game.close()
    events = read_events(game.trace_path)
    try:
        start = next(i for i, e in enumerate(events) if e.get("ev") == "match")
    except StopIteration:
        raise NotMeasured("no match in the trace")
    latencies, shown = [], None
    pending = None  # (time of the key, the speed shown when it came)
    for e in events[start:]:
        kind = e.get("ev")
        if kind == "screen" and e.get("mode") == 9:
            now = speed_text(e)
            if pending and now != pending[1]:
                latencies.append(1000.0 * (e["t"] - pending[0]))
                pending = None
            shown = now
        elif kind == "key" and e.get("code") in ("8", "2"):
            pending = (e["t"], shown)
    if len(latencies) < keys // 2:
        raise NotMeasured(f"only {len(latencies)} of {keys} keys were seen on the screen")
    latencies.sort()
    return {"median_ms": round(statistics.median(latencies), 1), "max_ms": round(latencies[-1], 1),
            "p90_ms": round(latencies[int(0.9 * (len(latencies) - 1))], 1), "keys": len(latencies),
            "frame_ms": round(1000.0 / fps, 1)}


def headless_quiet(binary, work, seconds):
    """Start-up, then idle terminal mode on a pseudo-terminal, then a practice match
    at the default pace with no keys: wake-ups and CPU of each."""
    started = time.monotonic()
    game = Game(binary, ["--com1", "pty"], work, "quiet")
    out = {}
    try:
        first = game.wait_for("the first screen", lambda e: e.get("ev") == "screen", 15)
        out["startup_ms"] = {"trace": round(1000.0 * first["t"], 1),
                             "seen_by_the_bench": round(1000.0 * (time.monotonic() - started), 1)}
        game.to_terminal()
        time.sleep(1)
        measured(out, "terminal", lambda: quiet_figures(game.proc.pid, seconds))
        out["rss_kb"] = status_kb(game.proc.pid, "VmRSS")
        game.start_practice()
        time.sleep(1)
        measured(out, "practice", lambda: quiet_figures(game.proc.pid, seconds))
    finally:
        game.close()
    return out


def window_quiet(binary, work, seconds):
    """The window on a private Xvfb: start-up to its first screen, resident memory,
    threads, and wake-ups of idle terminal mode."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise NotMeasured(f"needs {tool}")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    os.close(write_end)
    out = {}
    try:
        number = os.read(read_end, 32).decode().strip()
        os.close(read_end)
        if not number:
            raise NotMeasured("Xvfb did not start")
        env = dict(os.environ, DISPLAY=f":{number}", SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE="/dev/null")
        trace = os.path.join(work, "window.trace.jsonl")
        started = time.monotonic()
        game = subprocess.Popen([binary, "--trace", trace, "--com1", "loop", "--mute"], env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "window.stderr"), "w"), cwd=work)
        try:
            until = time.monotonic() + 20
            while not (os.path.exists(trace) and any(e.get("ev") == "screen" for e in read_events(trace))):
                if game.poll() is not None or time.monotonic() > until:
                    with open(os.path.join(work, "window.stderr"), errors="replace") as err:
                        first = err.readline().strip()
                    raise NotMeasured(f"the window showed no screen (status {game.poll()}"
                                      f"{': ' + first if first else ''})")
                time.sleep(0.005)
            out["startup_ms"] = round(1000.0 * (time.monotonic() - started), 1)

            def keys(*names):
                subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tank Duels",
                                "windowfocus", "--sync", "key", "--delay", "40", *names], env=env,
                               check=True, timeout=30, stdout=subprocess.DEVNULL)

            keys("y", "Return")
            time.sleep(8)  # the title's seven seconds
            keys("Return", "Return", "Return")
            time.sleep(2)
            measured(out, "terminal", lambda: quiet_figures(game.pid, seconds))
            out["rss_kb"] = status_kb(game.pid, "VmRSS")
            out["threads"] = len(threads_of(game.pid))
            keys("alt+p")
            time.sleep(2)
            measured(out, "practice", lambda: quiet_figures(game.pid, seconds))
            out["practice_rss_kb"] = status_kb(game.pid, "VmRSS")
            out["practice_threads"] = len(threads_of(game.pid))
        finally:
            game.terminate()
            try:
                game.wait(5)
            except subprocess.TimeoutExpired:
                game.kill()
                game.wait()
    finally:
        xvfb.terminate()
        xvfb.wait()
    out["gpu"] = "a device in /dev/dri" if os.path.isdir("/dev/dri") and os.listdir("/dev/dri") else "none"
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=10, help="each quiet measurement (default 10)")
    parser.add_argument("--keys", type=int, default=60, help="keys of the latency row (default 60)")
    parser.add_argument("--fps", type=int, default=18)
    parser.add_argument("--window", action="store_true", help="also the window on Xvfb")
    parser.add_argument("--out")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    results = {}
    with tempfile.TemporaryDirectory(prefix="td-feel-") as work:
        measured(results, "latency", lambda: key_to_screen(binary, work, args.keys, args.fps))
        measured(results, "headless", lambda: headless_quiet(binary, work, args.seconds))
        if args.window:
            measured(results, "window", lambda: window_quiet(binary, work, args.seconds))
    text = json.dumps(results, indent=1)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)


if __name__ == "__main__":
    sys.exit(main())
