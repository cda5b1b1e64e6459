#!/usr/bin/env python3
"""Draws the recover dialog's picture into resources/images/ (the found items' and drives' icons are
tools/make_icons.py's).

Every image is made from a few shapes here (no image tools needed), so the files in the repository
are what this script writes:

  tools/make_dialog_images.py            write the images
  tools/make_dialog_images.py --check    fail when a written file differs from what the script gives

Icons hold a 16 x 16 and a 32 x 32 image (32-bit colour with alpha and a mask); the picture is a
48 x 48 bitmap of 256 colours whose background is the grey that the system maps to the dialog face
when the bitmap is loaded with LR_LOADMAP3DCOLORS.
"""
import os
import struct
import sys

from icon_files import inside_polygon, write_or_check

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "images")
SAMPLES = 4  # sub-pixels per side, for smooth edges


class Canvas:
    """An RGBA picture on a 0..1 square, drawn with coverage-weighted shapes."""

    def __init__(self, size):
        self.size = size
        self.px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]
        self.box = (0.0, 0.0, 1.0)  # shapes are drawn into this square: left, top, side

    def shape(self, inside, colour):
        n = self.size
        ox, oy, side = self.box
        for y in range(n):
            for x in range(n):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        u = ((x + (sx + 0.5) / SAMPLES) / n - ox) / side
                        v = ((y + (sy + 0.5) / SAMPLES) / n - oy) / side
                        if 0 <= u < 1 and 0 <= v < 1 and inside(u, v):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, hits / float(SAMPLES * SAMPLES))

    def blend(self, x, y, colour, cover):
        r, g, b = colour
        dr, dg, db, da = self.px[y][x]
        a = cover * 255.0
        out_a = a + da * (1 - cover)
        if out_a <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - cover)) / out_a
        self.px[y][x] = (int(round(mix(r, dr))), int(round(mix(g, dg))), int(round(mix(b, db))), int(round(out_a)))

    def rect(self, x0, y0, x1, y1, colour):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def polygon(self, points, colour):
        self.shape(inside_polygon(points), colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length = (dx * dx + dy * dy) ** 0.5
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], colour)

    def ellipse(self, cx, cy, rx, ry, colour):
        self.shape(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, colour)


OUTLINE = (90, 90, 90)
PAPER = (255, 255, 255)
FOLD = (200, 200, 200)
FOLDER_BACK = (214, 166, 40)
FOLDER_FRONT = (247, 206, 82)
FOLDER_OPEN = (252, 225, 140)
RED = (200, 30, 30)
GREY_OUT = (150, 150, 150)


def file_page(c, faded=False):
    paper = (235, 235, 235) if faded else PAPER
    c.polygon([(0.16, 0.04), (0.62, 0.04), (0.86, 0.28), (0.86, 0.96), (0.16, 0.96)], OUTLINE)
    c.polygon([(0.22, 0.10), (0.58, 0.10), (0.80, 0.32), (0.80, 0.90), (0.22, 0.90)], paper)
    c.polygon([(0.58, 0.10), (0.80, 0.32), (0.58, 0.32)], FOLD)
    lines = GREY_OUT if faded else (120, 140, 190)
    for y in (0.45, 0.58, 0.71):
        c.rect(0.30, y, 0.72, y + 0.05, lines)


def folder(c, open_=False, faded=False):
    back = (170, 160, 140) if faded else FOLDER_BACK
    front = (205, 198, 180) if faded else (FOLDER_OPEN if open_ else FOLDER_FRONT)
    c.polygon([(0.04, 0.20), (0.36, 0.20), (0.44, 0.30), (0.96, 0.30), (0.96, 0.88), (0.04, 0.88)], back)
    if open_:
        c.polygon([(0.16, 0.42), (1.0, 0.42), (0.88, 0.88), (0.04, 0.88)], front)
    else:
        c.rect(0.04, 0.38, 0.96, 0.88, front)


def drive(c):
    c.rect(0.04, 0.34, 0.96, 0.76, OUTLINE)
    c.rect(0.08, 0.38, 0.92, 0.72, (205, 205, 210))
    c.rect(0.08, 0.60, 0.92, 0.72, (175, 175, 185))
    c.rect(0.74, 0.63, 0.86, 0.69, (40, 190, 60))


FACE = (192, 192, 192)  # mapped to the dialog face colour by LR_LOADMAP3DCOLORS


def recover_picture():
    """A drive handing a file to a folder: 48 x 48, 256 colours over the face grey."""
    c = Canvas(48)
    c.rect(0, 0, 1, 1, FACE)
    c.box = (0.0, 0.40, 0.58)
    drive(c)
    c.box = (0.44, 0.0, 0.56)
    folder(c, True)
    c.box = (0.0, 0.0, 1.0)
    c.line(0.30, 0.58, 0.56, 0.36, 0.07, (40, 150, 60))
    c.polygon([(0.64, 0.28), (0.62, 0.46), (0.48, 0.34)], (40, 150, 60))
    c.box = (0.30, 0.52, 0.36)
    file_page(c)
    return c


def bmp_8(c):
    """A bottom-up 8-bit bitmap; the palette holds the picture's colours, the face grey first."""
    n = c.size
    colours = [FACE]
    index = {FACE: 0}
    rows = []
    for y in range(n - 1, -1, -1):
        row = bytearray()
        for x in range(n):
            r, g, b, a = c.px[y][x]
            # Quantise to keep within 256 entries; the face grey stays exact.
            key = (r, g, b) if (r, g, b) == FACE else (r & 0xF8, g & 0xF8, b & 0xF8)
            if key not in index:
                if len(colours) >= 256:
                    key = min(colours, key=lambda p: sum((p[i] - key[i]) ** 2 for i in range(3)))
                else:
                    index[key] = len(colours)
                    colours.append(key)
            row.append(index[key])
        row += bytes((-len(row)) % 4)
        rows.append(bytes(row))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours) + bytes(4 * (256 - len(colours)))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, n, n, 1, 8, 0, len(data), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    return head + info + palette + data


def outputs_by_name():
    return {"recover.bmp": bmp_8(recover_picture())}


def main():
    outputs = {os.path.join(OUT, name): data for name, data in outputs_by_name().items()}
    return write_or_check(outputs, "make_dialog_images.py")


if __name__ == "__main__":
    sys.exit(main())
