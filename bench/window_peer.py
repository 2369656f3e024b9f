#!/usr/bin/env python3
"""The window against a bare SDL2 window (tankduels_bare_window), each on a
private Xvfb of its own: CPU of the program and of its X server in a practice
match at the default --fps with a key script typed into the window, and the
start-up to the first screen.

Both windows run at once for the whole measurement and get the same keys (one
xdotool a window, a key every 150 ms), so that whatever else the machine does
falls on both alike; every measured window covers both over the same seconds,
each side's CPU from the scheduler's nanoseconds of all its threads
(/proc/PID/task/*/schedstat). Start-up is timed from the start of the process to
its first screen (the game's trace; the bare window's "shown"), the two in turn.

  bench/window_peer.py --binary build-bench/tankduels --peer build-bench/tankduels_bare_window
                       [--seconds 5] [--windows 3] [--starts 5] [--out FILE]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import feel  # noqa: E402
from procbench import NotMeasured, measured, write_results  # noqa: E402

# The key script of the headless rows (bench/procbench.py), as key names: the
# shield once, then speed, turns, phaser, torpedoes.
SHIELD = "s"
MATCH_KEYS = "8 8 4 8 5 0 6 6 9 7 1 3 0 a 2 d 6 f 4".split()
KEY_DELAY_MS = 150


def cpu_ns(pid):
    """Nanoseconds on a processor of all of the process's threads so far."""
    return sum(ns for ns, _runs, _voluntary in feel.sched_counts(pid).values())


class Xvfb:
    """A private X server on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_end)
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
            self.close()
            raise NotMeasured("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}", SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE="/dev/null")

    def xdotool(self, *args, timeout=30):
        return subprocess.run(["xdotool", *args], env=self.env, check=True, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout

    def focus(self, name):
        """Gives the window named `name` the keyboard; returns its size."""
        window = self.xdotool("search", "--sync", "--onlyvisible", "--name", name).split()[0]
        self.xdotool("windowfocus", "--sync", window)
        geometry = self.xdotool("getwindowgeometry", "--shell", window)
        size = dict(line.split("=", 1) for line in geometry.split())
        return int(size["WIDTH"]), int(size["HEIGHT"])

    def typing(self, keys, delay_ms):
        """One xdotool typing `keys` into the focused window, `delay_ms` apart."""
        return subprocess.Popen(["xdotool", "key", "--delay", str(delay_ms), *keys], env=self.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def ended(proc):
    if proc is not None and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def frames_of(trace):
    return [e for e in feel.read_events(trace) if e.get("ev") == "frame"]


def match_cpu(binary, peer, work, seconds, windows):
    """CPU of the two windows and of their X servers over the same seconds."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise NotMeasured(f"needs {tool}")
    if not os.access(peer, os.X_OK):
        raise NotMeasured(f"no bare window at {peer}")
    ours_x = theirs_x = game = bare = None
    typists = []
    try:
        ours_x, theirs_x = Xvfb(), Xvfb()
        trace = os.path.join(work, "window-match.trace.jsonl")
        # Sound on, into nothing: the bare window has its device open as well.
        game = subprocess.Popen([binary, "--trace", trace, "--com1", "loop"], env=ours_x.env, cwd=work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(work, "window-match.stderr"), "w"))
        size = ours_x.focus("^Tank Duels")
        ours_x.xdotool("key", "--delay", "40", "y", "Return")
        time.sleep(8)  # the title's seven seconds
        ours_x.xdotool("key", "--delay", "40", "Return", "Return", "Return")
        time.sleep(1.5)
        ours_x.xdotool("key", "alt+p")
        bare = subprocess.Popen([peer, "--size", f"{size[0]}x{size[1]}"], env=theirs_x.env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        theirs_x.focus("^Bare window")
        time.sleep(1)
        if not any(e.get("ev") == "match" for e in feel.read_events(trace)):
            raise NotMeasured("the window's practice match did not start")
        for x in (ours_x, theirs_x):
            x.xdotool("key", SHIELD)
        time.sleep(0.5)
        # Enough keys for every window; each xdotool is ended at the end.
        count = int((seconds * windows + 2) * 1000 / KEY_DELAY_MS) + 1
        script = [MATCH_KEYS[i % len(MATCH_KEYS)] for i in range(count)]
        typists = [x.typing(script, KEY_DELAY_MS) for x in (ours_x, theirs_x)]
        time.sleep(0.5)
        procs = {"ours": game.pid, "ours_x": ours_x.proc.pid, "peer": bare.pid, "peer_x": theirs_x.proc.pid}
        samples = {k: [] for k in procs}
        fps = []
        for _ in range(windows):
            before = {k: cpu_ns(pid) for k, pid in procs.items()}
            first, started = frames_of(trace)[-1], time.monotonic()
            time.sleep(seconds)
            after = {k: cpu_ns(pid) for k, pid in procs.items()}
            span = time.monotonic() - started
            last = frames_of(trace)[-1]
            for p in (game, bare):
                if p.poll() is not None:
                    raise NotMeasured(f"a window ended during the measurement (status {p.returncode})")
            for k in procs:
                samples[k].append(100.0 * (after[k] - before[k]) / 1e9 / span)
            if last["t"] > first["t"]:
                fps.append((last["n"] - first["n"]) / (last["t"] - first["t"]))
        out = {k: round(statistics.median(v), 2) for k, v in samples.items()}
        out["samples"] = {k: [round(x, 2) for x in v] for k, v in samples.items()}
        out["fps"] = round(statistics.median(fps), 1) if fps else None
        out["size"] = f"{size[0]}x{size[1]}"
        out["seconds"], out["windows"] = seconds, windows
        return out
    finally:
        for p in typists:
            ended(p)
        ended(game)
        ended(bare)
        for x in (ours_x, theirs_x):
            if x:
                x.close()


def events_of(trace, kind):
    return [e for e in feel.read_events(trace) if e.get("ev") == kind]


def wait_event(trace, kind, count, timeout_s):
    until = time.monotonic() + timeout_s
    while len(events_of(trace, kind)) < count:
        if time.monotonic() > until:
            raise NotMeasured(f"no {kind} event {count} within {timeout_s} s")
        time.sleep(0.02)


def start_game(binary, x, work, name, options):
    """The game in the window on `x`, through its start-up to terminal mode."""
    trace = os.path.join(work, f"{name}.trace.jsonl")
    game = subprocess.Popen([binary, "--trace", trace, *options], env=x.env, cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(work, f"{name}.stderr"), "w"))
    x.focus("^Tank Duels")
    x.xdotool("key", "--delay", "40", "y", "Return")
    return game, trace


