#!/usr/bin/env python3
"""Draws the 16 x 16 icons of the drive and folder tree and the found-files list.

Each icon is drawn from a few shapes on a transparent 16 x 16 canvas and written as a one-image
.ico (32-bit colour with its mask) under resources/icons/, named by its resource id; the resource
script resources/ExploreView.rc names them. Same bytes on every run.

  tools/make_icons.py            write the icons
  tools/make_icons.py --check    fail when a written icon differs from what this script draws
"""
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources", "icons")
SIZE = 16

# Colours (r, g, b, a).
CLEAR = (0, 0, 0, 0)
BLACK = (40, 40, 40, 255)
GREY = (128, 128, 128, 255)
LIGHT = (200, 200, 200, 255)
WHITE = (255, 255, 255, 255)
PAPER = (250, 250, 245, 255)
FADED = (225, 225, 225, 255)
YELLOW = (240, 200, 80, 255)
DARK_YELLOW = (190, 145, 40, 255)
PALE_YELLOW = (250, 225, 140, 255)
RED = (210, 30, 30, 255)
GREEN = (40, 170, 60, 255)
BLUE = (60, 110, 200, 255)
PALE_BLUE = (140, 175, 235, 255)
DARK_BLUE = (30, 60, 140, 255)
STEEL = (150, 160, 175, 255)
DARK_STEEL = (90, 100, 115, 255)
ORANGE = (240, 140, 30, 255)


class Canvas:
    def __init__(self):
        self.px = [[CLEAR] * SIZE for _ in range(SIZE)]

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.put(x, y0, c)
            self.put(x, y1, c)
        for y in range(y0, y1 + 1):
            self.put(x0, y, c)
            self.put(x1, y, c)

    def box(self, x0, y0, x1, y1, inside, edge):
        self.fill(x0, y0, x1, y1, inside)
        self.frame(x0, y0, x1, y1, edge)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.put(x0 + round((x1 - x0) * i / steps), y0 + round((y1 - y0) * i / steps), c)

    def ico(self):
        """A one-image icon file: directory, bitmap header, bottom-up BGRA pixels, then the mask."""
        pixels = bytearray()
        mask = bytearray()
        for y in reversed(range(SIZE)):
            bits = 0
            for x in range(SIZE):
                r, g, b, a = self.px[y][x]
                pixels += bytes((b, g, r, a))
                if a == 0:
                    bits |= 1 << (15 - x)
            mask += struct.pack(">H", bits) + b"\0\0"  # rows of the mask are padded to 32 bits
        header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        image = header + bytes(pixels) + bytes(mask)
        directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
        return directory + image


# --- shapes ---------------------------------------------------------------------------------------

def page(c, paper=PAPER, edge=GREY):
    c.box(3, 1, 12, 14, paper, edge)
    c.fill(10, 1, 12, 3, CLEAR)
    c.line(9, 1, 12, 4, edge)
    c.put(9, 2, edge)
    c.put(9, 3, edge)
    c.put(10, 4, edge)
    c.put(11, 4, edge)
    for y in (6, 8, 10, 12):
        c.line(5, y, 10, y, LIGHT if paper == PAPER else WHITE)


def cross(c, x0=7, y0=7, size=7, colour=RED):
    for i in range(size):
        c.put(x0 + i, y0 + i, colour)
        c.put(x0 + i + 1, y0 + i, colour)
        c.put(x0 + size - 1 - i, y0 + i, colour)
        c.put(x0 + size - i, y0 + i, colour)


