"""Figures of bench/procbench.py taken beside something else over the same
seconds: idle terminal mode beside picocom, a two-player match over the paced
virtual modem at the default pace, and the trace's own cost (the same match
with and without --trace, both at once).
"""
import os
import pty
import re
import shutil
import subprocess
import time

import frame_messages
from procbench import (ALT_P, Game, NotMeasured, in_parallel, modem_pair, play, quiet, start_match)

DEFAULT_FPS = 18


def beside_picocom(game_proc, work, seconds):
    """CPU and wake-ups of the game (idle, as it is) and of picocom idle on one
    end of a socat pseudo-terminal pair, its own terminal a pseudo-terminal as
    a user's would be, over the same seconds."""
    for tool in ("socat", "picocom"):
        if not shutil.which(tool):
            raise NotMeasured(f"{tool} is not installed")
    ends = [os.path.join(work, "pty-a"), os.path.join(work, "pty-b")]
    socat = subprocess.Popen(["socat", f"pty,raw,echo=0,link={ends[0]}", f"pty,raw,echo=0,link={ends[1]}"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    picocom = None
    master, slave = pty.openpty()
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
        return quiet({"ours": game_proc, "picocom": picocom}, seconds)
    finally:
        for proc in (picocom, socat):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(5)
        os.close(master)
        os.close(slave)


def paced_match(binary, work, bits_per_second, seconds):
    """Two programs over virtual modems paced at `bits_per_second`, at the
    default 18 frames a second, the key script (firing included) on both:
    each side's CPU, the frames a second reached, the frames that came more
    than half a frame late, and, from the start of the match, the frames that
    drew an old position of the other side and the weapon messages the other
    side sent that this one never read (goal 0 and 0; the shield's tune may
    cost the frame after it, counted apart)."""
    frame_s = 1.0 / DEFAULT_FPS
    a, b = modem_pair(binary, work, bits_per_second, f"paced{bits_per_second}", fps=DEFAULT_FPS, keep_frames=True)
    try:
        start_match(a, b)
        out = {}
        played = play(seconds, a, b, late_after_s=1.5 * frame_s)
        # The two sides wait for each other: a frame held by a tune on one side
        # is late on both, on the other side in the same frame or the next.
        tunes = a.tune_numbers | b.tune_numbers
        for g in (a, b):
            g.read_trace()
        seen = {"a": frame_messages.compare(a.frame_log.matches[-1], b.frame_log.matches[-1]),
                "b": frame_messages.compare(b.frame_log.matches[-1], a.frame_log.matches[-1])}
        for side, game, figures in zip("ab", (a, b), played):
            per_frame = figures["tx_bytes"] / max(1, figures["frames"])
            with_tune = sum(1 for n in game.late_numbers if n in tunes or n - 1 in tunes)
            out[side] = {"fps": figures["fps"], "frames": figures["frames"], "cpu": game.cpu_share,
                         "late_frames": figures["late_frames"], "late_with_tune": with_tune,
                         "longest_gap_ms": figures["longest_gap_ms"],
                         "bytes_per_frame": round(per_frame, 1),
                         "line_limit_fps": round(bits_per_second / 10 / per_frame, 1) if per_frame else None,
                         "frames_compared": seen[side]["frames"], "stale_frames": seen[side]["stale_frames"],
                         "lost_weapon_messages": seen[side]["lost_weapon_messages"],
                         "weapon_messages": seen[side]["weapon_messages"],
                         "faults_after_a_tune": seen[side]["faults_after_a_tune"]}
        return out
    finally:
        a.close()
        b.close()


def recorded_frame(folder):
    """The number of the last frame in the newest recording in `folder`."""
    try:
        newest = max((os.path.join(folder, f) for f in os.listdir(folder)), key=os.path.getmtime)
        with open(newest, "rb") as f:
            f.seek(max(0, os.path.getsize(newest) - 4096))
            lines = f.read().split(b"\n")
    except (OSError, ValueError):
        raise NotMeasured(f"no recording in {folder}")
    for line in reversed(lines[1:-1] if len(lines) > 2 else lines):  # whole lines only
        match = re.match(rb"f(\d+)", line)
        if match:
            return int(match.group(1))
    raise NotMeasured("no frame in the recording")


def trace_cost(binary, work, seconds):
    """The same unthrottled practice match with the key script, once with
    --trace and once without, both at once: frames a second and processor time
    a frame of each, the frames counted from the match's recording (which both
    write alike; the one without a trace cannot be counted otherwise)."""
    folders = {k: os.path.join(work, f"recordings-{k}") for k in ("traced", "untraced")}
    options = ["--fps", "0", "--com1", "loop"]
    traced = Game(binary, [*options, "--record-dir", folders["traced"]], work, "traced")
    with open(os.path.join(work, "untraced.stderr"), "w") as err:
        bare = subprocess.Popen([binary, "--headless", "--screenshot-dir", work, "--record-dir", folders["untraced"],
                                 *options], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=err, cwd=work,
                                start_new_session=True)
    procs = {"traced": traced.proc, "untraced": bare}
    try:
        # The untraced program gets every answer a moment after the traced one
        # has shown the question; both started together, so it is there too.
        def both(keys):
            time.sleep(0.3)
            traced.type(keys)
            bare.stdin.write(keys)
            bare.stdin.flush()

        traced.wait_screen("EGA or VGA", 15)
        both(b"y\r")
        traced.wait_screen("Enter 1,2,3")
        both(b"\r")
        traced.wait_screen("Enter 1 or 2")
        both(b"\r")
        traced.wait_screen("All correct")
        both(b"\r")
        traced.wait_screen("ALT+Q-START GAME")
        both(ALT_P)
        traced.wait_for("the practice match", lambda e: e.get("ev") == "match", 10)
        time.sleep(1)
        figures = {}

        def measure():
            time.sleep(0.5)  # the shield's tune of play()
            first = {k: recorded_frame(f) for k, f in folders.items()}
            figures.update(quiet(procs, seconds))
            for k, f in folders.items():
                figures[k]["frames"] = recorded_frame(f) - first[k]

        def keys():
            play(seconds + 0.7, traced, others=(bare,))  # covers the measurement

        in_parallel(measure, keys)
        out = {"seconds": seconds}
        for k in folders:
            frames = figures[k]["frames"]
            if frames <= 0:
                raise NotMeasured(f"the {k} match did not go on")
            out[k] = {"fps": round(frames / seconds), "frames": frames,
                      "us_per_frame": round(figures[k]["cpu_percent"] / 100.0 * seconds / frames * 1e6, 2)}
        return out
    finally:
        traced.close()
        if bare.poll() is None:
            bare.terminate()
            bare.wait(5)
        bare.stdin.close()
