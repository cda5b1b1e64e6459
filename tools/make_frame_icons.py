#!/usr/bin/env python3
"""Draws the explorer frame's toolbar and menu icons (resources/icons/247.ico ... 255.ico).

Each icon holds a 16 x 16, a 24 x 24 and a 32 x 32 picture (32-bit with alpha, and a mask): the toolbar
loads the 24-pixel one, the command bar's menus the 16-pixel one. The pictures are drawn from shapes
in a unit square, each pixel sampled 4 x 4 times, so every size comes from the same drawing and the
files are the same bytes on every run.

  tools/make_frame_icons.py            write the icons
  tools/make_frame_icons.py --check    fail when a committed icon differs from what the drawing gives
"""
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "icons")
SIZES = (16, 24, 32)
SAMPLES = 4

INK = (45, 45, 55)
STEEL = (150, 160, 175)
DARK_STEEL = (85, 95, 110)
LIGHT = (225, 230, 238)
GREEN = (40, 165, 60)
DARK_GREEN = (20, 110, 35)
RED = (210, 40, 35)
DARK_RED = (140, 20, 20)
BLUE = (55, 110, 205)
DARK_BLUE = (25, 55, 135)
PALE_BLUE = (170, 200, 245)
YELLOW = (240, 200, 70)
WHITE = (255, 255, 255)
GLASS = (200, 225, 250)


# --- shapes: each is a test of a point (x, y) in the unit square -----------------------------------

def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    inner = r - width
    return lambda x, y: inner * inner <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def stroke(x0, y0, x1, y1, width):
    """A line with round ends."""
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9
    half = width / 2.0

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= half * half
    return inside


def arc(cx, cy, r, width, start, end):
    """Part of a ring from angle start to end (degrees, counter-clockwise from the right, y up)."""
    inner = r - width

    def inside(x, y):
        d2 = (x - cx) ** 2 + (y - cy) ** 2
        if not inner * inner <= d2 <= r * r:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return (a - start) % 360 <= (end - start) % 360
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# --- painting --------------------------------------------------------------------------------------

def paint(n, layers):
    """Layers of (shape, colour), back to front, into an n x n picture of (r, g, b, a)."""
    pic = []
    step = 1.0 / (n * SAMPLES)
    for py in range(n):
        row = []
        for px in range(n):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    y = (py * SAMPLES + sy + 0.5) * step
                    colour = None
                    for shape, c in layers:
                        if shape(x, y):
                            colour = c
                    if colour is not None:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row.append((int(r / a + 0.5), int(g / a + 0.5), int(b / a + 0.5),
                            int(255 * a / (SAMPLES * SAMPLES) + 0.5)))
            else:
                row.append((0, 0, 0, 0))
        pic.append(row)
    return pic


# --- the drawings ----------------------------------------------------------------------------------

def drive_layers():
    return [(box(0.06, 0.50, 0.94, 0.90), DARK_STEEL), (box(0.10, 0.54, 0.90, 0.86), STEEL),
            (box(0.70, 0.64, 0.82, 0.74), GREEN)]


def analyze():
    # A drive under a magnifying glass.
    return drive_layers() + [(stroke(0.50, 0.46, 0.74, 0.70, 0.14), INK), (disc(0.36, 0.30, 0.26), INK),
                             (disc(0.36, 0.30, 0.18), GLASS)]


def stop():
    octagon = [(0.5 + 0.46 * math.cos(math.radians(22.5 + 45 * i)), 0.5 + 0.46 * math.sin(math.radians(22.5 + 45 * i)))
               for i in range(8)]
    inner = [(0.5 + (x - 0.5) * 0.84, 0.5 + (y - 0.5) * 0.84) for x, y in octagon]
    return [(polygon(octagon), DARK_RED), (polygon(inner), RED), (box(0.24, 0.43, 0.76, 0.57), WHITE)]


def recover():
    # An arrow lifting a file out of a drive.
    arrow = polygon([(0.50, 0.04), (0.86, 0.40), (0.64, 0.40), (0.64, 0.62), (0.36, 0.62), (0.36, 0.40),
                     (0.14, 0.40)])
    return drive_layers() + [(arrow, DARK_GREEN), (polygon([(0.50, 0.12), (0.76, 0.36), (0.58, 0.36), (0.58, 0.56),
                                                             (0.42, 0.56), (0.42, 0.36), (0.24, 0.36)]), GREEN)]


