#!/usr/bin/env python3
"""What a player feels, measured on the real program: key to changed picture,
wake-ups and scheduler time when nothing happens, start-up to the first screen,
and the window's resident memory and threads.

Counts are preferred to wall-clock figures, as other work on the machine makes
the latter noisy: wake-ups are the times a thread was put on a processor
(the second count of /proc/PID/task/*/schedstat), CPU is the scheduler's
nanoseconds of all threads (its first count). Key to screen uses the trace's
own clock: the `key` event (the key reached the game) against the first
`screen` event after it whose status line shows the key's effect, cut at the
frame's key read (the `keys_read` event). With --window, also key to changed picture
in the window (bench/window_latency.py: an X test key press against X DAMAGE).

  bench/feel.py --binary build-bench/tankduels [--seconds 10] [--keys 60] [--window] [--out FILE]

Prints one JSON object; a figure that cannot be taken holds {"na": "reason"}.
"""
import argparse
import bisect
import json
import math
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procbench import Game, NotMeasured, measured, write_results  # noqa: E402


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


def spread(values, digits=1):
    """Median, 90th percentile and longest of `values` (milliseconds)."""
    v = sorted(values)
    return {"median_ms": round(statistics.median(v), digits), "p90_ms": round(v[int(0.9 * (len(v) - 1))], digits),
            "max_ms": round(v[-1], digits)}


def last_at_or_before(times, t):
    at = bisect.bisect_right(times, t) - 1
    return times[at] if at >= 0 else None


def frame_jitter(events, fps):
    """The spread of the intervals between the ends of the match's frames."""
    ends = [e["t"] for e in events if e.get("ev") == "frame"]
    if len(ends) < 20:
        raise NotMeasured(f"only {len(ends)} frames in the trace")
    frame_ms = 1000.0 / fps
    gaps = sorted(1000.0 * (b - a) for a, b in zip(ends, ends[1:]))
    return {"p50_ms": round(statistics.median(gaps), 2), "p99_ms": round(gaps[int(0.99 * (len(gaps) - 1))], 2),
            "max_deviation_ms": round(max(abs(g - frame_ms) for g in gaps), 2), "intervals": len(gaps),
            "frame_ms": round(frame_ms, 2)}


def tunes_in_their_frame(events, key, tune):
    """For every `key`, whether its tune was queued between the key read that took
    it (the first `keys_read` at or after its arrival) and the next frame's read."""
    reads = [e["t"] for e in events if e.get("ev") == "keys_read"]
    tunes = [e["t"] for e in events if e.get("ev") == "tune" and e.get("text") == tune]
    keys = [e["t"] for e in events if e.get("ev") == "key" and e.get("code") == key]
    in_frame = 0
    for k in keys:
        read = reads[bisect.bisect_left(reads, k)] if bisect.bisect_left(reads, k) < len(reads) else None
        after = [u for u in tunes if u >= k]
        if read is not None and after and last_at_or_before(reads, after[0]) == read:
            in_frame += 1
    return {"keys": len(keys), "in_the_frame_of_their_key": in_frame}


class FrameGrid:
    """When the frames of a traced match read their keys, from the trace's latest
    `keys_read` event (its `clock_s` is this process's monotonic clock), so that keys
    can be sent at chosen moments of the frame."""

    def __init__(self, trace_path, fps):
        self.trace = open(trace_path, "rb")
        self.partial = b""
        self.frame_s = 1.0 / fps
        self.last_read = None

    def close(self):
        self.trace.close()

    def moment(self, phase, at_least_s):
        """The first moment (monotonic) at `phase` (0 to 1) of a frame after its key
        read, at least `at_least_s` from now; None when no frame was paced yet."""
        self.partial += self.trace.read()
        *lines, self.partial = self.partial.split(b"\n")
        for line in lines:
            if b'"keys_read"' in line:
                self.last_read = json.loads(line)["clock_s"]
        if self.last_read is None:
            return None
        earliest = time.monotonic() + at_least_s
        frames = max(0, math.ceil((earliest - self.last_read) / self.frame_s - phase))
        return self.last_read + (frames + phase) * self.frame_s

    def wait_until_phase(self, phase, at_least_s):
        """Sleeps until moment(); false when no frame was paced yet."""
        at = self.moment(phase, at_least_s)
        if at is None:
            return False
        time.sleep(max(0.0, at - time.monotonic()))
        return True


def phases(count, rng):
    """`count` moments of the frame, one at random in each of `count` equal parts
    of it, in random order: the waits for the frame's key read then spread
    evenly over the frame, and their median does not wander from run to run."""
    spread_out = [(i + rng.random()) / count for i in range(count)]
    rng.shuffle(spread_out)
    return spread_out


