#!/usr/bin/env python3
"""Whole-process figures of Tank Duels, measured on the real headless program.

Drives `tankduels --headless` through its automation interface (keys on
standard input, the JSON trace) and reads the scheduler's own accounting of
the process: nanoseconds on a processor and the times a thread was put on one
(wake-ups), summed over all threads from /proc/PID/task/*/schedstat. Writes one
JSON object of results; a figure that cannot be measured holds {"na": "reason"}.

  bench/procbench.py --binary build-bench/tankduels [--seconds 10] [--fps-seconds 5]
                     [--match-seconds 5] [--soak-frames N [--seed S]] [--out FILE]
"""
import argparse
import itertools
import json
import os
import pty
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import frame_messages
import line_time

ALT_P = b"\x00\x19"  # extended keys: code 0, then the scan code
ALT_Q = b"\x00\x10"
# A lively player: the shield raised once (its tune holds up the frame loop for
# a sixth of a second, as it always did), then a key every 150 ms: speed, turns,
# phaser, torpedoes. Faster typing would fill the note queue and measure tunes.
SHIELD = b"S"
MATCH_KEYS = b"8848506697130A2D6F4"
KEY_INTERVAL_S = 0.15


class NotMeasured(Exception):
    """A figure that cannot be taken now; the text says why."""


def sched_totals(pid):
    """(nanoseconds on a processor, wake-ups) of all the process's threads so far."""
    import feel  # here, not at the top: feel imports this module

    counts = feel.sched_counts(pid).values()
    return sum(c[0] for c in counts), sum(c[1] for c in counts)


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise NotMeasured("no VmRSS in /proc")


def quiet(procs, seconds):
    """Percent of one core and wake-ups a second of each process in `procs`
    (name -> Popen) over the same `seconds`."""
    before, started = {k: sched_totals(p.pid) for k, p in procs.items()}, time.monotonic()
    time.sleep(seconds)
    for name, p in procs.items():
        if p.poll() is not None:
            raise NotMeasured(f"{name} ended during the measurement (status {p.returncode})")
    after, span = {k: sched_totals(p.pid) for k, p in procs.items()}, time.monotonic() - started
    return {k: {"cpu_percent": round(100.0 * (after[k][0] - before[k][0]) / 1e9 / span, 3),
                "wakeups_per_s": round((after[k][1] - before[k][1]) / span, 1)} for k in procs}


def cpu_share(proc, seconds):
    """Percent of one core that `proc` used over the next `seconds`."""
    return quiet({"the program": proc}, seconds)["the program"]["cpu_percent"]