def bot_cpu(binary, peer, work, seconds):
    """The window playing the computer (bot:3 behind COM1 at 9600 bit/s), the
    window in a practice match and the bare window, all three at once, each on
    an Xvfb of its own, the same keys typed into each. Measured only while the
    computer's matches run (from each match's start to its end in the trace,
    ALT+Q again after each), the other two over the same moments: CPU of each
    program and its X server, and the wake-ups of each program."""
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise NotMeasured(f"needs {tool}")
    xs, procs_started, typists = [], [], []
    try:
        xs = [Xvfb(), Xvfb(), Xvfb()]
        bot, bot_trace = start_game(binary, xs[0], work, "bot", ["--com1", "bot:3", "--seed", "7"])
        practice, practice_trace = start_game(binary, xs[1], work, "practice", ["--com1", "loop"])
        procs_started += [bot, practice]
        time.sleep(8)  # the title's seven seconds
        xs[0].xdotool("key", "--delay", "40", "3", "Return", "Return", "Return")
        xs[1].xdotool("key", "--delay", "40", "Return", "Return", "Return")
        time.sleep(1.5)
        xs[1].xdotool("key", "alt+p")
        size = xs[1].focus("^Tank Duels")
        bare = subprocess.Popen([peer, "--size", f"{size[0]}x{size[1]}"], env=xs[2].env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs_started.append(bare)
        xs[2].focus("^Bare window")
        time.sleep(1)
        procs = {"bot": bot.pid, "bot_x": xs[0].proc.pid, "practice": practice.pid, "practice_x": xs[1].proc.pid,
                 "peer": bare.pid, "peer_x": xs[2].proc.pid}
        totals = {k: 0 for k in procs}
        wakes = {k: 0 for k in ("bot", "practice", "peer")}
        frames, span, matches = 0, 0.0, 0
        ratios, threads = [], 0
        count = int((seconds * 3 + 60) * 1000 / KEY_DELAY_MS) + 1
        script = [MATCH_KEYS[i % len(MATCH_KEYS)] for i in range(count)]
        typists = [x.typing(script, KEY_DELAY_MS) for x in xs[1:]]
        until = time.monotonic() + seconds * 3 + 60
        while span < seconds and time.monotonic() < until:
            matches += 1
            xs[0].xdotool("key", "alt+q")
            wait_event(bot_trace, "match", matches, 20)
            xs[0].xdotool("key", SHIELD)
            before = {k: cpu_ns(pid) for k, pid in procs.items()}
            woke = {k: sum(r for _ns, r, _v in feel.sched_counts(procs[k]).values()) for k in wakes}
            first, started = len(events_of(bot_trace, "frame")), time.monotonic()
            finger = xs[0].typing(script[:int(60 * 1000 / KEY_DELAY_MS)], KEY_DELAY_MS)
            try:
                # Up to the match's last frame: its end (the loser's waits and
                # the result) is measured by no one.
                # A long match is measured for at most the seconds asked, and
                # then played to its end unmeasured.
                seen, last_new = first, time.monotonic()
                while (len(events_of(bot_trace, "end")) < matches and time.monotonic() - last_new < 0.25
                       and time.monotonic() - started < seconds):
                    if time.monotonic() > until:
                        raise NotMeasured("the match against the computer did not end")
                    now_frames = len(events_of(bot_trace, "frame"))
                    if now_frames != seen:
                        seen, last_new = now_frames, time.monotonic()
                    time.sleep(0.02)
            finally:
                ended(finger)
            after = {k: cpu_ns(pid) for k, pid in procs.items()}
            span += time.monotonic() - started
            for k in procs:
                totals[k] += after[k] - before[k]
            practice_ns = after["practice"] - before["practice"] + after["practice_x"] - before["practice_x"]
            if time.monotonic() - started >= 1 and practice_ns > 0:
                ratios.append(round((after["bot"] - before["bot"] + after["bot_x"] - before["bot_x"]) / practice_ns, 2))
            threads = len(os.listdir(f"/proc/{bot.pid}/task"))
            for k in wakes:
                wakes[k] += sum(r for _ns, r, _v in feel.sched_counts(procs[k]).values()) - woke[k]
            frames += len(events_of(bot_trace, "frame")) - first
            for p in procs_started:
                if p.poll() is not None:
                    raise NotMeasured(f"a window ended during the measurement (status {p.returncode})")
            xs[0].xdotool("key", "slash")  # a match still on is given up
            wait_event(bot_trace, "end", matches, 20)
            time.sleep(9)  # the match end's seconds, back to terminal mode
        if span <= 0:
            raise NotMeasured("no match against the computer was measured")
        out = {k: round(100.0 * v / 1e9 / span, 2) for k, v in totals.items()}
        out["wakeups_per_s"] = {k: round(v / span, 1) for k, v in wakes.items()}
        out["bot_frames_per_s"] = round(frames / span, 1)
        out["bot_cpu_ms_per_frame"] = round(totals["bot"] / 1e6 / max(1, frames), 3)
        out["seconds"], out["matches"] = round(span, 1), matches
        # Each match's own ratio of the two (those of a second or more).
        out["ratio_per_match"], out["bot_threads"] = ratios, threads
        return out
    finally:
        for p in typists:
            ended(p)
        for p in procs_started:
            ended(p)
        for x in xs:
            x.close()


def startups(binary, peer, work, starts):
    """Start to the first screen, the game's window and the bare one in turn."""
    if not shutil.which("Xvfb"):
        raise NotMeasured("needs Xvfb")
    if not os.access(peer, os.X_OK):
        raise NotMeasured(f"no bare window at {peer}")
    ours, theirs = [], []
    x = Xvfb()
    try:
        for i in range(starts):
            trace = os.path.join(work, f"start{i}.trace.jsonl")
            started = time.monotonic()
            game = subprocess.Popen([binary, "--trace", trace, "--com1", "loop"], env=x.env, cwd=work,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
            try:
                until = started + 20
                while not (os.path.exists(trace) and any(e.get("ev") == "screen" for e in feel.read_events(trace))):
                    if game.poll() is not None or time.monotonic() > until:
                        raise NotMeasured(f"the window showed no screen (status {game.poll()})")
                    time.sleep(0.002)
                ours.append(1000.0 * (time.monotonic() - started))
            finally:
                ended(game)
            started = time.monotonic()
            bare = subprocess.Popen([peer], env=x.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            try:
                if bare.stdout.readline().strip() != b"shown":
                    raise NotMeasured(f"the bare window showed nothing (status {bare.poll()})")
                theirs.append(1000.0 * (time.monotonic() - started))
            finally:
                ended(bare)
                bare.stdout.close()
    finally:
        x.close()
    return {"ours_ms": round(statistics.median(ours), 1), "peer_ms": round(statistics.median(theirs), 1),
            "ours_all": [round(v, 1) for v in ours], "peer_all": [round(v, 1) for v in theirs]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--peer", required=True)
    parser.add_argument("--seconds", type=float, default=5, help="each measured window (default 5)")
    parser.add_argument("--windows", type=int, default=3, help="measured windows, medians (default 3)")
    parser.add_argument("--starts", type=int, default=5, help="start-ups of each (default 5)")
    parser.add_argument("--bot", action="store_true",
                        help="only the window against the computer, beside a practice match and the bare window")
    parser.add_argument("--out")
    args = parser.parse_args()
    binary, peer = os.path.abspath(args.binary), os.path.abspath(args.peer)
    results = {}
    with tempfile.TemporaryDirectory(prefix="td-window-") as work:
        if args.bot:
            measured(results, "bot", lambda: bot_cpu(binary, peer, work, args.seconds * args.windows))
            write_results(results, args.out)
            return 0
        measured(results, "match", lambda: match_cpu(binary, peer, work, args.seconds, args.windows))
        measured(results, "startup", lambda: startups(binary, peer, work, args.starts))
    write_results(results, args.out)


if __name__ == "__main__":
    sys.exit(main())
