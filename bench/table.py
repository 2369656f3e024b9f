#!/usr/bin/env python3
"""Prints the benchmark table from the results of one run.

  bench/table.py --micro MICRO.json --paced PACED.json --process PROCESS.json [--window WINDOW.txt]
                 [--feel FEEL.json] [--roundtrip CORES=FILE ...] [--window-peer PEER.json]

MICRO and PACED are Google Benchmark JSON reports (medians of repetitions, or
single runs); PROCESS is what bench/procbench.py wrote. A figure missing from
the reports is shown as "n/a (reason)". WINDOW is what bench/cpu_usage.sh printed,
FEEL what bench/feel.py wrote, PEER what bench/window_peer.py wrote; each
--roundtrip is the interleaved round trips run pinned to CORES.
"""
import argparse
import json
import os
import re
import sys


def load_json(path, what):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as why:
        return {"na": f"{what} did not run ({type(why).__name__})"}


def benchmarks(report):
    """Name -> entry; the median when the report holds aggregates."""
    found = {}
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            found[b["run_name"]] = b
        elif b.get("run_name", b["name"]) not in found:
            found[b.get("run_name", b["name"])] = b
    return found


class NA(Exception):
    pass


def find(entries, pattern, why):
    for name, entry in entries.items():
        if re.search(pattern, name, re.IGNORECASE):
            if entry.get("error_occurred"):
                raise NA(entry.get("error_message", "it failed"))
            return entry
    raise NA(why)


SCALE = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def seconds_of(entry):
    return entry["real_time"] * SCALE[entry.get("time_unit", "ns")]


def show_time(s):
    if s < 1e-6:
        return f"{s * 1e9:.0f} ns"
    if s < 1e-3:
        return f"{s * 1e6:.2f} µs"
    if s < 1:
        return f"{s * 1e3:.2f} ms"
    return f"{s:.2f} s"


def process_figure(process, *path):
    value = process
    for key in path:
        if isinstance(value, dict) and "na" in value:
            raise NA(value["na"])
        value = value[key]
    if isinstance(value, dict) and "na" in value:
        raise NA(value["na"])
    return value


def window_figures(path):
    """The lines of bench/cpu_usage.sh: "terminal   1.23 % of one core (...)"."""
    try:
        with open(path) as f:
            text = f.read()
    except OSError:
        return {"na": "run with --window"}
    found = dict(re.findall(r"^(title|terminal|practice)\s+([0-9.]+) %", text, re.MULTILINE))
    if not found:
        last = text.strip().splitlines()[-1:] or ["no output"]
        return {"na": f"cpu_usage.sh: {last[0]}"}
    figures = {k: float(v) for k, v in found.items()}
    import side_by_side  # here, not at the top: it imports this module

    figures["x"] = side_by_side.window_share(text)
    return figures