def key_to_screen(binary, work, keys, fps):
    """Types "8" and "2" in turn at moments spread over the frame during a practice
    match at `fps`; for each, the time from its `key` event to the first screen
    whose SPEED differs from the one shown before the key, cut at the frame's key
    read (the `keys_read` event). Then "t" a few times,
    whose tune must be queued in the frame that reads it; and the spread of the
    frame intervals over the whole match."""
    game = Game(binary, ["--com1", "loop", "--fps", str(fps)], work, "latency")
    try:
        game.to_terminal()
        game.start_practice()
        time.sleep(1)
        rng = random.Random(1)
        grid = FrameGrid(game.trace_path, fps)
        try:
            # At least three frames apart, each at its own moment of the frame.
            for i, phase in enumerate(phases(keys, rng)):
                if not grid.wait_until_phase(phase, 3.0 / fps):
                    raise NotMeasured("no paced frames in the trace")
                game.type(b"8" if i % 2 == 0 else b"2")
            for phase in phases(max(6, keys // 6), rng):
                grid.wait_until_phase(phase, 3.0 / fps)
                game.type(b"t")
        finally:
            grid.close()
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
    events = events[start:]
    reads = [e["t"] for e in events if e.get("ev") == "keys_read"]
    latencies, waits, after_read, shown = [], [], [], None
    pending = None  # (time of the key, the speed shown when it came)
    for e in events:
        kind = e.get("ev")
        if kind == "screen" and e.get("mode") == 9:
            now = speed_text(e)
            if pending and now != pending[1]:
                latencies.append(1000.0 * (e["t"] - pending[0]))
                read = last_at_or_before(reads, e["t"])
                if read is not None and read >= pending[0]:
                    waits.append(1000.0 * (read - pending[0]))
                    after_read.append(1000.0 * (e["t"] - read))
                pending = None
            shown = now
        elif kind == "key" and e.get("code") in ("8", "2"):
            pending = (e["t"], shown)
    if len(latencies) < keys // 2:
        raise NotMeasured(f"only {len(latencies)} of {keys} keys were seen on the screen")
    out = dict(spread(latencies), keys=len(latencies), frame_ms=round(1000.0 / fps, 1))
    if waits:
        out["wait_for_the_read"] = spread(waits, 2)
        out["read_to_screen"] = spread(after_read, 3)
    out["tunes"] = tunes_in_their_frame(events, "t", "L60 MB CFCF")
    measured(out, "jitter", lambda: frame_jitter(events, fps))
    return out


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


def window_key_latency(display, window, trace, keys, fps):
    """Key to changed picture in the window: XTEST presses of "6" and "4" in turn
    (turn right and left, which change the standing tank's picture at once)
    against the first X DAMAGE
    report of the game's window, on the bench's monotonic clock. The trace's
    `keys_read` events carry the game's steady clock (the same clock), which cuts each
    key's time at the frame's key read and at the end of that frame's drawing:
    the wait for the read, the drawing and hand-over to the window, and the
    window's own part (its thread's wake-up, scaling, presenting, the X server)."""
    try:
        import window_latency
        grid = FrameGrid(trace, fps)
        moments = phases(keys, random.Random(1))

        def next_moment(i):
            at = grid.moment(moments[i], 3.0 / fps)
            if at is None:
                raise NotMeasured("no paced frames in the window's trace")
            return at

        try:
            found = window_latency.measure(display, window, keys, fps, next_moment=next_moment)
        finally:
            grid.close()
    except RuntimeError as why:
        raise NotMeasured(str(why))
    presses = found["presses"]
    if len(presses) < keys // 2:
        raise NotMeasured(f"only {len(presses)} of {keys} presses changed the picture")
    events = read_events(trace)
    offsets = sorted(e["clock_s"] - e["t"] for e in events if e.get("ev") == "keys_read")
    out = dict(spread([1000.0 * (p["damage"] - p["pressed"]) for p in presses]), keys=len(presses),
               frame_ms=round(found["frame_ms"], 1), stray_damage=found["stray_damage"], missed=found["missed"])
    if offsets:
        origin = statistics.median(offsets)
        reads = [origin + e["t"] for e in events if e.get("ev") == "keys_read"]
        ends = [origin + e["t"] for e in events if e.get("ev") == "frame"]
        waits, drawing, window_part = [], [], []
        for p in presses:
            read = last_at_or_before(reads, p["damage"])
            at = bisect.bisect_left(ends, read) if read is not None else len(ends)
            if read is None or read < p["pressed"] or at == len(ends) or ends[at] > p["damage"]:
                continue
            waits.append(1000.0 * (read - p["pressed"]))
            drawing.append(1000.0 * (ends[at] - read))
            window_part.append(1000.0 * (p["damage"] - ends[at]))
        if waits:
            out["wait_for_the_read"] = spread(waits, 2)
            out["read_to_frame_end"] = spread(drawing, 3)
            out["frame_end_to_damage"] = spread(window_part, 2)
    return out


def window_quiet(binary, work, seconds, latency_keys=0, fps=18):
    """The window on a private Xvfb: start-up to its first screen, resident memory,
    threads, wake-ups of idle terminal mode and of a practice match, and key to
    changed picture in that match (`latency_keys` keys, none for 0)."""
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
        # The whole line: Xvfb writes the number and the newline apart, and ends
        # if the pipe is closed between the two.
        said = b""
        while not said.endswith(b"\n"):
            chunk = os.read(read_end, 32)
            if not chunk:
                break
            said += chunk
        os.close(read_end)
        number = said.decode().strip()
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
            if latency_keys:
                window_id = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tank Duels"],
                                           env=env, check=True, timeout=30, capture_output=True,
                                           text=True).stdout.split()[0]
                measured(out, "latency", lambda: window_key_latency(f":{number}", int(window_id), trace,
                                                                   latency_keys, fps))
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
            measured(results, "window", lambda: window_quiet(binary, work, args.seconds, args.keys, args.fps))
    write_results(results, args.out)


if __name__ == "__main__":
    sys.exit(main())
