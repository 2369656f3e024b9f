"""What each frame of a two-player match sent and what the other side's frame
of the same number read, as the game's own messages: frames that drew an old
opponent position (stale) and weapon messages that one side sent and the other
never read (lost). Bytes the game threw away count as not read, which a
comparison of the bytes would miss.

  bench/frame_messages.py A.trace.jsonl B.trace.jsonl [--match N]

prints the figures of the N-th match (from 0) of two traces as JSON.
"""
import argparse
import json
import sys

# The weapon messages' opening characters and the character that closes each.
CLOSES = {"[": "]", "(": ")", "{": "}", "<": ">", "\\": "/", "#": "$"}


def reading(text):
    """The messages the game's frame reading takes from `text` (what it read
    off the line in that frame, in order), up to the "@" or "~" that ends it:
    a list of tuples, ("!", x, y, heading) for the position, ("[", colour) and
    (opening, x, y) for the weapons. A lone "@" ends the reading without a
    position, as in the game."""
    found, i = [], 0

    def field(separator):
        nonlocal i
        end = text.find(separator, i)
        if end < 0:
            return None
        value, i = text[i:end], end + 1
        return value

    while i < len(text):
        c = text[i]
        i += 1
        if c in "~@":
            break
        if c == "!":
            fields = (field(","), field(","), field("@"))
            if None not in fields:
                found.append(("!",) + fields)
            break
        if c == "[":
            colour = field("]")
            if colour is not None:
                found.append(("[", colour))
        elif c in CLOSES:
            pair = (field(","), field(CLOSES[c]))
            if None not in pair:
                found.append((c,) + pair)
    return found


def holds_the_frame(tune, foreground):
    """Whether `tune` makes playTune wait (a note or pause while the music runs
    in the foreground), and the music mode after it: "MB" and "MF" switch it
    and it lasts from one tune to the next."""
    text, i, holds = tune.upper(), 0, False
    while i < len(text):
        if text[i] == "M" and i + 1 < len(text) and text[i + 1] in "BFLNS":
            if text[i + 1] in "BF":
                foreground = text[i + 1] == "F"
            i += 2
            continue
        if text[i] in "ABCDEFGNP" and foreground:
            holds = True
        i += 1
    return holds, foreground


def bytes_of(data):
    """The line's bytes from a trace string (one code point a byte)."""
    return "".join(chr(ord(c) & 0xFF) for c in data)


class FrameLog:
    """The frames of the matches in a trace, fed one event at a time: for each,
    its number, what it sent and read, and whether a tune held it."""

    def __init__(self):
        self.matches = []  # one list of frames a match
        self.current = None
        self.foreground = True  # the music mode at the program's start
        self._reset()

    def _reset(self):
        self.sent, self.received, self.held = "", "", False
        self.tune_at = None

    # A tune after which the frame's next event came this much later made
    # playTune wait: the note queue was full (a foreground tune always waits).
    HELD_AFTER_S = 0.005

    def add(self, event):
        kind = event.get("ev")
        if self.tune_at is not None and event.get("t", self.tune_at) - self.tune_at > self.HELD_AFTER_S:
            self.held = True
        self.tune_at = None
        if kind == "match":
            self.current = []
            self.matches.append(self.current)
            self._reset()
        elif kind == "tune":
            holds, self.foreground = holds_the_frame(event.get("text", ""), self.foreground)
            self.held = self.held or holds
            self.tune_at = event.get("t")
        elif self.current is None:
            return
        elif kind == "tx":
            self.sent += bytes_of(event["data"])
        elif kind == "rx":
            self.received += bytes_of(event["data"])
        elif kind == "frame":
            self.current.append({"n": event["n"], "sent": self.sent, "received": self.received,
                                 "held": self.held})
            self._reset()
        elif kind == "end":
            self.current = None


def weapons(messages):
    return [m for m in messages if m[0] != "!"]


def position(messages):
    return [m for m in messages if m[0] == "!"]


def compare(reader, sender):
    """Each frame of `reader` from the second on against the frame of `sender`
    it read. The side that pressed ALT+Q reads the other's frame of the same
    number, the other side (whose terminal mode dropped the first frame with
    the start mark) the frame after; a frame thrown away whole moves that on
    by one. Counted: frames that did not draw the position the other side
    sent (stale, the frame read only a tail or nothing new), weapon messages
    sent and not read (lost), and apart from those the faults of frames that
    follow one a tune held on the reader's side (the one frame such a tune may
    cost)."""
    stale = lost = sent_weapons = after_tune = 0
    readings = [reading(f["received"]) for f in reader]
    sendings = [reading(f["sent"]) for f in sender]

    def agree(i, j):
        return 0 <= j < len(sendings) and sorted(readings[i]) == sorted(sendings[j])

    # The offset that the first frames after the start agree on.
    early = range(1, min(len(readings), 12))
    offset = max((0, 1), key=lambda k: sum(agree(i, i + k) for i in early))
    j = 1 + offset
    compared = 0
    for i in range(1, len(readings)):
        if j >= len(sendings):
            break
        compared += 1
        weapons_lost = 0
        if not agree(i, j) and agree(i, j + 1):
            # Frame j came and went within one frame of the reader: its
            # weapons were never read.
            sent_weapons += len(weapons(sendings[j]))
            weapons_lost += len(weapons(sendings[j]))
            j += 1
        sent, read = sendings[j], readings[i]
        sent_weapons += len(weapons(sent))
        missing = list(read)
        for m in weapons(sent):
            if m in missing:
                missing.remove(m)
            else:
                weapons_lost += 1
        wrong_position = position(read) != position(sent)
        if (wrong_position or weapons_lost) and reader[i - 1]["held"]:
            after_tune += 1
        else:
            stale += wrong_position
            lost += weapons_lost
        j += 1
    return {"frames": compared, "stale_frames": stale, "lost_weapon_messages": lost,
            "weapon_messages": sent_weapons, "faults_after_a_tune": after_tune}


def read_trace(path):
    log = FrameLog()
    with open(path, "rb") as f:
        for line in f:
            if line.strip():
                log.add(json.loads(line))
    return log.matches


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("traces", nargs=2)
    parser.add_argument("--match", type=int, default=0)
    args = parser.parse_args()
    a, b = (read_trace(p) for p in args.traces)
    if len(a) <= args.match or len(b) <= args.match:
        sys.exit("no such match in both traces")
    ma, mb = a[args.match], b[args.match]
    print(json.dumps({"a": compare(ma, mb), "b": compare(mb, ma)}, indent=1))


if __name__ == "__main__":
    main()
