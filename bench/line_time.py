"""Where the time of a two-player match over a paced line goes, frame by frame,
from the traces of both sides, on the steady clock that both share (each
trace's `keys_read` events carry it):

  line     what the line needs for the characters this side's frame sent
  tune     a frame's wait after its reading: playTune with a full note queue
           or a foreground tune (the game's own waits), on either side (the
           other side's frame waits for the held side's message meanwhile)
  turns    frames read one message behind: the other side's message began to
           arrive only after half of this side's own had gone, because a
           frame's throwing away once took a whole message (see
           docs/QUIRKS.md), and each frame then waits for the other side's
           reply to its own message
  rest     everything else: the host's part (the line's delivery, the wake-up
           of the game, the frame's own work)

  bench/line_time.py A.trace.jsonl B.trace.jsonl [--bits-per-second 9600]
                     [--match N] [--after-a N] [--after-b N]

prints the figures of the N-th match (from 0) of the two traces as JSON, each
side's counted from the frame after the one named (default: all frames).
"""
import argparse
import json
import sys

# A frame's time from the end of its reading to its end beyond this was a wait
# for the note queue (drawing and moving take some tens of microseconds).
HELD_AFTER_S = 0.002


def frames_of(path, match):
    """The frames of the `match`-th match of a trace: for each its number, its
    start and end, when it sent, when its reading began and ended (the first
    and last character it read) and what it sent, all on the steady clock."""
    matches, current, offset, pending = [], None, None, []
    frame = None

    def fresh(start):
        return {"start": start, "sent": 0, "tx": None, "rx0": None, "read": None, "tunes": 0}

    with open(path, "rb") as f:
        for line in f:
            if not line.strip():
                continue
            e = json.loads(line)
            kind, t = e.get("ev"), e.get("t")
            if kind == "keys_read" and offset is None:
                offset = e["clock_s"] - t
            if kind == "match":
                current = []
                matches.append(current)
                frame = fresh(t)
            elif current is None:
                continue
            elif kind == "end":
                current = None
            elif kind == "tx":
                frame["sent"] += len(e["data"])
                if frame["tx"] is None:
                    frame["tx"] = t
            elif kind == "rx":
                if frame["rx0"] is None and e["data"]:
                    frame["rx0"] = t
            elif kind == "keys_read":
                frame["read"] = t
            elif kind == "tune":
                frame["tunes"] += 1
            elif kind == "frame":
                frame["n"], frame["end"] = e["n"], t
                current.append(frame)
                frame = fresh(t)
    if not matches or len(matches) <= match:
        raise ValueError(f"{path} has no match {match}")
    if offset is None:
        raise ValueError(f"{path} has no keys_read event to put it on the steady clock")
    out = []
    for f in matches[match]:
        if f.get("read") is None or f.get("tx") is None:
            continue
        out.append({k: (v + offset if k in ("start", "end", "tx", "rx0", "read") and v is not None else v)
                    for k, v in f.items()})
    return out


def merged(intervals):
    out = []
    for lo, hi in sorted(intervals):
        if out and lo <= out[-1][1]:
            out[-1][1] = max(out[-1][1], hi)
        else:
            out.append([lo, hi])
    return out


def overlap(lo, hi, spans):
    return sum(max(0.0, min(hi, b) - max(lo, a)) for a, b in spans)


def side_figures(frames, holds, char_s, after):
    """One side's frames after frame number `after`, their time split as the
    module says; `holds` the tune waits of both sides."""
    frames = [f for f in frames if f["n"] > after]
    if len(frames) < 2:
        raise ValueError("fewer than two frames to count")
    total = frames[-1]["end"] - frames[0]["start"]
    line = tune = turns = 0.0
    turn_frames = 0
    for f in frames:
        span = f["end"] - f["start"]
        need = f["sent"] * char_s
        held = overlap(f["start"], f["end"], holds)
        behind = f["rx0"] is not None and f["rx0"] - f["tx"] > need / 2
        over = max(0.0, span - need - held)
        line += min(span, need)
        tune += min(held, max(0.0, span - need))
        if behind:
            turn_frames += 1
            turns += over
    sent = sum(f["sent"] for f in frames)
    rest = total - line - tune - turns
    return {"frames": len(frames), "seconds": round(total, 3),
            "fps": round((len(frames) - 1) / (frames[-1]["end"] - frames[0]["end"]), 1),
            "line_limit_fps": round(1 / (char_s * sent / len(frames)), 1),
            "line_s": round(line, 3), "tune_s": round(tune, 3), "turns_s": round(turns, 3),
            "rest_s": round(rest, 3), "frames_behind": turn_frames,
            # The share of the line's limit that the frames not held by a tune reach.
            "share_without_tunes": round(line / max(1e-9, total - tune), 3)}


def breakdown(trace_a, trace_b, bits_per_second=9600, match=0, after=None):
    """Each side's figures; `after` maps a side to the frame after which its
    frames are counted (all of them without it)."""
    char_s = 10.0 / bits_per_second
    sides = {"a": frames_of(trace_a, match), "b": frames_of(trace_b, match)}
    holds = merged([(f["read"], f["end"]) for frames in sides.values() for f in frames
                    if f["end"] - f["read"] > HELD_AFTER_S])
    return {side: side_figures(frames, holds, char_s, (after or {}).get(side, 0))
            for side, frames in sides.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("traces", nargs=2)
    parser.add_argument("--bits-per-second", type=int, default=9600)
    parser.add_argument("--match", type=int, default=0)
    parser.add_argument("--after-a", type=int, default=0)
    parser.add_argument("--after-b", type=int, default=0)
    args = parser.parse_args()
    try:
        figures = breakdown(*args.traces, args.bits_per_second, args.match, {"a": args.after_a, "b": args.after_b})
    except ValueError as why:
        sys.exit(str(why))
    print(json.dumps(figures, indent=1))


if __name__ == "__main__":
    main()
