#!/usr/bin/env python3
"""Writes the headless scripts of the rarer file paths a user meets, and the frames of each path.

    bench/file_paths_session.py setup SCRIPT
    bench/file_paths_session.py measure SCRIPT SECTIONS ROOT

`setup` writes a script that makes a storage root worth listing: eight saved projects of twenty
long wavy strokes each, one of them exported as a GIF (so that its row in the open window plays
it). `measure` writes the script that is timed on a copy of that root (ROOT, to find the project
names) and SECTIONS, one line per measured path: `name first last` (frame numbers as
--frame-times counts them, both included): the open window from the tap until its list shows,
duplicating a drawn page until the copy shows, deleting a project from the open window, and a new
project after Discard. bench/run_file_paths.sh runs them and sums the paths up. The same scripts
every time (a fixed seed), so runs compare, also between two builds.
"""

import math
import os
import random
import sys

import user_session as us

X0, X1, Y0, Y1 = 60, 1020, 420, 1740


class Script(us.Script):
    """The user session's script writer, with strokes and saves of these paths' own."""

    def __init__(self):
        super().__init__()
        self.rng = random.Random(24)

    def stroke(self):
        """A long wavy stroke through touch input, about 800 pixels."""
        x = self.rng.uniform(X0 + 100, X1 - 100)
        y = self.rng.uniform(Y0 + 100, Y1 - 100)
        heading = self.rng.uniform(0, 2 * math.pi)
        self.add(f"down 0 {x:.1f} {y:.1f}")
        self.frame()
        for i in range(40):
            heading += self.rng.uniform(-0.15, 0.15) + 0.4 * math.sin(i * 0.5)
            x = min(max(x + 20 * math.cos(heading), X0), X1)
            y = min(max(y + 20 * math.sin(heading), Y0), Y1)
            self.add(f"move 0 {x:.1f} {y:.1f}")
            self.frame()
        self.add("up 0")
        self.frame()

    def save(self):
        self.tap("Btn_More")
        self.tap("Btn_Save")
        self.frame(300)

    def write(self, path):
        with open(path, "w") as f:
            f.write("\n".join(self.lines) + "\n")


def setup(path):
    s = Script()
    for k in range(8):
        for _ in range(20):
            s.stroke()
        s.save()
        if k == 7:
            s.tap("Btn_More")
            s.tap("Btn_Export")
            s.frame(600)
        s.tap("Btn_Menu")
        s.tap("Win_Menu/Btn_NewProject")
        s.frame(5)
    s.write(path)


def measure(path, sections, root):
    projects = sorted(
        d for d in os.listdir(root) if d.startswith("File") and os.path.isdir(os.path.join(root, d))
    )
    s = Script()
    for _ in range(5):
        s.tap("Btn_More")
        t = s.begin("open window: the tap until the list shows")
        s.tap("Btn_Open")
        s.frame(3)
        s.end(t)
        s.tap("Win_Open/Btn_Close")
        s.frame(2)
    for _ in range(5):
        s.stroke()
        s.tap("Btn_More")
        t = s.begin("duplicating a drawn page until the copy shows")
        s.tap("Btn_DuplicatePage")
        s.frame(4)
        s.end(t)
        s.tap("Btn_More")
        s.frame(2)
    for name in projects[:3]:
        s.tap("Btn_More")
        s.tap("Btn_Open")
        s.frame(3)
        s.add(f"dragui Item_{name} 0 0 70", 72)
        t = s.begin("deleting a project: OK until it is gone")
        s.tap("Msg_box(Clone)/Btn_Ok")
        s.frame(3)
        s.end(t)
    for _ in range(2):
        s.stroke()
        s.frame(5)
        s.tap("Btn_Menu")
        s.tap("Win_Menu/Btn_NewProject")
        s.frame()
        t = s.begin("Discard until the new project shows")
        s.tap("msg_box_ex(Clone)/Btn_Discard")
        s.frame(3)
        s.end(t)
    us.write_session(s, path, sections)


if __name__ == "__main__":
    if sys.argv[1] == "setup":
        setup(sys.argv[2])
    else:
        measure(sys.argv[2], sys.argv[3], sys.argv[4])