def build_rows(micro, paced, process, window):
    rows = []  # (measurement, ours, beside, target, verdict)

    def row(name, compute):
        try:
            rows.append((name, *compute()))
        except NA as why:
            rows.append((name, f"n/a ({why})", "", "", ""))
        except (KeyError, TypeError, ZeroDivisionError) as why:
            rows.append((name, f"n/a (no figure: {why})", "", "", ""))

    if "na" in micro:
        raise SystemExit(micro["na"])
    m = benchmarks(micro)
    p = benchmarks(paced) if "na" not in paced else {}

    def timed(pattern, why):
        return lambda: (show_time(seconds_of(find(m, pattern, why))), "", "", "")

    row("combatFrame, busy frame (shield, phaser, 4 torpedoes, both tanks)",
        timed(r"combatFrame", "no combatFrame benchmark registered yet"))
    row("page clear", timed(r"^clearPage$", "no page clear benchmark"))
    row("drawShape, own tank", timed(r"OwnTankShape", "no own tank benchmark"))
    row("drawShape, enemy tank", timed(r"EnemyTankShape", "no enemy tank benchmark"))
    row("drawCircle + fillArea, one torpedo", timed(r"^torpedoDisc$", "no torpedo benchmark"))

    def tune():
        entry = find(m, r"PlayTuneQueue", "no playTune benchmark")
        per = 1.0 / entry["items_per_second"] if "items_per_second" in entry else seconds_of(entry)
        return show_time(per) + " a tune", "", "", ""

    row("playTune queueing", tune)
    row("receiveState, 60-character frame",
        timed(r"receiveState|receiveFullFrame", "no receiveState benchmark registered yet"))
    row("one practice frame, every weapon busy (in memory)",
        timed(r"^practiceFrames$", "no practice frame benchmark registered yet"))

    def unthrottled():
        u = process_figure(process, "unthrottled")
        return f"{u['fps']:.0f} frames/s", f"{u['frames']} frames in {u['seconds']:g} s", "", ""

    row("headless practice match, --fps 0, keys pressed", unthrottled)

    def resident():
        start, end = process_figure(process, "unthrottled", "rss_kb")
        frames = process_figure(process, "unthrottled", "frames")
        return (f"{start / 1024:.1f} MB → {end / 1024:.1f} MB", f"over those {frames} frames", "flat",
                "ok" if end <= start * 1.01 + 64 else "GREW")

    row("  resident memory of that match", resident)

    def cpu(key, limit):
        def compute():
            f = process_figure(process, "idle", key)
            share = f["cpu_percent"]
            return (f"{share:.2f} % of a core", f"{f['wakeups_per_s']} wake-ups/s (scheduler's count)", f"< {limit} %",
                    "ok" if share < limit else "OVER")
        return compute

    row("CPU, title screen's seven-second wait", cpu("title", 2))
    row("CPU, idle terminal mode (headless, COM1 on a pty)", cpu("terminal", 2))

    def practice_fps():
        return f"{process_figure(process, 'idle', 'practice', 'fps'):.1f} frames/s", "", "18", ""

    row("CPU, practice match at the default --fps, no keys", cpu("practice", 10))
    row("  frames/s of that match", practice_fps)

    for key, what, limit in (("title", "title screen's wait", 2), ("terminal", "idle terminal mode", 2),
                             ("practice", "practice match at the default --fps", 10)):
        def in_window(key=key, limit=limit):
            share = process_figure(window, key)
            x = window.get("x", {}).get(key)
            beside = f"X server {x:.2f} % over the same seconds" if x is not None else ""
            return f"{share:.2f} % of a core", beside, f"< {limit} %", "ok" if share < limit else "OVER"
        row(f"CPU in the window (Xvfb, muted), {what}", in_window)

    if "soak" in process:
        def soak():
            run = process_figure(process, "soak")
            grown = []
            shown = []
            for side in ("a", "b"):
                first, last = run["rss_kb"][side][0][1], run["rss_kb"][side][-1][1]
                grown.append(last - first)
                shown.append(f"{side}: {first / 1024:.1f} → {last / 1024:.1f} MB")
            return (", ".join(shown), f"{run['matches']} match(es), seed {run['seed']}, sides "
                    f"{run['frames_apart']} frames apart at the end", "flat after frame 1000",
                    "ok" if max(grown) <= 64 else "GREW")
        row(f"resident memory from frame 1000 to {process['soak'].get('frames', '?')}, matches over the modem"
            " at 9600 bit/s", soak)

    for speed in (1200, 2400, 9600):
        def modem(speed=speed):
            sides = process_figure(process, f"modem{speed}")
            a, b = sides["a"], sides["b"]
            fps = min(a["fps"], b["fps"])
            limit = min(a["line_limit_fps"], b["line_limit_fps"])
            cpu = max(a["cpu"], b["cpu"])
            return (f"{fps:.1f} frames/s ({fps / limit:.0%} of the limit), CPU {cpu:.1f} %",
                    f"line limit {limit:.1f} frames/s for {max(a['bytes_per_frame'], b['bytes_per_frame']):.1f}"
                    " bytes a frame", "the line's limit", "")
        row(f"match over the paced virtual modem at {speed} bit/s, --fps 0", modem)

    for speed in (1200, 2400, 9600):
        def line(speed=speed):
            entry = find(p, rf"pacedPair/{speed}\b", "the paced pair benchmark did not run")
            ideal = speed / 10
            rate = entry["chars_per_s"]
            ok = 0.95 <= rate / ideal <= 1.02
            return f"{rate:.1f} chars/s", f"ideal {ideal:.0f}", "ideal ±5 %", "ok" if ok else "OFF"
        row(f"paced line at {speed} bit/s", line)

    def lines():
        ours = seconds_of(find(m, r"^linesOurs$", "no lines benchmark"))
        sdl = seconds_of(find(m, r"^linesSdl$", "no SDL2 lines benchmark"))
        ratio = ours / sdl
        return (f"{show_time(ours)} ({ratio:.2f} × SDL2)", f"SDL2 software renderer {show_time(sdl)}",
                "≤ 1.00 ×", "ok" if ratio <= 1.0 else "SLOWER")

    row("10,000 random clipped lines", lines)

    return rows


