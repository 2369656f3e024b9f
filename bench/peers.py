#!/usr/bin/env python3
"""Four figures beside their peers or their limits, in one run, each taken
several times (medians with their spread):

  replay   `--headless --replay` of a short and of a long practice recording:
           the most resident memory of each (the kernel's count, ru_maxrss)
  gif      a one-minute two-player match written as a GIF at every scale, beside
           the same GIF after `gifsicle -O3` and after ImageMagick's
           `-layers Optimize` (at scale 1): bytes, and the time each takes.
           The match is the one kept in bench/recordings/ (the same bytes in
           every run, so sizes compare exactly between commits);
           --gif-new-match plays a new one (--gif-keep FILE keeps it: after a
           change of play, the kept one goes its own way and the row says so)
  modem    two players over the virtual modem at 9600 bit/s, `--fps 0`, the key
           script on both sides: frames a second of each match against the
           line's limit for the bytes its frames sent, and where the rest of
           the time went (bench/line_time.py: the note queue's waits, frames
           read one message behind) with what each side lost of the other's
           messages (bench/frame_messages.py); --keep-traces keeps both
           sides' traces of every match
  (the window's CPU against the computer is bench/window_peer.py --bot)

The recordings are made at the start of the run by the program itself: the
practice match with the key script at `--fps 0` (the long one as long as
--long-seconds lets it run), and with --gif-new-match the two-player match
over the modem at the default 18 frames a second.

A run of some of the rows (--only) writes its own block into RESULTS.md, after
the whole run's, whose rows of the same measurements it takes the place of; a
whole run writes the one block again and drops those.

  bench/peers.py --binary build-bench/tankduels [--repeat 5] [--matches 5]
                 [--match-seconds 5] [--long-seconds 30] [--only replay,gif,modem]
                 [--keep-traces DIR] [--out FILE]
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from procbench import (NotMeasured, Game, measured, modem_match, modem_pair, play, start_match,  # noqa: E402
                       write_results)


def spread(values):
    """Median, least and most of a list of figures."""
    return {"median": statistics.median(values), "min": min(values), "max": max(values), "all": values}


def newest(folder, pattern="*.match"):
    found = sorted(glob.glob(os.path.join(folder, pattern)), key=os.path.getmtime)
    if not found:
        raise NotMeasured(f"no recording in {folder}")
    return found[-1]


def wait_for_end_line(path, timeout_s):
    """A recording is complete once its end line is written."""
    until = time.monotonic() + timeout_s
    while time.monotonic() < until:
        with open(path, "rb") as f:
            f.seek(max(0, os.path.getsize(path) - 200))
            if b"\nend " in f.read():
                return
        time.sleep(0.1)
    raise NotMeasured(f"{path} has no end line within {timeout_s} s")


class Untraced:
    """Keeps the trace of a game from filling the disk once it is no longer
    read: an unthrottled match writes some 50 MB of it a second. The file is
    cut to nothing every half second (the writer goes on at its offset, into a
    file with a hole)."""

    def __init__(self, path):
        self.path, self.stop = path, threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(0.5):
            os.truncate(self.path, 0)

    def close(self):
        self.stop.set()
        self.thread.join()


def practice_recording(binary, work, name, seconds):
    """A practice match with the key script at --fps 0 for `seconds`, ended
    with "/": the path of its recording."""
    folder = os.path.join(work, f"recordings-{name}")
    game = Game(binary, ["--fps", "0", "--com1", "loop", "--record-dir", folder], work, name)
    try:
        game.to_terminal()
        game.start_practice()
        cutter = Untraced(game.trace_path)
        try:
            keys = b"S8848506697130A2D6F4"
            until = time.monotonic() + seconds
            i = 0
            while time.monotonic() < until:
                game.type(keys[i % len(keys):i % len(keys) + 1])
                i += 1
                time.sleep(0.15)
            game.type(b"/")
            path = newest(folder)
            wait_for_end_line(path, 30)
        finally:
            cutter.close()
        return path
    finally:
        game.close()


def most_resident_kb(command):
    """Runs a command to its end; its exit status and most resident memory."""
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _pid, status, usage = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace").strip()
    proc.stderr.close()
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss, err


def replay_memory(binary, work, repeat, long_seconds):
    short = practice_recording(binary, work, "short", 1)
    long = practice_recording(binary, work, "long", long_seconds)
    out = {}
    for name, path in (("short", short), ("long", long)):
        kbs, times = [], []
        for _ in range(repeat):
            started = time.monotonic()
            code, kb, err = most_resident_kb([binary, "--headless", "--replay", path])
            times.append(round(time.monotonic() - started, 2))
            if code != 0:
                raise NotMeasured(f"the replay of the {name} recording ended with {code}: {err[:200]}")
            kbs.append(kb)
        with open(path, "rb") as f:
            frames = sum(1 for line in f if line.startswith(b"f"))
        out[name] = {"file_bytes": os.path.getsize(path), "frames": frames, "max_rss_kb": spread(kbs),
                     "seconds": spread(times)}
    return out


def two_player_recording(binary, work, seconds, folder):
    """`seconds` of a two-player match over the modem at 9600 bit/s, 18 frames
    a second, the key script on both sides, ended by "/" on the first side;
    the recordings of both sides, written where XDG_DATA_HOME says."""
    a, b = modem_pair(binary, work, 9600, "gifmatch", fps=18)
    try:
        start_match(a, b)
        play(seconds, a, b)
        a.type(b"/")
        until = time.monotonic() + 20
        while True:
            found = sorted(glob.glob(os.path.join(folder, "tankduels", "matches", "*.match")))
            ended = []
            for path in found:
                with open(path, "rb") as f:
                    if b"\nend " in f.read():
                        ended.append(path)
            if len(ended) >= 2:
                return ended
            if time.monotonic() > until:
                raise NotMeasured(f"the two-player match left {len(ended)} finished recordings")
            time.sleep(0.2)
    finally:
        a.close()
        b.close()


def timed(command, env=None):
    started = time.monotonic()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    if done.returncode != 0:
        raise NotMeasured(f"{os.path.basename(command[0])} ended with {done.returncode}: "
                          f"{done.stderr.decode(errors='replace')[:200]}")
    return time.monotonic() - started


def imagemagick_env(work):
    """Debian's ImageMagick refuses a GIF of a thousand pictures (1 GiB of
    pixel cache at most); a policy of this run's own lifts the limits."""
    folder = os.path.join(work, "imagemagick")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "policy.xml"), "w") as f:
        f.write('<policymap>\n'
                '  <policy domain="resource" name="memory" value="4GiB"/>\n'
                '  <policy domain="resource" name="map" value="8GiB"/>\n'
                '  <policy domain="resource" name="disk" value="16GiB"/>\n'
                '  <policy domain="resource" name="area" value="4GP"/>\n'
                '</policymap>\n')
    return dict(os.environ, MAGICK_CONFIGURE_PATH=folder)


