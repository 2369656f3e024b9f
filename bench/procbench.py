#!/usr/bin/env python3
"""Whole-process figures of Tank Duels, measured on the real headless program.

Drives `tankduels --headless` through its automation interface (keys on
standard input, the JSON trace) and reads the process's own CPU accounting
from /proc/PID/stat (user + system time, all threads). Writes one JSON object
of results; a figure that cannot be measured holds {"na": "reason"}.

  bench/procbench.py --binary build-bench/tankduels [--seconds 10] [--fps-seconds 5] [--out FILE]
"""
import argparse
import itertools
import json
import os
import pty
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")
ALT_P = b"\x00\x19"  # extended key: code 0, then scan code 25
# The keys a player presses in a lively match: speed, turns, shield, weapons.
MATCH_KEYS = b"888844S50669713A22D6F4"


class NotMeasured(Exception):
    """A figure that cannot be taken now; the text says why."""


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        stat = f.read()
    # Fields 14 and 15 (utime, stime), counted after the ")" ending the name.
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def cpu_share(proc, seconds):
    """Percent of one core that `proc` used over the next `seconds`."""
    before, started = cpu_ticks(proc.pid), time.monotonic()
    time.sleep(seconds)
    if proc.poll() is not None:
        raise NotMeasured(f"the process ended during the measurement (status {proc.returncode})")
    after, ended = cpu_ticks(proc.pid), time.monotonic()
    return round(100.0 * (after - before) / HZ / (ended - started), 2)