def find():
    # A magnifying glass over a sheet of paper.
    return [(box(0.10, 0.04, 0.66, 0.80), DARK_STEEL), (box(0.14, 0.08, 0.62, 0.76), WHITE),
            (box(0.20, 0.18, 0.54, 0.22), STEEL), (box(0.20, 0.30, 0.54, 0.34), STEEL),
            (stroke(0.62, 0.62, 0.88, 0.88, 0.16), INK), (disc(0.50, 0.50, 0.24), INK),
            (disc(0.50, 0.50, 0.16), GLASS)]


def settings():
    # A cog wheel.
    teeth = [stroke(0.5, 0.5, 0.5 + 0.40 * math.cos(math.radians(45 * i)), 0.5 + 0.40 * math.sin(math.radians(45 * i)),
                    0.16) for i in range(8)]
    wheel = minus(union(disc(0.5, 0.5, 0.30), *teeth), disc(0.5, 0.5, 0.12))
    body = minus(union(disc(0.5, 0.5, 0.25), *[stroke(0.5, 0.5, 0.5 + 0.35 * math.cos(math.radians(45 * i)),
                                                       0.5 + 0.35 * math.sin(math.radians(45 * i)), 0.09)
                                                for i in range(8)]), disc(0.5, 0.5, 0.16))
    return [(wheel, DARK_STEEL), (body, STEEL)]


def about():
    # "i" in a blue disc.
    return [(disc(0.5, 0.5, 0.46), DARK_BLUE), (disc(0.5, 0.5, 0.40), BLUE), (disc(0.5, 0.27, 0.07), WHITE),
            (box(0.43, 0.40, 0.57, 0.76), WHITE)]


def website():
    # A globe: a disc with its meridians and parallels.
    lines = union(ring(0.5, 0.5, 0.44, 0.06), box(0.47, 0.06, 0.53, 0.94), box(0.06, 0.47, 0.94, 0.53),
                  minus(ring(0.5, 0.5, 0.22, 0.05), box(0.0, 0.0, 1.0, 0.0)),
                  box(0.14, 0.28, 0.86, 0.32), box(0.14, 0.68, 0.86, 0.72))
    meridian = lambda x, y: abs(((x - 0.5) / 0.22) ** 2 + ((y - 0.5) / 0.44) ** 2 - 1) < 0.22
    return [(disc(0.5, 0.5, 0.44), PALE_BLUE), (union(lines, meridian), DARK_BLUE)]


def help_icon():
    # "?" in a blue disc.
    hook = arc(0.5, 0.36, 0.17, 0.11, 300, 180)
    return [(disc(0.5, 0.5, 0.46), DARK_BLUE), (disc(0.5, 0.5, 0.40), BLUE), (hook, WHITE),
            (stroke(0.56, 0.50, 0.50, 0.58, 0.11), WHITE), (box(0.445, 0.56, 0.555, 0.64), WHITE),
            (disc(0.5, 0.76, 0.07), WHITE)]


def rescan():
    # Two arrows chasing each other round a drive.
    top = arc(0.5, 0.5, 0.42, 0.11, 30, 170)
    bottom = arc(0.5, 0.5, 0.42, 0.11, 210, 350)
    head1 = polygon([(0.68, 0.28), (0.98, 0.28), (0.84, 0.48)])
    head2 = polygon([(0.02, 0.72), (0.32, 0.72), (0.16, 0.52)])
    return [(box(0.28, 0.38, 0.72, 0.64), DARK_STEEL), (box(0.31, 0.41, 0.69, 0.61), STEEL),
            (box(0.56, 0.47, 0.64, 0.53), GREEN), (union(top, head1), BLUE), (union(bottom, head2), BLUE)]


ICONS = {247: analyze, 248: recover, 249: stop, 250: find, 251: settings, 252: about, 253: website, 254: help_icon,
         255: rescan}


# --- the icon file ---------------------------------------------------------------------------------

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
            if a < 128:
                out[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(out)
    return header + pixels + mask


def ico(drawing):
    images = [image_entry(paint(n, drawing())) for n in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, image in zip(SIZES, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def main():
    check = "--check" in sys.argv[1:]
    failed = False
    os.makedirs(OUT, exist_ok=True)
    for number, drawing in sorted(ICONS.items()):
        path = os.path.join(OUT, "%d.ico" % number)
        data = ico(drawing)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("%s is out of date: run tools/make_frame_icons.py" % path)
                failed = True
        else:
            with open(path, "wb") as f:
                f.write(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