KEPT_GIF_MATCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "recordings", "two-player-minute.match")


def gif_sizes(binary, work, recording, repeat, scales=(1, 2, 3, 4)):
    """Each scale: our GIF, then gifsicle -O3 of it and (at scale 1 only: at
    the larger ones it takes minutes and gigabytes) ImageMagick's -layers
    Optimize of it; bytes of each and the seconds each took. A replay that
    goes its own way ends with 1, and the row is not measured."""
    for tool in ("gifsicle", "convert"):
        if not shutil.which(tool):
            raise NotMeasured(f"no {tool} (scripts/setup-deps.sh --test)")
    with open(recording, "rb") as f:
        frames = sum(1 for line in f if line.startswith(b"f"))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    name = (os.path.relpath(recording, root) if os.path.abspath(recording).startswith(root + os.sep)
            else os.path.basename(recording))
    out = {"recording": name, "frames": frames}
    env = imagemagick_env(work)
    for scale in scales:
        ours = os.path.join(work, f"ours-{scale}.gif")
        theirs = {"gifsicle": os.path.join(work, f"gifsicle-{scale}.gif")}
        if scale == 1:
            theirs["imagemagick"] = os.path.join(work, f"imagemagick-{scale}.gif")
        times = {k: [] for k in ("ours", *theirs)}
        for _ in range(repeat):
            times["ours"].append(timed([binary, "--headless", "--replay", recording, "--gif", ours,
                                        "--gif-scale", str(scale)]))
            times["gifsicle"].append(timed(["gifsicle", "-O3", ours, "-o", theirs["gifsicle"]]))
            if "imagemagick" in theirs:
                times["imagemagick"].append(timed(["convert", ours, "-layers", "Optimize", theirs["imagemagick"]],
                                                  env))
        sizes = {"ours": os.path.getsize(ours), **{k: os.path.getsize(v) for k, v in theirs.items()}}
        out[f"scale{scale}"] = {"bytes": sizes, "seconds": {k: spread([round(t, 3) for t in v])
                                                           for k, v in times.items()}}
    return out