def feel_rows(feel):
    """Key to screen, wake-ups and CPU when idle, start-up, the window's memory."""
    rows = []

    def row(name, compute):
        try:
            rows.append((name, *compute()))
        except NA as why:
            rows.append((name, f"n/a ({why})", "", "", ""))
        except (KeyError, TypeError, ZeroDivisionError) as why:
            rows.append((name, f"n/a (no figure: {why})", "", "", ""))

    def part(*path):
        value = feel
        for key in path:
            if isinstance(value, dict) and "na" in value:
                raise NA(value["na"])
            value = value[key]
        if isinstance(value, dict) and "na" in value:
            raise NA(value["na"])
        return value

    def verdict(ok):
        return "ok" if ok else "MISSED"

    def key_to_picture(where):
        """Key to changed picture and the parts of it; the verdict names each half
        of the target. The longest can never be within one frame: a key that comes
        just after its frame read the keys waits the whole next frame."""
        def compute():
            f = part(*where)
            frame = f["frame_ms"]
            # A key that comes just after its frame's key read waits for the next
            # frame, whatever moments the keys of a run happened to hit: the
            # longest reaches one frame plus the longest of what follows the read.
            after = [f[k]["max_ms"] for k in ("read_to_screen", "read_to_frame_end", "frame_end_to_damage") if k in f]
            over = max(f["max_ms"] - frame, sum(after)) if after else f["max_ms"] - frame
            longest = "ok" if over <= 0 else f"MISSED: up to one frame + {over:.1f} ms"
            beside = [f"{f['keys']} keys spread evenly over the moments of the frame; one frame {frame} ms"]
            if "wait_for_the_read" in f:
                beside.append(f"waiting for the frame's key read: median {f['wait_for_the_read']['median_ms']} ms,"
                              f" max {f['wait_for_the_read']['max_ms']} ms")
            for key, what in (("read_to_screen", "key read to the screen"),
                              ("read_to_frame_end", "key read to the frame drawn and handed over"),
                              ("frame_end_to_damage", "the window's part (wake-up, scaling, presenting, X server)")):
                if key in f:
                    beside.append(f"{what}: median {f[key]['median_ms']} ms, max {f[key]['max_ms']} ms")
            if f.get("missed") or f.get("stray_damage"):
                beside.append(f"{f.get('missed', 0)} presses without a change, {f.get('stray_damage', 0)} changes"
                              " without a key")
            return (f"median {f['median_ms']} ms, p90 {f['p90_ms']} ms, max {f['max_ms']} ms", "; ".join(beside),
                    "median ≤ 30 ms, max ≤ one frame",
                    f"median {verdict(f['median_ms'] <= 30)}, max {longest}")
        return compute

    def tunes():
        f = part("latency", "tunes")
        ok = f["keys"] > 0 and f["in_the_frame_of_their_key"] == f["keys"]
        return (f"{f['in_the_frame_of_their_key']} of {f['keys']} keys",
                "T in a practice match: its tune queued after the key read that took the key, before the next",
                "all", verdict(ok))

    def jitter():
        f = part("latency", "jitter")
        return (f"p50 {f['p50_ms']} ms, p99 {f['p99_ms']} ms, max deviation {f['max_deviation_ms']} ms",
                f"{f['intervals']} intervals between frame ends in the trace; one frame {f['frame_ms']} ms", "", "")

    def quiet(where, moment, wake_limit, cpu_limit=None):
        def compute():
            f = part(where, moment)
            ok = wake_limit is None or f["wakeups_per_s"] <= wake_limit
            if cpu_limit is not None:
                ok = ok and f["cpu_percent"] <= cpu_limit
            target = [] if wake_limit is None else [f"≤ {wake_limit} wake-ups/s"]
            if cpu_limit is not None:
                target.append(f"≤ {cpu_limit} % CPU")
            return (f"{f['wakeups_per_s']} wake-ups/s, {f['cpu_percent']:.3f} % of a core",
                    f"{f['voluntary_per_s']} voluntary switches/s, {f['threads']} threads, over {f['seconds']} s",
                    ", ".join(target), verdict(ok) if target else "")
        return compute

    def startup(where):
        def compute():
            f = part(where, "startup_ms")
            if isinstance(f, dict):
                return (f"{f['seen_by_the_bench']} ms", f"the trace's first screen at {f['trace']} ms of its clock",
                        "", "")
            return (f"{f} ms", "start to the first screen in the trace", "", "")
        return compute

    def window_memory():
        f = part("window")
        resident = f["rss_kb"] * 1024  # VmRSS counts KiB; the target is 25 MB of 10^6 bytes
        ok = resident <= 25_000_000 and f["threads"] <= 8
        return (f"{resident / 1e6:.1f} MB ({resident / 2**20:.1f} MiB), {f['threads']} threads",
                f"in a match {part('window', 'practice_rss_kb') * 1024 / 1e6:.1f} MB, "
                f"{part('window', 'practice_threads')} threads; GPU: {f['gpu']} (software path)",
                "≤ 25 MB, ≤ 8 threads", verdict(ok))

    row("key to changed picture, practice match at 18 frames/s (headless, trace clock)",
        key_to_picture(("latency",)))
    row("a key's tune starts in the frame that reads the key (headless)", tunes)
    row("frame-time jitter, practice match at 18 frames/s with keys (headless, trace clock)", jitter)
    row("idle terminal mode, headless (COM1 on a pty)", quiet("headless", "terminal", 10, 0.05))
    row("practice match at the default --fps, no keys, headless", quiet("headless", "practice", None))
    row("start-up to the first screen, headless", startup("headless"))
    if "window" in feel:
        row("idle terminal mode in the window (Xvfb, muted)", quiet("window", "terminal", 60))
        row("practice match in the window (Xvfb, muted), no keys", quiet("window", "practice", None))
        row("the window's resident memory and threads, idle terminal mode", window_memory)
        row("start-up to the first screen, window (Xvfb)", startup("window"))
        row("key to changed picture, window (Xvfb, XTEST to X DAMAGE)", key_to_picture(("window", "latency")))
    return rows


