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
    parser.add_argument("--out")
    args = parser.parse_args()
    binary, peer = os.path.abspath(args.binary), os.path.abspath(args.peer)
    results = {}
    with tempfile.TemporaryDirectory(prefix="td-window-") as work:
        measured(results, "match", lambda: match_cpu(binary, peer, work, args.seconds, args.windows))
        measured(results, "startup", lambda: startups(binary, peer, work, args.starts))
    write_results(results, args.out)


if __name__ == "__main__":
    sys.exit(main())