def line_speed(binary, work, matches, seconds, keep=None):
    runs = []
    for i in range(matches):
        runs.append(modem_match(binary, work, 9600, seconds))
        if keep:
            os.makedirs(keep, exist_ok=True)
            for side in "ab":
                shutil.copy(os.path.join(work, f"modem9600{side}.trace.jsonl"),
                            os.path.join(keep, f"match{i + 1}-{side}.trace.jsonl"))
    shares = []
    for run in runs:
        slower = min(run.values(), key=lambda side: side["fps"] / side["line_limit_fps"])
        shares.append(round(slower["fps"] / slower["line_limit_fps"], 3))
    return {"matches": runs, "share_of_limit": spread(shares)}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--repeat", type=int, default=5, help="runs of each replay and GIF (default 5)")
    parser.add_argument("--matches", type=int, default=5, help="matches over the modem (default 5)")
    parser.add_argument("--match-seconds", type=float, default=5, help="each match over the modem (default 5)")
    parser.add_argument("--long-seconds", type=float, default=30, help="the long practice match (default 30)")
    parser.add_argument("--gif-recording", default=KEPT_GIF_MATCH,
                        help="the recording for the GIF (default bench/recordings/two-player-minute.match)")
    parser.add_argument("--gif-new-match", action="store_true",
                        help="play a new two-player match over the modem for the GIF instead")
    parser.add_argument("--gif-seconds", type=float, default=60,
                        help="that match's length (default 60)")
    parser.add_argument("--gif-keep", help="copy that match's recording here")
    parser.add_argument("--only", default="replay,gif,modem,window")
    parser.add_argument("--keep-traces", help="copy both sides' traces of every modem match into this folder")
    parser.add_argument("--peer", help="the bare SDL2 window (tankduels_bare_window) for the window's row")
    parser.add_argument("--window-seconds", type=float, default=15,
                        help="seconds of matches against the computer in the window (default 15)")
    parser.add_argument("--write-results", action="store_true",
                        help="also write the table into bench/RESULTS.md, between its peers markers")
    parser.add_argument("--out", help="write the JSON here (default standard output)")
    args = parser.parse_args()
    args.binary = os.path.abspath(args.binary)
    only = set(args.only.split(","))
    results = {}
    with tempfile.TemporaryDirectory(prefix="td-peers-") as work:
        if "replay" in only:
            measured(results, "replay", lambda: replay_memory(args.binary, work, args.repeat, args.long_seconds))
        if "gif" in only:
            def gif():
                recording = (gif_recording(args.binary, work, args.gif_seconds) if args.gif_new_match
                             else os.path.abspath(args.gif_recording))
                if args.gif_new_match and args.gif_keep:
                    shutil.copy(recording, args.gif_keep)
                return gif_sizes(args.binary, work, recording, args.repeat)
            measured(results, "gif", gif)
        if "modem" in only:
            measured(results, "modem9600", lambda: line_speed(args.binary, work, args.matches, args.match_seconds,
                                                                  args.keep_traces))
        if "window" in only:
            import window_peer
            peer = os.path.abspath(args.peer or os.path.join(os.path.dirname(args.binary), "tankduels_bare_window"))
            measured(results, "window_bot", lambda: window_peer.bot_cpu(args.binary, peer, work, args.window_seconds))
    write_results(results, args.out)
    text = table(results, " ".join(["bench/peers.py", *sys.argv[1:]]))
    print(text)
    if args.write_results:
        write_block(text, only)


def fmt_spread(v, unit="", digits=1, scale=1.0):
    m, lo, hi = (v[k] * scale for k in ("median", "min", "max"))
    return f"{m:.{digits}f}{unit} ({lo:.{digits}f} to {hi:.{digits}f})"


