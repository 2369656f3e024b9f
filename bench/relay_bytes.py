#!/usr/bin/env python3
"""What a match costs the relay of calls by invite code: two headless programs
at the default pace (18 frames a second) on virtual modems at 9600 bit/s, joined
by AT+INVITE and ATD+ through Debian's mailbox server and transit relay on
loopback (run with twist3, the caller given no direct address so that the relay
carries the call), play the bench's key script for a while; the relay's own
count of the bytes it carried (both directions) then gives the bytes a minute.
Also the seconds from ATD+ to CONNECT, the frames a second and the line meter's
round trip. Writes one JSON object; {"na": "reason"} when it cannot be measured.

  bench/relay_bytes.py --binary build/tankduels [--seconds 30] [--out FILE]
"""
import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procbench import Game, NotMeasured, free_port, in_parallel, play, start_match, write_results  # noqa: E402


def start_servers(work):
    if not shutil.which("twist3"):
        raise NotMeasured("twist3 is not installed")
    mailbox, relay = free_port(), free_port()
    usage = os.path.join(work, "relay-usage.sqlite")
    procs = [
        subprocess.Popen(["twist3", "--log-file", os.path.join(work, "mailbox.log"), "wormhole-mailbox",
                          f"--port=tcp:{mailbox}:interface=127.0.0.1",
                          "--channel-db=" + os.path.join(work, "mailbox.sqlite")],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True),
        subprocess.Popen(["twist3", "--log-file", os.path.join(work, "relay.log"), "transitrelay",
                          f"--port=tcp:{relay}:interface=127.0.0.1", "--usage-db=" + usage],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)]
    import socket
    until = time.monotonic() + 30
    for port in (mailbox, relay):
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), 1).close()
                break
            except OSError:
                if time.monotonic() > until:
                    raise NotMeasured("the mailbox server and the relay did not start")
                time.sleep(0.05)
    return procs, f"ws://127.0.0.1:{mailbox}/v1", f"127.0.0.1:{relay}", usage


def relayed_match(binary, work, seconds):
    procs, rendezvous, relay, usage = start_servers(work)
    servers = ["--rendezvous", rendezvous, "--relay", relay]
    a = Game(binary, ["--com1", "modem:off", *servers], work, "inviter")
    b = Game(binary, ["--com2", "modem:off", *servers], work, "caller")
    try:
        in_parallel(lambda: a.to_terminal(speed=b"3"), lambda: b.to_terminal(speed=b"3", port=b"2"))
        a.type(b"AT+INVITE\r")
        shown = a.wait_screen("expires in", 20)
        code = next((row.strip() for row in shown["text"] if re.fullmatch(r" *\d+-[a-z]+-[a-z]+ *", row)), None)
        if not code:
            raise NotMeasured("no code on the screen")
        dialled = time.monotonic()
        b.type(f"ATD+{code}\r".encode())
        a.wait_screen("RING", 20)
        a.type(b"ATA\r")
        b.wait_screen("CONNECT 9600 - relayed", 20)
        connect_s = time.monotonic() - dialled
        a.wait_screen("CONNECT 9600 - relayed", 20)
        time.sleep(0.5)
        start_match(b, a)
        figures = play(seconds, b, a)
        # The bench's reader keeps only the events waited for: the meter's are read from the file.
        with open(b.trace_path, errors="replace") as trace:
            meter = [line for line in trace if '"state":"meter"' in line]
    finally:
        b.close()
        a.close()
    # The relay writes its record once both sides have gone.
    until = time.monotonic() + 10
    rows = []
    while time.monotonic() < until and not rows:
        try:
            rows = sqlite3.connect(usage).execute(
                "SELECT total_time, total_bytes FROM usage WHERE result = 'happy'").fetchall()
        except sqlite3.Error:
            pass
        time.sleep(0.2)
    for p in procs:
        p.terminate()
        p.wait(5)
    if not rows:
        raise NotMeasured("the relay recorded no call")
    total_s, total_bytes = rows[0]
    trips = [int(m.group(1)) for d in meter for m in [re.search(r"round trip (\d+) ms", d)] if m]
    return {"connect_s": round(connect_s, 2), "call_s": round(total_s, 1), "relay_bytes": total_bytes,
            "relay_bytes_per_minute": round(total_bytes * 60 / total_s), "fps": [f["fps"] for f in figures],
            "round_trip_ms": trips}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=float, default=30, help="of the match (default 30)")
    parser.add_argument("--out", help="write the JSON here (default standard output)")
    args = parser.parse_args()
    results = {}
    with tempfile.TemporaryDirectory(prefix="td-relay-") as work:
        try:
            results["relayed9600"] = relayed_match(os.path.abspath(args.binary), work, args.seconds)
        except NotMeasured as why:
            results["relayed9600"] = {"na": str(why)}
    write_results(results, args.out)


if __name__ == "__main__":
    sys.exit(main())
