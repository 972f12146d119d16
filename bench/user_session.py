#!/usr/bin/env python3
"""Writes a headless script that uses the editor as a user does, and the frames of each path.

    bench/user_session.py SCRIPT SECTIONS

SCRIPT is a script for `pomelu --headless --screen 1080x2160 --script SCRIPT --frame-times T`;
SECTIONS gets one line per measured path: `name first last` (frame numbers as --frame-times
counts them, both included). bench/run_user_session.sh runs it and sums the paths up.

What the script does, all through touch input at 1080x2160: 600 long wavy strokes (about 800
pixels, pen widths and colours changing as a user changes them) on each of two pages, the finger
lifting and pressing again in the very next frame; turns back and forward with the first stroke
after each; undo and redo of the long strokes; colours picked through the pen window (a
swatch, the picker's square and its close) between strokes; a pinch zoom and the frames after it rests; the
same turns and first strokes zoomed; 1,200 more strokes on the page and a pinch at 1,800 strokes;
turns back with a stored page coming in behind, jumps through the page strip to far pages and
two turns in quick succession each way; and turns with the onion skin at three pages before and
three after. The same script every time
(a fixed seed), so runs compare.
"""

import math
import random
import sys

W, H = 1080, 2160
# The canvas area clear of the bars (bottom-left origin).
X0, X1, Y0, Y1 = 60, 1020, 420, 1740
# The page strip at 1080 wide: a place every 157 pixels, the pictures' middle row at 367.
STRIP_SLOT, STRIP_Y = 157, 367