class Game:
    """One headless program with its trace read as it is written."""

    def __init__(self, binary, options, work, name):
        self.trace_path = os.path.join(work, f"{name}.trace.jsonl")
        self.err_path = os.path.join(work, f"{name}.stderr")
        open(self.trace_path, "w").close()
        with open(self.err_path, "w") as err:
            self.proc = subprocess.Popen(
                [binary, "--headless", "--trace", self.trace_path, "--screenshot-dir", work, *options],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=err, cwd=work,
                start_new_session=True)
        self.trace = open(self.trace_path, "rb")
        self.partial = b""
        self.events = []
        self.seen = 0  # events before this one have been matched already

    def read_trace(self):
        self.partial += self.trace.read()
        *lines, self.partial = self.partial.split(b"\n")
        for line in lines:
            if line.strip():
                self.events.append(json.loads(line))

    def wait_for(self, what, test, timeout_s):
        until = time.monotonic() + timeout_s
        while True:
            self.read_trace()
            for i in range(self.seen, len(self.events)):
                if test(self.events[i]):
                    self.seen = i + 1
                    return self.events[i]
            if self.proc.poll() is not None:
                self.read_trace()
                raise NotMeasured(f"the program ended before {what} (status {self.proc.returncode}"
                                  f"{self.stderr_hint()})")
            if time.monotonic() > until:
                raise NotMeasured(f"no {what} within {timeout_s} s")
            time.sleep(0.01)

    def wait_screen(self, text, timeout_s=30):
        return self.wait_for(f'"{text}" on the screen',
                             lambda e: e.get("ev") == "screen" and any(text in row for row in e["text"]),
                             timeout_s)

    def stderr_hint(self):
        with open(self.err_path, errors="replace") as f:
            first = f.readline().strip()
        return f": {first}" if first else ""

    def type(self, keys):
        self.proc.stdin.write(keys)
        self.proc.stdin.flush()

    def to_terminal(self, during_title=None):
        """Answers the start-up questions as a player does; returns at terminal mode.
        `during_title` runs while the title screen waits its seven seconds."""
        self.wait_screen("EGA or VGA", 15)
        self.type(b"y\r")
        if during_title:
            during_title()
        self.wait_screen("Enter 1,2,3")  # after the title screen
        self.type(b"\r")
        self.wait_screen("Enter 1 or 2")
        self.type(b"\r")
        self.wait_screen("All correct")
        self.type(b"\r")
        self.wait_screen("ALT+Q-START GAME")

    def start_practice(self):
        self.type(ALT_P)
        self.wait_for("the practice match", lambda e: e.get("ev") == "match", 10)

    def frames(self):
        self.read_trace()
        return [e for e in self.events if e.get("ev") == "frame"]

    def close(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdin.close()
        self.trace.close()


def frame_rate(frames):
    if len(frames) < 2 or frames[-1]["t"] <= frames[0]["t"]:
        raise NotMeasured("fewer than two frames in the trace")
    return round((frames[-1]["n"] - frames[0]["n"]) / (frames[-1]["t"] - frames[0]["t"]), 1)


def measured(results, name, action):
    try:
        results[name] = action()
    except NotMeasured as why:
        results[name] = {"na": str(why)}
    except (OSError, ValueError, KeyError) as why:
        results[name] = {"na": f"{type(why).__name__}: {why}"}


def unthrottled_practice(binary, work, seconds):
    """Frames a second of a practice match with --fps 0, keys pressed throughout."""
    game = Game(binary, ["--fps", "0", "--com1", "loop"], work, "unthrottled")
    try:
        game.to_terminal()
        game.start_practice()
        keys = itertools.cycle(MATCH_KEYS)
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            game.type(bytes([next(keys)]))
            time.sleep(0.05)
        if game.proc.poll() is not None:
            raise NotMeasured(f"the program ended during the match (status {game.proc.returncode})")
        frames = game.frames()
        return {"fps": frame_rate(frames), "frames": len(frames), "seconds": seconds}
    finally:
        game.close()


def idle_cpu(binary, work, seconds):
    """CPU of the title's wait, of idle terminal mode on a pseudo-terminal, and of
    a practice match at the default --fps with no keys pressed."""
    game = Game(binary, ["--com1", "pty"], work, "idle")
    out = {}
    try:
        def title():
            time.sleep(0.5)
            measured(out, "title", lambda: cpu_share(game.proc, 5))

        game.to_terminal(during_title=title)
        time.sleep(1)
        measured(out, "terminal", lambda: cpu_share(game.proc, seconds))
        game.start_practice()
        time.sleep(1)
        first = len(game.frames())
        measured(out, "practice", lambda: cpu_share(game.proc, seconds))
        frames = game.frames()[first:]
        measured(out, "practice_fps", lambda: frame_rate(frames))
    finally:
        game.close()
    return out


def picocom_idle(work, seconds):
    """CPU of picocom idle on one end of a socat pseudo-terminal pair."""
    for tool in ("socat", "picocom"):
        if not shutil.which(tool):
            raise NotMeasured(f"{tool} is not installed")
    ends = [os.path.join(work, "pty-a"), os.path.join(work, "pty-b")]
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={ends[0]}", f"pty,raw,echo=0,link={ends[1]}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    picocom = None
    master, slave = pty.openpty()  # picocom's own terminal, as a user's would be
    try:
        for _ in range(500):
            if all(os.path.exists(e) for e in ends):
                break
            time.sleep(0.01)
        else:
            raise NotMeasured("socat made no pseudo-terminals")
        picocom = subprocess.Popen(["picocom", "-q", "-b", "9600", ends[0]], stdin=slave, stdout=slave,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(1)
        return cpu_share(picocom, seconds)
    finally:
        for proc in (picocom, socat):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(5)
        os.close(master)
        os.close(slave)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=10, help="each CPU measurement (default 10)")
    parser.add_argument("--fps-seconds", type=float, default=5, help="the unthrottled match (default 5)")
    parser.add_argument("--out", help="write the JSON here (default standard output)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)

    results = {}
    with tempfile.TemporaryDirectory(prefix="td-bench-") as work:
        if not os.access(args.binary, os.X_OK):
            reason = {"na": f"no program at {args.binary}"}
            results.update(unthrottled=reason, idle=reason)
        else:
            measured(results, "unthrottled", lambda: unthrottled_practice(args.binary, work, args.fps_seconds))
            measured(results, "idle", lambda: idle_cpu(args.binary, work, args.seconds))
        measured(results, "picocom", lambda: picocom_idle(work, args.seconds))
    text = json.dumps(results, indent=1)
    if args.out:
        with open(args.out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)


if __name__ == "__main__":
    sys.exit(main())
