#!/usr/bin/env python3
"""Draws the icons of the file-format windows (closed and open folder, the properties sheet's caption icon).

Each icon holds a 16 x 16 and a 32 x 32 picture, 32-bit with alpha and a mask, drawn from a few shapes
so the files are the same bytes on every run. The .ico files are committed under resources/icons/;
run this again after changing a drawing.

  tools/make_format_icons.py            write the icons
  tools/make_format_icons.py --check    fail when a committed icon differs from what the drawing gives
"""
import os
import sys

from icon_files import ico, write_or_check

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "icons")

OUTLINE = (120, 84, 18, 255)
BODY = (240, 196, 80, 255)
LIGHT = (252, 224, 140, 255)
PAPER = (255, 255, 255, 255)
INK = (60, 60, 140, 255)
EDGE = (90, 90, 90, 255)


def canvas(n):
    return [[(0, 0, 0, 0)] * n for _ in range(n)]


def rect(pic, x0, y0, x1, y1, colour):
    """Fills [x0, x1) x [y0, y1) in a picture of any size, coordinates in 16ths of its width."""
    n = len(pic)
    s = n / 16.0
    for y in range(int(y0 * s), int(y1 * s)):
        for x in range(int(x0 * s), int(x1 * s)):
            if 0 <= x < n and 0 <= y < n:
                pic[y][x] = colour


def frame(pic, x0, y0, x1, y1, fill, outline):
    n = len(pic)
    s = n / 16.0
    rect(pic, x0, y0, x1, y1, outline)
    inset = 1.0 / s
    rect(pic, x0 + inset, y0 + inset, x1 - inset, y1 - inset, fill)


def properties(n):
    pic = canvas(n)
    frame(pic, 3, 1, 13, 15, PAPER, EDGE)        # a sheet of paper
    for row in (4, 7, 10):
        rect(pic, 5, row, 11, row + 1, INK)      # lines of text
    rect(pic, 5, 12, 8, 13, INK)
    return pic


ICONS = {"FormatProperties.ico": properties}


def main():
    outputs = {os.path.join(OUT, name): ico([drawing(n) for n in (16, 32)]) for name, drawing in ICONS.items()}
    return write_or_check(outputs, "make_format_icons.py")


if __name__ == "__main__":
    sys.exit(main())
