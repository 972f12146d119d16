#!/usr/bin/env python3
"""Writes a headless script of a user colouring a drawing with the paint bucket.

    bench/bucket_session.py SCRIPT SECTIONS

As bench/user_session.py (the same strokes and output): long wavy strokes through touch input on
a first page and 60 fine ones on a second, a line drawing, so that the first lies faint and
live behind it; then the
bucket, and taps across the page as a user colours the areas between the strokes, the colour
changed now and then, an undo and a redo of a fill among them; then taps that close gaps in the
line up to 4 px, and taps with the view zoomed in (after a pinch, once the view rested). The
paths are the tap's frame and the frame after it, the one that shows the fill (a headless run
waits for the fill's workers before each frame, as a window at 60 Hz gives them a frame's time). Run it with
`SESSION=bucket_session.py bench/run_user_session.sh`.
"""

import sys

import user_session as us


def taps(s, n, path, recolour_every=4, undo_at=None):
    """n taps across the page; the tap's frame and the one after it are the path's two rows."""
    for k in range(n):
        if k % recolour_every == 0:
            s.call("SetCurrentColor", (k * 53) % 256, (k * 97) % 256, (k * 29) % 256)
            s.frame()
        x = s.rng.uniform(us.X0 + 20, us.X1 - 20)
        y = s.rng.uniform(us.Y0 + 20, us.Y1 - 20)
        t = s.begin(f"{path}: the tap's frame")
        s.add(f"down 0 {x:.1f} {y:.1f}")
        s.frame()
        s.end(t)
        t = s.begin(f"{path}: the frame that shows the fill")
        s.add("up 0")
        s.frame()
        s.end(t)
        s.frame(8)
        if k == undo_at:
            s.key("ctrl+z")
            s.frame(4)
            s.key("ctrl+shift+z")
            s.frame(4)


def build():
    s = us.Script()
    s.add("# Colouring a drawing with the paint bucket at 1080x2160; by bench/bucket_session.py")
    s.frame(5)
    s.strokes(150, moves_per_frame=10)
    s.frame(10)
    s.tap("Btn_Insert")
    s.frame(40)
    # A line drawing: long wavy lines of a fine pen, crossing into closed areas of paper.
    s.call("OnPenSizeChanged", "0.050")
    s.call("SetCurrentColor", 30, 30, 36)
    for _ in range(60):
        s.stroke(moves_per_frame=10)
    s.frame(30)
    s.tap("Btn_PaintBucket")
    s.frame(5)
    taps(s, 24, "bucket", undo_at=11)
    # The same with gaps in the line up to 4 px closed, then zoomed in (the exact fill again),
    # once the view has rested and is drawn anew.
    s.call("SetFillGapClose", 4)
    taps(s, 8, "bucket closing gaps")
    s.call("SetFillGapClose", 0)
    s.pinch(spread=True, frames=12)
    s.frame(90)
    taps(s, 8, "bucket zoomed")
    s.frame(10)
    return s


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    us.write_session(build(), sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