class Game:
    """One headless program with its trace read as it is written."""

    def __init__(self, binary, options, work, name, program=None, keep_frames=False):
        """`program`: another player's command in place of `binary --headless`
        (the browser's, tests/web/player.mjs), taking the same options;
        `keep_frames`: every frame's messages are kept (frame_log)."""
        self.trace_path = os.path.join(work, f"{name}.trace.jsonl")
        self.err_path = os.path.join(work, f"{name}.stderr")
        open(self.trace_path, "w").close()
        with open(self.err_path, "w") as err:
            self.proc = subprocess.Popen(
                [*(program or [binary, "--headless"]), "--trace", self.trace_path, "--screenshot-dir", work,
                 *options],
                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=err, cwd=work,
                start_new_session=True)
        self.trace = open(self.trace_path, "rb")
        self.partial = b""
        self.events = []
        self.seen = 0  # events before this one have been matched already
        # Only the events waited for are kept (no frames, no screens during a
        # match), so that a long run needs no memory; frames and sent bytes are
        # counted instead.
        self.in_match = False
        self.frame_count, self.last_frame, self.tx_bytes = 0, None, 0
        self.mark = None  # the counts at the start of a measured time
        # Frames that came later than this after the one before, counted from
        # start_window (None: not counted), and the longest gap seen.
        self.late_after_s, self.late_frames, self.longest_gap_s = None, 0, 0.0
        # The numbers of those frames, and of the frames that queued a tune (a
        # full sound queue holds the game until a note has played, as it always
        # did), over the measured time.
        self.late_numbers, self.tune_numbers = [], set()
        self.rss_kb = []  # resident memory at its start and end
        self.cpu_share = None  # CPU over it
        # Every frame's messages, sent and read, for a two-player match's
        # comparison of the two sides (frame_messages.py); kept only when asked.
        self.frame_log = frame_messages.FrameLog() if keep_frames else None

    def read_trace(self):
        self.partial += self.trace.read()
        *lines, self.partial = self.partial.split(b"\n")
        for line in lines:
            if line.strip():
                event = json.loads(line)
                kind = event.get("ev")
                if self.frame_log:
                    self.frame_log.add(event)
                if kind == "frame":
                    self.frame_count += 1
                    if self.late_after_s is not None and self.last_frame is not None:
                        gap = event["t"] - self.last_frame["t"]
                        if gap > self.late_after_s:
                            self.late_frames += 1
                            self.late_numbers.append(event["n"])
                        self.longest_gap_s = max(self.longest_gap_s, gap)
                    self.last_frame = event
                elif kind == "tune" and self.late_after_s is not None and self.last_frame is not None:
                    self.tune_numbers.add(self.last_frame["n"] + 1)
                elif kind == "tx":
                    self.tx_bytes += len(event["data"])
                elif kind in ("match", "end"):
                    self.in_match = kind == "match"
                if kind in ("match", "end", "failure", "exit", "page") or (kind == "screen" and not self.in_match):
                    self.events.append(event)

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

    def to_terminal(self, during_title=None, speed=b"", port=b""):
        """Answers the start-up questions as a player does; returns at terminal mode.
        `during_title` runs while the title screen waits its seven seconds; `speed`
        and `port` are the line set-up's answers (empty: 1200 bit/s on COM1)."""
        self.wait_screen("EGA or VGA", 15)
        self.type(b"y\r")
        if during_title:
            during_title()
        self.wait_screen("Enter 1,2,3")  # after the title screen
        self.type(speed + b"\r")
        self.wait_screen("Enter 1 or 2")
        self.type(port + b"\r")
        self.wait_screen("All correct")
        self.type(b"\r")
        self.wait_screen("ALT+Q-START GAME")

    def start_practice(self):
        self.type(ALT_P)
        self.wait_for("the practice match", lambda e: e.get("ev") == "match", 10)

    def start_window(self, late_after_s=None):
        self.read_trace()
        self.late_after_s, self.late_frames, self.longest_gap_s = late_after_s, 0, 0.0
        self.late_numbers, self.tune_numbers = [], set()
        if self.last_frame is None:
            raise NotMeasured("no frame in the trace")
        self.mark = (self.frame_count, self.last_frame, self.tx_bytes, sched_totals(self.proc.pid)[0],
                     time.monotonic())
        self.rss_kb = [resident_kb(self.proc.pid)]

    def end_window(self):
        """Frames, frames a second and bytes sent since start_window."""
        if self.proc.poll() is not None:
            raise NotMeasured(f"the program ended during the match (status {self.proc.returncode})")
        ns, now = sched_totals(self.proc.pid)[0], time.monotonic()
        self.rss_kb.append(resident_kb(self.proc.pid))
        self.read_trace()
        count, first, sent, ns0, started = self.mark
        self.cpu_share = round(100.0 * (ns - ns0) / 1e9 / (now - started), 3)
        last = self.last_frame
        if last["n"] <= first["n"] or last["t"] <= first["t"]:
            raise NotMeasured("fewer than two frames in the measured time")
        return {"frames": self.frame_count - count, "tx_bytes": self.tx_bytes - sent,
                "fps": round((last["n"] - first["n"]) / (last["t"] - first["t"]), 1),
                "late_frames": self.late_frames,
                "longest_gap_ms": round(1000.0 * self.longest_gap_s, 1)}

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


def play(seconds, *games, late_after_s=None, others=()):
    """Plays the key script on every game for `seconds` after a short warm-up;
    returns each game's figures of that time (see Game.end_window). `others`
    (programs without a trace, their standard input a pipe) get the same keys."""
    def type_all(key):
        for g in games:
            g.type(key)
        for p in others:
            p.stdin.write(key)
            p.stdin.flush()

    type_all(SHIELD)
    time.sleep(0.5)
    for g in games:
        g.start_window(late_after_s)
    keys = itertools.cycle(MATCH_KEYS)
    until = time.monotonic() + seconds
    while time.monotonic() < until:
        type_all(bytes([next(keys)]))
        time.sleep(KEY_INTERVAL_S)
    return [g.end_window() for g in games]


def measured(results, name, action):
    try:
        results[name] = action()
    except NotMeasured as why:
        results[name] = {"na": str(why)}
    except (OSError, ValueError, KeyError) as why:
        results[name] = {"na": f"{type(why).__name__}: {why}"}


