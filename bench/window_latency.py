#!/usr/bin/env python3
"""Key to changed picture in the real window: presses a key through the X test
extension and watches the game's window with X DAMAGE, both on this process's
monotonic clock (the clock of the game's steady clock too).

  bench/window_latency.py --display :N --window ID [--keys 60] [--fps 18] [--key-names 6,4]

The window must show a picture that stands still between keys and changes at
once with each one: a practice match with the tank standing, the keys turning
it. "6" and "4" (turn right, turn left) in turn by default, so that the heading
never crosses north, where a turn from 0 to 32 leaves the picture as it was.
Prints one JSON object: every key's press and first damage time, the presses
that changed nothing, and the damage seen when no key was pending.
"""
import argparse
import ctypes
import json
import random
import select
import sys
import time

# X DAMAGE report levels and the offset of its one event.
DAMAGE_REPORT_NON_EMPTY = 3
DAMAGE_NOTIFY = 0
REVERT_TO_PARENT = 2
CURRENT_TIME = 0
# Damage reported this soon after a key's first one belongs to the same picture.
SAME_PICTURE_S = 0.005


class WindowWatch:
    """One X connection that presses keys into `window` and reports its damage."""

    def __init__(self, display, window):
        try:
            self.x = ctypes.CDLL("libX11.so.6")
            self.tst = ctypes.CDLL("libXtst.so.6")
            self.dmg = ctypes.CDLL("libXdamage.so.1")
        except OSError as why:
            raise RuntimeError(f"needs the X libraries ({why})")
        x, tst, dmg = self.x, self.tst, self.dmg
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XConnectionNumber", "XPending", "XFlush", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        tst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
        tst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        dmg.XDamageQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 2
        dmg.XDamageCreate.restype = ctypes.c_ulong
        dmg.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        dmg.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        # An X error (the window gone) is noted, not the end of the process.
        self.errors = 0
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)

        def on_error(_display, _event):
            self.errors += 1
            return 0

        self._handler = handler_type(on_error)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self._handler)

        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open the display {display}")
        ints = [ctypes.c_int() for _ in range(4)]
        if not tst.XTestQueryExtension(self.dpy, *[ctypes.byref(i) for i in ints]):
            raise RuntimeError("the X server has no XTEST")
        base, error_base = ctypes.c_int(), ctypes.c_int()
        if not dmg.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(error_base)):
            raise RuntimeError("the X server has no DAMAGE")
        self.damage_event = base.value + DAMAGE_NOTIFY
        self.window = window
        self.damage = dmg.XDamageCreate(self.dpy, window, DAMAGE_REPORT_NON_EMPTY)
        x.XSetInputFocus(self.dpy, window, REVERT_TO_PARENT, CURRENT_TIME)
        x.XSync(self.dpy, 0)
        if self.errors:
            raise RuntimeError(f"the window {window:#x} cannot be watched")
        self.fd = x.XConnectionNumber(self.dpy)
        self.event = ctypes.create_string_buffer(192)  # an XEvent

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def keycode(self, name):
        code = self.x.XKeysymToKeycode(self.dpy, self.x.XStringToKeysym(name.encode()))
        if code == 0:
            raise RuntimeError(f"no key for {name!r}")
        return code

    def press(self, code):
        """Presses and releases the key; the moment the press was sent."""
        sent = time.monotonic()
        self.tst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.tst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x.XFlush(self.dpy)
        return sent

    def damage_until(self, until, first_only):
        """Times of the window's damage reports until `until` (monotonic), each
        taken as it is read; with `first_only`, returns at the first."""
        seen = []
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, self.event)
                if ctypes.c_int.from_buffer(self.event).value == self.damage_event:
                    seen.append(time.monotonic())
                    # Empty again, so that the next change is reported anew.
                    self.dmg.XDamageSubtract(self.dpy, self.damage, 0, 0)
                    self.x.XFlush(self.dpy)
            if seen and first_only:
                return seen
            left = until - time.monotonic()
            if left <= 0:
                return seen
            select.select([self.fd], [], [], left)


def measure(display, window, keys, fps, key_names=("6", "4"), seed=1, next_moment=None):
    """Presses `keys` keys, `key_names` in turn, each at `next_moment(i)` (a
    monotonic time), by default three to five frames apart at a random phase of
    the frame; for each, the first damage of the window after the press."""
    frame_s = 1.0 / fps
    rng = random.Random(seed)
    if next_moment is None:
        def next_moment(_):
            return time.monotonic() + rng.uniform(3.0, 5.0) * frame_s
    watch = WindowWatch(display, window)
    try:
        codes = [watch.keycode(name) for name in key_names]
        presses, stray, missed = [], 0, 0
        last_damage = 0.0
        watch.damage_until(time.monotonic() + 3 * frame_s, False)  # what was still coming
        for i in range(keys):
            quiet = watch.damage_until(next_moment(i), False)
            stray += sum(1 for t in quiet if t - last_damage > SAME_PICTURE_S)
            sent = watch.press(codes[i % len(codes)])
            first = watch.damage_until(sent + 4 * frame_s, True)
            if not first:
                missed += 1
                continue
            last_damage = first[0]
            presses.append({"pressed": sent, "damage": first[0]})
        if watch.errors:
            raise RuntimeError(f"{watch.errors} X errors while watching the window")
    finally:
        watch.close()
    return {"presses": presses, "stray_damage": stray, "missed": missed, "frame_ms": 1000.0 * frame_s}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--display", required=True)
    parser.add_argument("--window", required=True, type=lambda s: int(s, 0))
    parser.add_argument("--keys", type=int, default=60)
    parser.add_argument("--fps", type=int, default=18)
    parser.add_argument("--key-names", default="6,4")
    args = parser.parse_args()
    print(json.dumps(measure(args.display, args.window, args.keys, args.fps, tuple(args.key_names.split(","))), indent=1))


if __name__ == "__main__":
    sys.exit(main())
