"""Rows of the benchmark table that set a figure beside another taken in the
same run: the round trips pinned to cores (ours, socat, bare loopback), the
paced round trip against the physical line, idle terminal mode against
picocom, a two-player match at the default pace, the trace's own cost, and the
window against a bare SDL2 window. Used by bench/table.py.
"""
import json
import re

from table import NA, benchmarks, find, process_figure

FRAME_MS = 1000.0 / 18


def verdict(ok, missed="MISSED"):
    return "ok" if ok else missed


class Rows:
    def __init__(self):
        self.rows = []

    def add(self, name, compute):
        try:
            self.rows.append((name, *compute()))
        except NA as why:
            self.rows.append((name, f"n/a ({why})", "", "", ""))
        except (KeyError, TypeError, ZeroDivisionError, IndexError) as why:
            self.rows.append((name, f"n/a (no figure: {why})", "", "", ""))


def load(path, what):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as why:
        return {"na": f"{what} did not run ({type(why).__name__})"}


def round_trip_rows(pinned):
    """`pinned`: [(cores, Google Benchmark report)] of the interleaved round trips."""
    out = Rows()
    for cores, report in pinned:
        def compute(report=report, cores=cores):
            if "na" in report:
                raise NA(report["na"])
            entry = find(benchmarks(report), r"^roundTrips", "no round trip benchmark")
            ours, theirs = entry["modem_p50_us"], entry["socat_p50_us"]
            ratio = ours / theirs
            return (f"p50 {ours:.1f} µs ({ratio:.2f} × socat), p99 {entry['modem_p99_us']:.1f} µs",
                    f"socat TCP relay p50 {theirs:.1f} µs, p99 {entry['socat_p99_us']:.1f} µs; bare loopback TCP "
                    f"p50 {entry['bare_p50_us']:.1f} µs, p99 {entry['bare_p99_us']:.1f} µs",
                    "p50 ≤ 1.20 × socat", verdict(ratio <= 1.2, "SLOWER"))
        count = len(cores.split(","))
        out.add(f"one-byte round trip, two unpaced virtual modems, all on {count} core{'s' if count > 1 else ''}"
                f" ({cores}), in turn with socat", compute)
    return out.rows


def paced_round_trip_rows(micro):
    out = Rows()
    m = benchmarks(micro) if "na" not in micro else {}
    for speed in (9600, 1200):
        def compute(speed=speed):
            entry = find(m, rf"^pacedRoundTrip/{speed}\b", "the paced round trip did not run")
            ours, line = entry["paced_p50_us"] / 1000, entry["line_us"] / 1000
            ratio = ours / line
            return (f"p50 {ours:.2f} ms ({ratio:.2f} × the line), p99 {entry['paced_p99_us'] / 1000:.2f} ms",
                    f"a cable: two characters of {line / 2:.2f} ms", "0.9 to 1.1 × the line",
                    verdict(0.9 <= ratio <= 1.1, "FASTER" if ratio < 0.9 else "SLOWER"))
        out.add(f"one character there and back, two modems paced at {speed} bit/s", compute)
    return out.rows