def table(results, command):
    """The rows of this run as Markdown, with the run's commit and machine."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    commit = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE,
                            text=True).stdout.strip() or "unknown"
    load = open("/proc/loadavg").read().split()[:3]
    lines = [f"Run of {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} on {os.cpu_count()} cores "
             f"(load average at the end: {' '.join(load)}).",
             f"Command: `{command}`, commit {commit}.", "",
             "| Measurement | Ours | Beside it | Goal | Verdict |", "|---|---|---|---|---|"]

    def row(name, compute):
        try:
            lines.append("| " + " | ".join([name, *compute()]) + " |")
        except (KeyError, TypeError, ZeroDivisionError, IndexError) as why:
            lines.append(f"| {name} | n/a (no figure: {why}) | | | |")

    def na(key):
        return key not in results or "na" in results[key]

    if not na("modem9600"):
        def modem():
            m = results["modem9600"]
            share = m["share_of_limit"]
            per_match = ", ".join(f"{x:.2f}" for x in share["all"])
            sides = [side for run in m["matches"] for side in run.values()]
            fps = statistics.median(side["fps"] for side in sides)
            limit = statistics.median(side["line_limit_fps"] for side in sides)
            # Where the slower side's time went in each match (bench/line_time.py).
            slower = [min(run.values(), key=lambda side: side["fps"] / side["line_limit_fps"])
                      for run in m["matches"]]
            untuned = ", ".join(f"{x['share_without_tunes']:.2f}" for x in slower)
            tunes = statistics.median(x["tune_s"] / x["seconds"] for x in slower)
            turning = sum(1 for x in slower if x["frames_behind"] > x["frames"] / 10)
            lost = sum(side["lost_weapon_messages"] for side in sides)
            stale = sum(side["stale_frames"] for side in sides)
            return (f"{share['median']:.2f} of the line's limit at the median, {share['min']:.2f} to "
                    f"{share['max']:.2f} (matches: {per_match}); {fps:.1f} frames/s. Outside the note "
                    f"queue's waits (a median {100 * tunes:.0f} % of each match's time) the frames reach "
                    f"{untuned} of the limit; {turning} of {len(slower)} matches took turns on the line "
                    f"after a frame threw a whole message away; weapon messages lost {lost}, stale frames "
                    f"{stale} (beside the frames after a tune)",
                    f"the line's limit {limit:.1f} frames/s for the bytes each frame sent (the slower side of "
                    f"each match)", "≥ 0.95 in every match", "ok" if share["min"] >= 0.95 else "MISSED")
        row("two players over the modem at 9600 bit/s, --fps 0, key script", modem)
    elif "modem9600" in results:  # tried, and not measured
        lines.append(f"| two players over the modem at 9600 bit/s | n/a ({results.get('modem9600', {}).get('na')}) | | | |")
    if not na("window_bot"):
        def window():
            w = results["window_bot"]
            ours, practice = w["bot"] + w["bot_x"], w["practice"] + w["practice_x"]
            bare = w["peer"] + w["peer_x"]
            ratio = ours / practice
            wake = w["wakeups_per_s"]
            per = w.get("ratio_per_match") or []
            spread = (f" (each match's own {statistics.median(per):.2f}, {min(per):.2f} to {max(per):.2f})"
                      if per else "")
            threads = f", {w['bot_threads']} threads" if w.get("bot_threads") else ""
            return (f"{w['bot']:.2f} % + X server {w['bot_x']:.2f} % = {ours:.2f} % ({ratio:.2f} × the practice "
                    f"match{spread}); {w['bot_cpu_ms_per_frame']:.2f} ms CPU a frame; {wake['bot']:.0f} "
                    f"wake-ups/s{threads}",
                    f"practice match in the window {w['practice']:.2f} % + {w['practice_x']:.2f} % = {practice:.2f} %"
                    f" ({wake['practice']:.0f} wake-ups/s); bare SDL2 window {bare:.2f} % ({wake['peer']:.0f} "
                    f"wake-ups/s); all three at once over {w['seconds']:.0f} s of {w['matches']} matches",
                    "≤ 1.2 × the practice match", "ok" if ratio <= 1.2 else "MISSED")
        row("the window against bot:3 at 9600 bit/s (Xvfb, sound on), key script", window)
    elif "window_bot" in results:  # tried, and not measured
        lines.append(f"| the window against bot:3 | n/a ({results.get('window_bot', {}).get('na')}) | | | |")
    if not na("replay"):
        def replay():
            r = results["replay"]
            short, long = r["short"], r["long"]
            grow = (long["max_rss_kb"]["median"] - short["max_rss_kb"]["median"]) / 1024
            return (f"{long['max_rss_kb']['median'] / 1024:.1f} MiB most resident for {long['file_bytes'] / 1e6:.1f}"
                    f" MB ({long['frames']} frames), {long['seconds']['median']:.1f} s",
                    f"a short replay {short['max_rss_kb']['median'] / 1024:.1f} MiB for "
                    f"{short['file_bytes'] / 1e6:.2f} MB ({short['frames']} frames): {grow:+.1f} MiB",
                    "flat: a few MB over a short replay's", "ok" if grow <= 4 else "MISSED")
        row("`--headless --replay` of a long practice recording", replay)
    elif "replay" in results:  # tried, and not measured
        lines.append(f"| `--headless --replay` | n/a ({results.get('replay', {}).get('na')}) | | | |")
    if not na("gif"):
        g = results["gif"]
        for scale in (1, 2, 3, 4):
            key = f"scale{scale}"
            if key not in g:
                continue

            def gif(e=g[key]):
                b, t = e["bytes"], e["seconds"]
                ratio = b["ours"] / b["gifsicle"]
                faster = t["gifsicle"]["median"] / t["ours"]["median"]
                beside = (f"gifsicle -O3 of it {b['gifsicle']:,} bytes in {fmt_spread(t['gifsicle'], ' s', 2)}"
                          f" ({faster:.1f} × our time)")
                if "imagemagick" in b:
                    beside += (f"; ImageMagick -layers Optimize of it {b['imagemagick']:,} bytes "
                               f"(ours {b['ours'] / b['imagemagick']:.3f} × that) in "
                               f"{fmt_spread(t['imagemagick'], ' s')}")
                return (f"{b['ours']:,} bytes ({ratio:.3f} × gifsicle -O3), written in "
                        f"{fmt_spread(t['ours'], ' s', 2)}",
                        beside, "≤ 1.02 × gifsicle -O3, written faster than it optimises",
                        "ok" if ratio <= 1.02 and faster > 1 else "MISSED")
            # The match's length at the default 18 frames a second.
            row(f"{g['frames'] / 18:.0f}-second two-player GIF ({g['recording']}, {g['frames']:,} frames), "
                f"--gif-scale {scale}", gif)
    elif "gif" in results:  # tried, and not measured
        lines.append(f"| GIF | n/a ({results.get('gif', {}).get('na')}) | | | |")
    return "\n".join(lines) + "\n"


ALL_ROWS = ("replay", "gif", "modem", "window")


def write_block(text, only=ALL_ROWS):
    """Puts this run's block into RESULTS.md: a whole run's between the peers
    markers (dropping the blocks of runs of some rows, which it replaces), a
    run of some rows in a block of its own after it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "RESULTS.md")
    with open(path) as f:
        old = f.read()
    rows = [r for r in ALL_ROWS if r in only]
    whole = len(rows) == len(ALL_ROWS)
    name = "peers" if whole else "peers " + ",".join(rows)
    begin, end = f"<!-- run {name} -->", f"<!-- /run {name} -->"
    if not whole:
        text = (f"The rows of {', '.join(rows)} from a run of those alone, in place of the same rows "
                f"of the run above.\n\n" + text)
    if whole:
        # The runs of some rows are older than this one.
        old = re.sub(r"\n*<!-- run (peers [^-][^>]*?) -->.*?<!-- /run \1 -->\n*", "\n\n", old, flags=re.S)
    if begin in old and end in old:
        new = old[:old.index(begin) + len(begin)] + "\n" + text + old[old.index(end):]
    elif not whole and "<!-- /run peers -->" in old:
        after = old.index("<!-- /run peers -->") + len("<!-- /run peers -->")
        new = old[:after] + "\n\n" + begin + "\n" + text + end + old[after:]
    else:
        new = old.rstrip("\n") + "\n\n## Four figures beside their peers (bench/peers.py)\n\n" + begin + "\n" + text + end + "\n"
    with open(path, "w") as f:
        f.write(new)


def gif_recording(binary, work, seconds):
    """The first side's recording of a two-player match for the GIF."""
    folder = os.path.join(work, "gif-home")
    os.makedirs(folder, exist_ok=True)
    # The pair records where XDG_DATA_HOME says: a folder of this run's own.
    before = os.environ.get("XDG_DATA_HOME")
    os.environ["XDG_DATA_HOME"] = folder
    try:
        return two_player_recording(binary, work, seconds, folder)[0]
    finally:
        if before is None:
            del os.environ["XDG_DATA_HOME"]
        else:
            os.environ["XDG_DATA_HOME"] = before


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import peers

    sys.exit(peers.main())