def markdown(rows):
    head = ("Measurement", "Ours", "Beside it", "Target", "Verdict")
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for r in rows:
        out.append("| " + " | ".join(r) + " |")
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--micro", required=True)
    parser.add_argument("--paced", required=True)
    parser.add_argument("--process", required=True)
    parser.add_argument("--window", help="what bench/cpu_usage.sh printed")
    parser.add_argument("--feel", help="what bench/feel.py wrote")
    parser.add_argument("--roundtrip", action="append", default=[], metavar="CORES=FILE",
                        help="the interleaved round trips pinned to CORES (Google Benchmark JSON)")
    parser.add_argument("--window-peer", help="what bench/window_peer.py wrote")
    args = parser.parse_args()
    import side_by_side  # here, not at the top: it imports this module

    micro, process = load_json(args.micro, "tankduels_bench"), load_json(args.process, "bench/procbench.py")
    rows = build_rows(micro, load_json(args.paced, "the paced pair"), process, window_figures(args.window or ""))
    pinned = [(given.split("=", 1)[0], load_json(given.split("=", 1)[1], "the pinned round trips"))
              for given in args.roundtrip]
    rows += side_by_side.round_trip_rows(pinned)
    rows += side_by_side.paced_round_trip_rows(micro)
    rows += side_by_side.process_rows(process)
    if args.window_peer:
        rows += side_by_side.window_peer_rows(load_json(args.window_peer, "bench/window_peer.py"))
    if args.feel:
        rows += feel_rows(load_json(args.feel, "bench/feel.py"))
    print(markdown(rows))


if __name__ == "__main__":
    # Run as the module bench/side_by_side.py imports, so that both share its
    # classes (an NA raised there is caught there).
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import table

    sys.exit(table.main())