def process_rows(process):
    out = Rows()

    def against_picocom():
        ours = process_figure(process, "idle", "terminal")
        theirs = process_figure(process, "idle", "picocom")
        cpu = ours["cpu_percent"] - theirs["cpu_percent"]
        wakes = ours["wakeups_per_s"] - theirs["wakeups_per_s"]
        return (f"{ours['cpu_percent']:.3f} % of a core, {ours['wakeups_per_s']} wake-ups/s",
                f"picocom idle on a pty over the same seconds: {theirs['cpu_percent']:.3f} %, "
                f"{theirs['wakeups_per_s']} wake-ups/s", "≤ picocom + 0.05 points, + 10 wake-ups/s",
                verdict(cpu <= 0.05 and wakes <= 10, "OVER"))

    out.add("idle terminal mode against picocom (headless, scheduler time)", against_picocom)

    def practice_keys():
        f = process_figure(process, "idle", "practice_keys")
        return (f"{f['cpu_percent']:.2f} % of a core", f"{f['fps']:.1f} frames/s", "< 10 %",
                verdict(f["cpu_percent"] < 10, "OVER"))

    out.add("CPU, practice match at the default --fps, key script (headless)", practice_keys)

    for speed in (9600, 1200):
        def paced(speed=speed):
            sides = process_figure(process, f"paced{speed}")
            a, b = sides["a"], sides["b"]
            fps = min(a["fps"], b["fps"])
            line = min(a["line_limit_fps"], b["line_limit_fps"])
            limit = min(line, 18)
            untuned = max(a["late_frames"] - a["late_with_tune"], b["late_frames"] - b["late_with_tune"])
            # The side with more late frames, counted against its own frames.
            worst = max((a, b), key=lambda side: side["late_frames"])
            late, frames, tuned = worst["late_frames"], worst["frames"], worst["late_with_tune"]
            beside = (f"CPU {a['cpu']:.2f} % and {b['cpu']:.2f} % of a core; {late} of {frames} frames more than "
                      f"half a frame late ({tuned} of them in or after a frame that queued a tune, on "
                      f"either side), the longest gap {max(a['longest_gap_ms'], b['longest_gap_ms'])} ms; "
                      f"the line carries {line:.1f} frames/s"
                      f" of {max(a['bytes_per_frame'], b['bytes_per_frame']):.1f} bytes")
            if line >= 18:
                # The line has room: every frame on time but those a full sound queue held.
                return (f"{fps:.1f} frames/s", beside, "18 frames/s; a frame late only for a tune",
                        verdict(untuned == 0 and (fps >= 0.95 * 18 or late > 0)))
            return (f"{fps:.1f} frames/s", beside, f"the line's limit ({line:.1f} frames/s) ± 5 %",
                    verdict(fps >= 0.95 * limit))
        out.add(f"two-player match over the paced virtual modem at {speed} bit/s, 18 frames/s, key script", paced)

        def seen(speed=speed):
            # What each side drew of the other, frame by frame, against what the
            # other sent in its frame of the same number.
            sides = process_figure(process, f"paced{speed}")
            a, b = sides["a"], sides["b"]
            faults = a["stale_frames"] + b["stale_frames"] + a["lost_weapon_messages"] + b["lost_weapon_messages"]
            return (f"A {a['stale_frames']} stale, {a['lost_weapon_messages']} lost; "
                    f"B {b['stale_frames']} stale, {b['lost_weapon_messages']} lost",
                    f"of {a['frames_compared']} and {b['frames_compared']} frames and {b['weapon_messages']} and "
                    f"{a['weapon_messages']} weapon messages sent to each; besides, "
                    f"{a['faults_after_a_tune'] + b['faults_after_a_tune']} frames after one a tune held",
                    "0 stale frames and 0 lost weapon messages a side", verdict(faults == 0))
        out.add(f"two-player match at {speed} bit/s, 18 frames/s: frames that drew an old position and weapon "
                "messages lost, each side", seen)

    def trace():
        f = process_figure(process, "trace_cost")
        with_, without = f["traced"], f["untraced"]
        cost = with_["us_per_frame"] - without["us_per_frame"]
        share = cost / with_["us_per_frame"]
        return (f"{cost:.1f} µs a frame, {share:.0%} of an unthrottled frame",
                f"with --trace {with_['fps']} frames/s, {with_['us_per_frame']} µs a frame; without "
                f"{without['fps']} frames/s, {without['us_per_frame']} µs a frame (both at once, over {f['seconds']} s)",
                "", "")

    out.add("the trace's own cost, unthrottled practice match with the key script", trace)
    return out.rows


def window_peer_rows(peer):
    out = Rows()

    def part(*path):
        value = peer
        for key in path:
            if isinstance(value, dict) and "na" in value:
                raise NA(value["na"])
            value = value[key]
        return value

    def match_cpu():
        f = part("match")
        ours, theirs = f["ours"] + f["ours_x"], f["peer"] + f["peer_x"]
        ratio = ours / theirs
        return (f"{f['ours']:.2f} % + X server {f['ours_x']:.2f} % = {ours:.2f} % ({ratio:.2f} × the bare window)",
                f"bare SDL2 window, {f['size']}, 18 frames/s, nearest-neighbour stretch, audio open: "
                f"{f['peer']:.2f} % + X server {f['peer_x']:.2f} % = {theirs:.2f} %; ours at {f['fps']} frames/s; "
                f"medians of {f['windows']} windows of {f['seconds']:g} s, both at once",
                "≤ 1.2 × the bare window, X server included", verdict(ratio <= 1.2, "OVER"))

    def startup():
        f = part("startup")
        ratio = f["ours_ms"] / f["peer_ms"]
        return (f"{f['ours_ms']} ms ({ratio:.2f} × the bare window)",
                f"bare SDL2 window with audio {f['peer_ms']} ms; medians of {len(f['ours_all'])} starts each, in turn",
                "", "")

    out.add("window (Xvfb) in a practice match at the default --fps, key script, sound on", match_cpu)
    out.add("start-up to the first screen, window (Xvfb), against a bare SDL2 window", startup)
    return out.rows


def window_share(text):
    """The X server's share in each line of bench/cpu_usage.sh."""
    return {k: float(v) for k, v in re.findall(r"^(title|terminal|practice)\s.*X server ([0-9.]+) %", text,
                                                re.MULTILINE)}