def unthrottled_practice(binary, work, seconds):
    """Frames a second of a practice match with --fps 0 and the key script."""
    game = Game(binary, ["--fps", "0", "--com1", "loop"], work, "unthrottled")
    try:
        game.to_terminal()
        game.start_practice()
        figures = play(seconds, game)[0]
        return {"fps": figures["fps"], "frames": figures["frames"], "seconds": seconds, "rss_kb": game.rss_kb}
    finally:
        game.close()


def idle_cpu(binary, work, seconds):
    """CPU and wake-ups of the title's wait, of idle terminal mode on a
    pseudo-terminal (beside picocom idle over the same seconds), and of a
    practice match at the default --fps, with no keys and with the key script."""
    import match_figures  # here, not at the top: it imports this module

    game = Game(binary, ["--com1", "pty"], work, "idle")
    out = {}
    try:
        def title():
            time.sleep(0.5)
            measured(out, "title", lambda: quiet({"the program": game.proc}, 5)["the program"])

        game.to_terminal(during_title=title)
        time.sleep(1)

        def terminal():
            both = match_figures.beside_picocom(game.proc, work, seconds)
            out["picocom"] = both["picocom"]
            return both["ours"]

        measured(out, "terminal", terminal)
        game.start_practice()
        time.sleep(1)

        def practice():
            game.start_window()
            figures = quiet({"the program": game.proc}, seconds)["the program"]
            figures["fps"] = game.end_window()["fps"]
            return figures

        measured(out, "practice", practice)

        def practice_keys():
            figures = play(seconds, game)[0]
            return {"cpu_percent": game.cpu_share, "fps": figures["fps"]}

        measured(out, "practice_keys", practice_keys)
    finally:
        game.close()
    return out


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def in_parallel(*actions):
    """Runs the actions on threads of their own; raises the first failure."""
    failures = []

    def run(action):
        try:
            action()
        except Exception as why:  # handed to the caller below
            failures.append(why)

    threads = [threading.Thread(target=run, args=(a,)) for a in actions]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if failures:
        raise failures[0]


def modem_pair(binary, work, bits_per_second, name, fps=0, keep_frames=False):
    """Two programs on COM1 and COM2 behind virtual modems on loopback, in
    terminal mode and joined by a call (auto-answer and ATD)."""
    answer = {1200: b"1", 2400: b"2", 9600: b"3"}[bits_per_second]
    listen_a, listen_b = free_port(), free_port()
    a = Game(binary, ["--fps", str(fps), "--com1", f"modem:127.0.0.1:{listen_a}"], work, f"{name}a", keep_frames=keep_frames)
    b = Game(binary, ["--fps", str(fps), "--com2", f"modem:127.0.0.1:{listen_b}"], work, f"{name}b", keep_frames=keep_frames)
    try:
        in_parallel(lambda: a.to_terminal(speed=answer), lambda: b.to_terminal(speed=answer, port=b"2"))
        b.type(b"ATS0=1\r")  # auto-answer
        b.wait_screen("OK", 10)
        a.type(f"ATD127.0.0.1:{listen_b}\r".encode())
        a.wait_screen("CONNECT", 15)
        b.wait_screen("CONNECT", 15)
    except BaseException:
        a.close()
        b.close()
        raise
    return a, b


def start_match(a, b):
    """ALT+Q on the first side; returns once both play."""
    a.type(ALT_Q)
    in_parallel(*[lambda g=g: g.wait_for("the match", lambda e: e.get("ev") == "match", 15) for g in (a, b)])


def soak_memory(binary, work, frames, seed):
    """Resident memory of both sides every thousand frames of matches over the
    virtual modem at 9600 bit/s, random keys from a seeded generator; a match
    that ends is followed by the next one."""
    a, b = modem_pair(binary, work, 9600, "soak")
    rng = random.Random(seed)
    keys = b"8+2-FDT4679135 0AS"  # every command key but "/", which leaves the match
    samples = {"a": [], "b": []}
    matches = 1
    try:
        start_match(a, b)
        counted = 1000
        deadline = time.monotonic() + frames / 5 + 120
        while counted <= frames:
            for g in (a, b):
                g.type(bytes([rng.choice(keys)]))
            time.sleep(KEY_INTERVAL_S)
            for g in (a, b):
                g.read_trace()
                if g.proc.poll() is not None:
                    raise NotMeasured(f"a side ended after {g.frame_count} frames (status {g.proc.returncode})")
            while min(a.frame_count, b.frame_count) >= counted:
                for side, g in (("a", a), ("b", b)):
                    samples[side].append([counted, resident_kb(g.proc.pid)])
                counted += 1000
            if not (a.in_match or b.in_match):  # both sides back in terminal mode after the match end
                in_parallel(*[lambda g=g: g.wait_screen("ALT+Q-START GAME", 20) for g in (a, b)])
                start_match(a, b)
                matches += 1
            if time.monotonic() > deadline:
                raise NotMeasured(f"only {min(a.frame_count, b.frame_count)} frames in the time allowed")
        return {"frames": frames, "seed": seed, "matches": matches, "rss_kb": samples,
                "frames_apart": abs(a.frame_count - b.frame_count)}
    finally:
        a.close()
        b.close()