class Script:
    def __init__(self):
        self.lines = []
        # The front end steps one frame before the script's first command.
        self.frames = 1
        self.sections = []
        self.rng = random.Random(23)

    def add(self, line, frames=0):
        self.lines.append(line)
        self.frames += frames

    def frame(self, n=1):
        self.add(f"frame {n}", n)

    def tap(self, name):
        self.add(f"tap {name}", 2)

    def key(self, name):
        self.add(f"key {name}", 2)

    def call(self, *words):
        self.add("call " + " ".join(str(w) for w in words))

    def begin(self, name):
        self.add(f"# {name}")
        return (name, self.frames + 1)

    def end(self, started):
        name, first = started
        self.sections.append((name, first, self.frames))

    def wavy_points(self, length=800, step=20):
        """A long wavy line inside the canvas: a heading that turns slowly plus a wobble."""
        x = self.rng.uniform(X0 + 100, X1 - 100)
        y = self.rng.uniform(Y0 + 100, Y1 - 100)
        heading = self.rng.uniform(0, 2 * math.pi)
        phase = self.rng.uniform(0, 2 * math.pi)
        pts = [(x, y)]
        for i in range(int(length / step)):
            heading += self.rng.uniform(-0.15, 0.15)
            wobble = 0.6 * math.sin(phase + i * 0.5)
            nx = x + step * math.cos(heading + wobble)
            ny = y + step * math.sin(heading + wobble)
            if not (X0 < nx < X1):
                heading = math.pi - heading
                nx = min(max(nx, X0 + 1), X1 - 1)
            if not (Y0 < ny < Y1):
                heading = -heading
                ny = min(max(ny, Y0 + 1), Y1 - 1)
            x, y = nx, ny
            pts.append((x, y))
        return pts

    def stroke(self, moves_per_frame=2, finger=0):
        """Press, the moves (a few a frame, as a fast touch panel reports them), lift; the next
        press may come in the very next frame."""
        pts = self.wavy_points()
        self.add(f"down {finger} {pts[0][0]:.1f} {pts[0][1]:.1f}")
        self.frame()
        rest = pts[1:]
        for i in range(0, len(rest), moves_per_frame):
            for px, py in rest[i:i + moves_per_frame]:
                self.add(f"move {finger} {px:.1f} {py:.1f}")
            self.frame()
        self.add(f"up {finger}")
        self.frame()

    def pen_change(self, k):
        # Pen widths from fine to fat, and now and then another colour.
        self.call("OnPenSizeChanged", f"{0.05 + 0.35 * ((k * 37) % 11) / 10:.3f}")
        if k % 5 == 0:
            r, g, b = ((k * 53) % 200, (k * 97) % 200, (k * 29) % 200)
            self.call("SetCurrentColor", r, g, b)

    def strokes(self, n, moves_per_frame=2):
        for s in range(n):
            if s % 10 == 0:
                self.pen_change(s // 10)
            self.stroke(moves_per_frame)

    def pinch(self, spread=True, frames=20):
        cx, cy = W / 2, (Y0 + Y1) / 2
        s0 = 100 if spread else 340
        ds = 12 if spread else -12
        self.add(f"down 0 {cx - s0} {cy}")
        self.add(f"down 1 {cx + s0} {cy}")
        self.frame()
        for f in range(1, frames + 1):
            s = s0 + ds * f
            self.add(f"move 0 {cx - s} {cy}")
            self.add(f"move 1 {cx + s} {cy}")
            self.frame()
        self.add("up 0")
        self.add("up 1")

    def turn(self, name, button, settle=40):
        t = self.begin(name)
        self.tap(button)
        self.frame(settle)
        self.end(t)

    def jump(self, name, page, settle=40):
        """A tap on page `page`'s thumbnail in the page strip (7 pages fill the row, so every
        one is in view; the row is at most a few pixels scrolled)."""
        t = self.begin(name)
        x = int((page + 0.5) * STRIP_SLOT) - 8
        self.add(f"down 0 {x} {STRIP_Y}")
        self.frame()
        self.add("up 0")
        self.frame()
        self.frame(settle)
        self.end(t)

    def double_turn(self, name, button, settle=40):
        """Two taps on a turn button, the second straight after the first."""
        t = self.begin(name)
        self.tap(button)
        self.tap(button)
        self.frame(settle)
        self.end(t)

    def first_stroke(self, name):
        self.pen_change(7)
        self.frame()
        t = self.begin(name)
        self.stroke()
        self.end(t)
        self.frame(10)


def build():
    s = Script()
    s.add("# A user's session at 1080x2160; written by bench/user_session.py")
    s.frame(5)
    s.strokes(600)
    s.frame(10)
    s.tap("Btn_Insert")
    s.frame(40)
    s.strokes(600)
    s.frame(30)

    for rep in range(3):
        s.turn("turn back", "Btn_Previous")
        s.first_stroke("first stroke after a turn")
        s.turn("turn forward", "Btn_Next")
        s.first_stroke("first stroke after a turn")

    t = s.begin("undo / redo")
    for _ in range(4):
        s.key("ctrl+z")
        s.frame(2)
    for _ in range(4):
        s.key("ctrl+shift+z")
        s.frame(2)
    s.end(t)
    s.frame(10)

    # Colours picked through the pen window between strokes: a swatch, then the picker's
    # square and its close (which keeps the colour among the custom ones).
    for rep in range(4):
        t = s.begin("picking a colour")
        s.tap("Btn_PenColor")
        s.frame(2)
        s.tap(f"Win_PenColor/Btn_Swatch{(3 * rep) % 8}")
        s.frame(2)
        s.tap("Win_PenColor/Btn_ColorPanel")
        s.frame(2)
        s.tap("Win_ColorPanel/ColorPanel")
        s.frame(2)
        s.tap("Win_ColorPanel/Btn_Close")
        s.frame(5)
        s.key("esc")
        s.frame(5)
        s.end(t)
        s.stroke()
    s.frame(10)

    # The frames after each pinch run until its new view is drawn and shown, the page behind's
    # too (each view is drawn anew by a budget of work a frame).
    for rep in range(3):
        s.pinch(spread=rep % 2 == 0)
        t = s.begin("frames after a pinch rests")
        s.frame(200)
        s.end(t)

    # Zoomed in (the last pinch spread).
    for rep in range(2):
        s.turn("turn back (zoomed)", "Btn_Previous")
        s.first_stroke("first stroke after a turn (zoomed)")
        s.turn("turn forward (zoomed)", "Btn_Next")
        s.first_stroke("first stroke after a turn (zoomed)")

    s.call("ResetScaleAndMove")
    s.frame(60)
    # 1,200 more on the current page: 1,800 strokes there, quicker hands.
    s.strokes(1200, moves_per_frame=10)
    s.frame(30)
    for rep in range(3):
        s.pinch(spread=rep % 2 == 0)
        t = s.begin("frames after a pinch rests (1,800 strokes)")
        s.frame(300)
        s.end(t)
    s.call("ResetScaleAndMove")
    s.frame(60)

    # Five more pages for the onion skin, fewer strokes each; then the middle of seven pages.
    for _ in range(5):
        s.tap("Btn_Insert")
        s.frame(40)
        s.strokes(60, moves_per_frame=10)
        s.frame(10)
    # Turns back with a stored page coming in behind, then jumps and quick double turns through
    # the page strip and the buttons, back to the middle page.
    for _ in range(3):
        s.turn("turn back (stored page behind)", "Btn_Previous")
    s.tap("Btn_More")
    s.frame(2)
    s.tap("Btn_PageStrip")
    s.frame(20)
    for page in (0, 6):
        s.jump("jump (strip tap to a far page)", page)
    s.double_turn("two turns back quickly", "Btn_Previous")
    s.double_turn("two turns forward quickly", "Btn_Next")
    s.jump("jump (strip tap to a far page)", 3)
    s.tap("Btn_More")
    s.frame(2)
    s.tap("Btn_PageStrip")
    s.frame(20)
    s.tap("Btn_More")
    s.frame(2)
    s.tap("Btn_Onion")
    s.frame(2)
    s.tap("Win_Onion/Btn_OnionOn")
    s.add("dragui Win_Onion/Slider_OnionBefore 600 0 6", 8)
    s.add("dragui Win_Onion/Slider_OnionAfter 600 0 6", 8)
    s.key("esc")
    s.frame(40)
    for rep in range(2):
        s.turn("page turn with the onion skin 3+3", "Btn_Previous")
        s.turn("page turn with the onion skin 3+3", "Btn_Next")
        s.turn("page turn with the onion skin 3+3", "Btn_Next")
        s.turn("page turn with the onion skin 3+3", "Btn_Previous")
    s.frame(10)
    return s


def write_session(s, script_path, sections_path):
    """The script, and its sections with the frame count the runner checks the times against."""
    with open(script_path, "w") as f:
        f.write("\n".join(s.lines) + "\n")
    with open(sections_path, "w") as f:
        f.write(f"total\t1\t{s.frames}\n")
        for name, first, last in s.sections:
            f.write(f"{name}\t{first}\t{last}\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_session(build(), sys.argv[1], sys.argv[2])


if __name__ == "__main__":
    main()
