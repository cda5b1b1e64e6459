#!/usr/bin/env python3
"""Draws the icons of the file-format windows (closed and open folder, the properties sheet's caption icon).

Each icon holds a 16 x 16 and a 32 x 32 picture, 32-bit with alpha and a mask, drawn from a few shapes
so the files are the same bytes on every run. The .ico files are committed under resources/icons/;
run this again after changing a drawing.

  tools/make_format_icons.py            write the icons
  tools/make_format_icons.py --check    fail when a committed icon differs from what the drawing gives
"""
import os
import struct
import sys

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


def image_entry(pic):
    """The BITMAPINFOHEADER, the bottom-up BGRA pixels and the AND mask of one picture."""
    n = len(pic)
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(pic) for (r, g, b, a) in row)
    row_bytes = ((n + 31) // 32) * 4
    mask = b""
    for row in reversed(pic):
        out = bytearray(row_bytes)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
    return header + pixels + mask


def ico(drawing):
    images = [image_entry(drawing(n)) for n in (16, 32)]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, image in zip((16, 32), images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


ICONS = {"FormatProperties.ico": properties}


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    os.makedirs(OUT, exist_ok=True)
    for name, drawing in ICONS.items():
        path = os.path.join(OUT, name)
        data = ico(drawing)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("%s is out of date: run tools/make_format_icons.py" % path)
                failed = True
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