def modem_match(binary, work, bits_per_second, seconds):
    """Two programs joined by their virtual modems, paced at the line speed, play
    a match with --fps 0 and the key script on both sides: frames a second and
    the bytes each frame sent, against the line's own limit for those bytes."""
    a, b = modem_pair(binary, work, bits_per_second, f"modem{bits_per_second}", keep_frames=True)
    try:
        start_match(a, b)
        out = {}
        played = play(seconds, a, b)
        # Where the measured frames' time went (bench/line_time.py), and what
        # each side read of the other's messages over the whole match.
        for g in (a, b):
            g.read_trace()
        spent = line_time.breakdown(a.trace_path, b.trace_path, bits_per_second, -1,
                                    {side: g.mark[1]["n"] for side, g in zip("ab", (a, b))})
        seen = {"a": frame_messages.compare(a.frame_log.matches[-1], b.frame_log.matches[-1]),
                "b": frame_messages.compare(b.frame_log.matches[-1], a.frame_log.matches[-1])}
        for side, game, figures in zip("ab", (a, b), played):
            per_frame = figures["tx_bytes"] / max(1, figures["frames"])
            out[side] = {"fps": figures["fps"], "frames": figures["frames"], "cpu": game.cpu_share,
                         "bytes_per_frame": round(per_frame, 1),
                         "line_limit_fps": round(bits_per_second / 10 / per_frame, 1) if per_frame else None,
                         **{k: spent[side][k] for k in ("seconds", "line_s", "tune_s", "turns_s", "rest_s",
                                                        "frames_behind", "share_without_tunes")},
                         **{k: seen[side][k] for k in ("stale_frames", "lost_weapon_messages",
                                                        "weapon_messages", "faults_after_a_tune")}}
        return out
    finally:
        a.close()
        b.close()


def write_results(results, out):
    """The figures as JSON, into the file `out`, or on standard output without one."""
    text = json.dumps(results, indent=1)
    if out:
        with open(out, "w") as f:
            f.write(text + "\n")
    else:
        print(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=10, help="each CPU measurement (default 10)")
    parser.add_argument("--fps-seconds", type=float, default=5, help="the unthrottled match (default 5)")
    parser.add_argument("--match-seconds", type=float, default=5,
                        help="each match over the virtual modem (default 5)")
    parser.add_argument("--soak-frames", type=int, default=0,
                        help="also the resident memory over this many frames of matches (0: none)")
    parser.add_argument("--seed", type=int, default=1, help="of the soak's random keys (default 1)")
    parser.add_argument("--out", help="write the JSON here (default standard output)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)

    results = {}
    with tempfile.TemporaryDirectory(prefix="td-bench-") as work:
        if not os.access(args.binary, os.X_OK):
            reason = {"na": f"no program at {args.binary}"}
            results.update(unthrottled=reason, idle=reason, modem1200=reason, modem2400=reason, modem9600=reason,
                           paced1200=reason, paced9600=reason, trace_cost=reason)
        else:
            measured(results, "unthrottled", lambda: unthrottled_practice(args.binary, work, args.fps_seconds))
            measured(results, "idle", lambda: idle_cpu(args.binary, work, args.seconds))
            for speed in (1200, 2400, 9600):
                measured(results, f"modem{speed}",
                         lambda speed=speed: modem_match(args.binary, work, speed, args.match_seconds))
            import match_figures
            for speed in (1200, 9600):
                measured(results, f"paced{speed}", lambda speed=speed: match_figures.paced_match(
                    args.binary, work, speed, args.match_seconds))
            measured(results, "trace_cost", lambda: match_figures.trace_cost(args.binary, work, args.fps_seconds))
        if args.soak_frames and os.access(args.binary, os.X_OK):
            measured(results, "soak", lambda: soak_memory(args.binary, work, args.soak_frames, args.seed))
    write_results(results, args.out)


if __name__ == "__main__":
    # Run as the module the other bench scripts import, so that they share its
    # classes (a NotMeasured raised there is caught here).
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import procbench

    sys.exit(procbench.main())
