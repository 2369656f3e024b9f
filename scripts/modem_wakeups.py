#!/usr/bin/env python3
"""Wake-ups of a player in a match over the paced virtual modem: two headless
programs on this machine call each other on loopback, one presses ALT+Q, and
the caller's threads are counted for a while (the times each was put on a
processor, from /proc/PID/task/*/schedstat, and its voluntary switches).

  scripts/modem_wakeups.py --binary build/tankduels [--speed 1|2|3] [--seconds 10]

--speed is the line set-up's digit: 1 for 1200 bit/s, 2 for 2400, 3 for 9600.
Prints one JSON object; the game's own thread is `game_thread_wakeups_per_s`.
"""
import argparse
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from feel import quiet_figures  # noqa: E402
from procbench import ALT_Q, Game  # noqa: E402


def listening_port(game):
    game.read_trace()
    with open(game.trace_path) as trace:
        for line in trace:
            event = json.loads(line)
            if event.get("ev") == "line" and event.get("state") == "listening":
                return event["detail"].rsplit(":", 1)[1]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--speed", default="1", choices=["1", "2", "3"])
    parser.add_argument("--seconds", type=float, default=10)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    common = ["--time-scale", "20", "--no-record"]
    with tempfile.TemporaryDirectory(prefix="td-modem-wakeups-") as work:
        one = Game(binary, ["--com1", "modem:127.0.0.1:0", *common], work, "one")
        two = Game(binary, ["--com2", "modem:127.0.0.1:0", *common], work, "two")
        try:
            one.to_terminal(speed=args.speed.encode(), port=b"1")
            two.to_terminal(speed=args.speed.encode(), port=b"2")
            until = time.monotonic() + 10
            while listening_port(two) is None and time.monotonic() < until:
                time.sleep(0.05)
            one.type(f"ATD127.0.0.1:{listening_port(two)}\r".encode())
            two.wait_screen("RING")
            two.type(b"ATA\r")
            one.wait_screen("CONNECT")
            two.wait_screen("CONNECT")
            time.sleep(1)  # as a player reads the CONNECT before pressing ALT+Q
            one.type(ALT_Q)
            for game in (one, two):
                game.wait_for("the match", lambda e: e.get("ev") == "match", 10)
            time.sleep(2)
            one.read_trace()
            frames_before = one.frame_count
            figures = quiet_figures(one.proc.pid, args.seconds)
            one.read_trace()
            figures["game_thread_wakeups_per_s"] = figures["per_thread_wakeups_per_s"].get(str(one.proc.pid))
            figures["frames"] = one.frame_count - frames_before
            print(json.dumps(figures, indent=1))
        finally:
            one.close()
            two.close()


if __name__ == "__main__":
    main()