def folder(c, body=YELLOW, edge=DARK_YELLOW, opened=False, front=PALE_YELLOW):
    c.box(1, 3, 6, 5, body, edge)
    c.box(1, 4, 14, 13, body, edge)
    if opened:
        for y in range(7, 14):
            shift = (13 - y) // 2
            c.line(3 + shift, y, 15 - (13 - y) // 3, y, front)
        c.line(3, 13, 15, 13, edge)
        c.line(3, 7, 15, 7, edge)


def star(c, x, y, colour):
    c.fill(x - 1, y, x + 1, y, colour)
    c.fill(x, y - 1, x, y + 1, colour)
    c.put(x - 2, y, colour)
    c.put(x + 2, y, colour)
    c.put(x, y - 2, colour)
    c.put(x, y + 2, colour)


def badge(c, colour):
    c.box(10, 9, 14, 13, colour, WHITE)


def drive(c, body=STEEL, light=GREEN):
    c.box(1, 6, 14, 11, body, DARK_STEEL)
    c.line(2, 7, 13, 7, LIGHT)
    c.fill(11, 9, 12, 9, light)


def checkbox(c, mark):
    c.box(2, 2, 13, 13, WHITE, DARK_STEEL)
    if mark == "tick":
        c.line(4, 7, 6, 10, BLACK)
        c.line(5, 7, 7, 10, BLACK)
        c.line(7, 10, 11, 4, BLACK)
        c.line(6, 10, 10, 4, BLACK)
    elif mark == "part":
        c.fill(5, 5, 10, 10, GREY)


def triangle(c, up):
    for i in range(4):
        y = 6 + i if up else 9 - i
        c.line(8 - i, y, 8 + i, y, DARK_STEEL)


# --- the icons, by resource id --------------------------------------------------------------------

def draw(number):
    c = Canvas()
    if number == 201:
        page(c)
    elif number == 202:
        page(c, FADED, LIGHT)
        cross(c)
    elif number in (203, 204):
        folder(c, opened=number == 203)
    elif number in (205, 206):
        folder(c, LIGHT, GREY, opened=number == 205, front=WHITE)
        cross(c)
    elif number in (207, 208):
        folder(c, opened=number == 208)
        badge(c, RED)
    elif number == 209:
        checkbox(c, None)
    elif number == 210:
        checkbox(c, "tick")
    elif number == 211:
        checkbox(c, "part")
    elif number == 214:
        c.box(1, 1, 14, 10, PALE_BLUE, DARK_STEEL)
        c.fill(3, 3, 12, 8, BLUE)
        c.fill(6, 11, 9, 12, DARK_STEEL)
        c.box(3, 13, 12, 14, STEEL, DARK_STEEL)
    elif number == 222:
        c.box(1, 4, 14, 12, STEEL, DARK_STEEL)
        c.line(2, 5, 13, 5, LIGHT)
        c.fill(3, 10, 8, 10, DARK_STEEL)
        c.fill(11, 10, 12, 10, GREEN)
    elif number == 223:
        drive(c)
    elif number == 224:
        c.box(2, 2, 13, 13, PALE_BLUE, DARK_BLUE)
        c.box(6, 6, 9, 9, WHITE, DARK_BLUE)
        c.line(3, 3, 5, 5, WHITE)
    elif number == 225:
        drive(c, light=ORANGE)
        star(c, 4, 3, ORANGE)
    elif number == 236:
        c.box(5, 1, 10, 4, LIGHT, DARK_STEEL)
        c.box(3, 4, 12, 14, BLUE, DARK_BLUE)
        c.fill(6, 2, 6, 2, DARK_STEEL)
        c.fill(9, 2, 9, 2, DARK_STEEL)
    elif number in (274, 275):
        folder(c, PALE_BLUE, DARK_BLUE, opened=number == 275, front=WHITE)
        c.fill(5, 9, 6, 10, BLUE)
        c.fill(9, 9, 10, 10, BLUE)
    elif number == 303:
        triangle(c, True)
    elif number == 304:
        triangle(c, False)
    elif number == 306:
        drive(c, PALE_BLUE, BLUE)
        c.fill(2, 8, 7, 10, DARK_BLUE)
    elif number == 307:
        c.box(3, 4, 12, 14, LIGHT, DARK_STEEL)
        c.line(1, 3, 14, 3, DARK_STEEL)
        c.fill(6, 1, 9, 2, DARK_STEEL)
        for x in (5, 8, 10):
            c.line(x, 6, x, 12, GREY)
    elif number == 364:
        page(c)
        star(c, 11, 11, GREEN)
    elif number == 365:
        page(c, FADED, LIGHT)
        cross(c, 3, 7, 6)
        star(c, 11, 11, GREEN)
    elif number == 366:
        drive(c, light=BLUE)
        star(c, 4, 3, BLUE)
    else:
        raise SystemExit("no drawing for icon %d" % number)
    return c.ico()


ICONS = [201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 214, 222, 223, 224, 225, 236, 274, 275,
         303, 304, 306, 307, 364, 365, 366]


def main():
    check = "--check" in sys.argv[1:]
    os.makedirs(OUT, exist_ok=True)
    stale = []
    for number in ICONS:
        path = os.path.join(OUT, "%d.ico" % number)
        data = draw(number)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for path in stale:
        print("%s is out of date: run tools/make_icons.py" % path)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
