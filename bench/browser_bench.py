#!/usr/bin/env python3
"""The game in a browser, measured: the page's size as the modem serves it, the
time from asking for the page to its first picture, and the CPU of a match
between the page (the Debian chromium, headless, through tests/web/player.mjs)
and the desktop program (headless) over the modem at 9600 bit/s, both at the
default 18 frames a second, with procbench's key script on both sides.

  bench/browser_bench.py --binary build/tankduels [--loads 5] [--match-seconds 20] [--out FILE]

The browser's CPU is that of all of chromium's processes (its page's renderer
with the game's workers, its GPU and browser processes) over the same seconds.
The key script reaches the page as DevTools key events (two or three for each
key, a look at the lock states before each letter), which chromium handles as
real input from its browser process down: part of that figure is the test's
typing, not the player's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time
import urllib.request

import feel
import procbench
from procbench import NotMeasured

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLAYER = os.path.join(ROOT, "tests", "web", "player.mjs")
FILES = ["/", "/page.js", "/tankduels.js", "/tankduels.worker.js", "/tankduels.wasm"]


def start_browser(port, work, name, traced=True):
    """The page's game, played and read as the headless program is; untraced,
    the page writes no trace (as a player's does) and only the keys reach it."""
    options = ["--url", f"http://127.0.0.1:{port}/"] + ([] if traced else ["--page-trace", "off"])
    return procbench.Game(None, options, work, name, program=["node", PLAYER])


def stat_of(pid):
    """(parent, process group) of a process."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[1]), int(fields[2])


def browser_pids(player):
    """Every process of the chromium that `player` (a Game) started: its
    browser process leads a process group of its own."""
    pids = [int(p) for p in os.listdir("/proc") if p.isdigit()]
    groups = set()
    for pid in pids:
        try:
            parent, group = stat_of(pid)
            if parent == player.proc.pid and group == pid:
                groups.add(pid)
        except (OSError, IndexError, ValueError):
            pass
    found = []
    for pid in pids:
        try:
            if stat_of(pid)[1] in groups:
                found.append(pid)
        except (OSError, IndexError, ValueError):
            pass
    return found


def kind_of(pid):
    """Chromium's name for the process's part: renderer, gpu-process, utility; browser."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            # Chromium rewrites its helpers' command lines into one text.
            for arg in f.read().replace(b"\0", b" ").split():
                if arg.startswith(b"--type="):
                    return arg[7:].decode()
    except OSError:
        pass
    return "browser"


def cpu_ns(pids):
    """Nanoseconds on a processor so far, by the part of chromium."""
    total = {}
    for pid in pids:
        try:
            ns = sum(c[0] for c in feel.sched_counts(pid).values())
        except (OSError, NotMeasured):
            continue  # a helper process that ended meanwhile
        total[kind_of(pid)] = total.get(kind_of(pid), 0) + ns
    return total


def page_size(port):
    sizes = {}
    for path in FILES:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as answer:
            sizes[path] = len(answer.read())
    return sizes


def match(binary, work, seconds, traced):
    """A match desktop against browser: the CPU of each over `seconds`."""
    port = procbench.free_port()
    desktop = procbench.Game(binary, ["--com1", f"modem:127.0.0.1:{port}"], work, f"desktop{int(traced)}")
    b = None
    try:
        desktop.to_terminal(speed=b"3")
        b = start_browser(port, work, f"match{int(traced)}", traced)
        b.wait_for("the first picture", lambda e: e.get("ev") == "page", 60)
        if traced:
            b.to_terminal(speed=b"3")
        else:
            # Nothing to read on an untraced page: its answers typed at a
            # player's pace, the title's seven seconds waited out.
            b.type(b"y\r")
            time.sleep(9)
            for answer in (b"3\r", b"1\r", b"\r"):
                b.type(answer)
                time.sleep(0.5)
        desktop.wait_screen("RING", 20)
        desktop.type(b"ATA\r")
        desktop.wait_screen("CONNECT 9600", 15)
        time.sleep(1)
        if traced:
            procbench.start_match(desktop, b)
        else:
            desktop.type(procbench.ALT_Q)
            desktop.wait_for("the match", lambda e: e.get("ev") == "match", 15)
        pids = browser_pids(b)
        before, started = cpu_ns(pids), time.monotonic()
        if traced:
            page, own = procbench.play(seconds, b, desktop)
        else:
            page, (own,) = None, procbench.play(seconds, desktop, others=(b.proc,))
        span = time.monotonic() - started
        after = cpu_ns(pids)
        parts = {k: round(100.0 * (after[k] - before.get(k, 0)) / 1e9 / span, 2) for k in after}
        figures = {"browser_cpu_percent": round(sum(parts.values()), 2), "browser_cpu_by_part": parts,
                   "browser_processes": len(pids), "desktop_cpu_percent": desktop.cpu_share,
                   "desktop_fps": own["fps"], "desktop_late_frames": own["late_frames"], "frames": own["frames"]}
        if page:
            figures["browser_fps"] = page["fps"]
        return figures
    finally:
        if b:
            b.close()
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--loads", type=int, default=5, help="page loads timed (default 5)")
    parser.add_argument("--match-seconds", type=float, default=20, help="the measured match (default 20)")
    parser.add_argument("--out", help="write the JSON here (default standard output)")
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = os.path.abspath(os.path.join(ROOT, "build-bench", "browser"))
    os.makedirs(work, exist_ok=True)
    results = {}
    port = procbench.free_port()
    desktop = procbench.Game(binary, ["--com1", f"modem:127.0.0.1:{port}"], work, "desktop")
    try:
        desktop.to_terminal(speed=b"3")
        procbench.measured(results, "page_bytes", lambda: page_size(port))

        def first_pictures():
            times = []
            for i in range(args.loads):
                b = start_browser(port, work, f"load{i}")
                try:
                    page = b.wait_for("the first picture", lambda e: e.get("ev") == "page", 60)
                    times.append(page["firstPicture_ms"])
                finally:
                    b.close()
            return {"median_ms": statistics.median(times), "all_ms": times}
        procbench.measured(results, "first_picture", first_pictures)
    finally:
        desktop.close()
    procbench.measured(results, "match_9600", lambda: match(binary, work, args.match_seconds, False))
    procbench.measured(results, "match_9600_traced", lambda: match(binary, work, args.match_seconds, True))
    procbench.write_results(results, args.out)


if __name__ == "__main__":
    sys.exit(main())
