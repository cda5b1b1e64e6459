#!/usr/bin/env python3
"""Draws the program's own pictures into a folder the resource compiler reads (the build's generated/).

  Splash.bmp            the splash screen, 320 x 390, 24-bit
  WizardHeader.bmp      the four-step wizard's header picture, 49 x 49, 24-bit on the header's white
  Settings<Page>.ico    the settings pages' icons, 48 x 48, 32-bit with alpha

Pure Python, no image library: shapes are rasterised with 4 x 4 supersampling, so the same script gives the
same bytes on every machine.

  tools/make_images.py OUTDIR
"""
import math
import os
import struct
import sys

SS = 4  # samples per pixel along each axis


class Canvas:
    """RGBA floats in 0..1, drawn with coverage-weighted shapes."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        r, g, b, a = colour
        a *= coverage
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i, c in enumerate((r, g, b)):
            p[i] = (c * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def shape(self, inside, box, colour):
        """inside(x, y) in pixel coordinates; box = (x0, y0, x1, y1) bounds the test."""
        x0, y0, x1, y1 = (int(math.floor(box[0])), int(math.floor(box[1])),
                          int(math.ceil(box[2])), int(math.ceil(box[3])))
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if hits:
                    self.blend(x, y, colour, hits / (SS * SS))

    def rect(self, x0, y0, x1, y1, colour, radius=0.0):
        def inside(x, y):
            if not (x0 <= x <= x1 and y0 <= y <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(x, x0 + radius), x1 - radius)
            cy = min(max(y, y0 + radius), y1 - radius)
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
        self.shape(inside, (x0, y0, x1, y1), colour)

    def ellipse(self, cx, cy, rx, ry, colour, inner=0.0):
        def inside(x, y):
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            return d <= 1 and (inner <= 0 or d >= inner * inner)
        self.shape(inside, (cx - rx, cy - ry, cx + rx, cy + ry), colour)

    def polygon(self, points, colour):
        def inside(x, y):
            odd = False
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                    odd = not odd
            return odd
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        self.shape(inside, (min(xs), min(ys), max(xs), max(ys)), colour)

    def line(self, ax, ay, bx, by, width, colour):
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(ax + nx, ay + ny), (bx + nx, by + ny), (bx - nx, by - ny), (ax - nx, ay - ny)], colour)


# A 5 x 7 pixel font for the few letters the pictures carry.
FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    " ": ["00000"] * 7,
}


def text_width(text, scale):
    return (len(text) * 6 - 1) * scale


def draw_text(canvas, text, x, y, scale, colour):
    for i, ch in enumerate(text):
        rows = FONT[ch]
        for ry, row in enumerate(rows):
            for rx, bit in enumerate(row):
                if bit == "1":
                    px = x + (i * 6 + rx) * scale
                    py = y + ry * scale
                    canvas.rect(px, py, px + scale, py + scale, colour)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def rgb(hexcode, alpha=1.0):
    return (int(hexcode[0:2], 16) / 255, int(hexcode[2:4], 16) / 255, int(hexcode[4:6], 16) / 255, alpha)


def splash():
    w, h = 320, 390
    c = Canvas(w, h)
    top, bottom = rgb("123a63"), rgb("05121f")
    for y in range(h):
        colour = mix(top, bottom, y / (h - 1))
        for x in range(w):
            c.px[y * w + x] = list(colour)
    # A memory card with a photo coming back out of it.
    c.rect(96, 70, 224, 230, rgb("d8dee6"), radius=10)
    # The cut corner shows the background behind it.
    c.polygon([(95, 100), (126, 69), (95, 69)], mix(top, bottom, 80 / (h - 1)))
    for i in range(6):
        c.rect(116 + i * 17, 84, 126 + i * 17, 112, rgb("c9a227"), radius=2)
    c.rect(118, 130, 202, 208, rgb("ffffff"), radius=3)
    c.rect(124, 136, 196, 190, rgb("7fb7e6"))
    c.ellipse(182, 148, 7, 7, rgb("ffe07a"))
    c.polygon([(124, 190), (148, 160), (166, 178), (176, 168), (196, 190)], rgb("3f8a4f"))
    # The arrow of recovery.
    c.ellipse(160, 170, 100, 100, rgb("f0a020", 0.9), inner=0.93)
    c.polygon([(246, 120), (268, 150), (238, 150)], rgb("f0a020", 0.9))
    title = "MEDIA VANTRELL"
    draw_text(c, title, (w - text_width(title, 3)) // 2, 292, 3, rgb("ffffff"))
    c.rect(60, 326, 260, 328, rgb("f0a020"))
    return c


def wizard_header():
    """A drive with a magnifying glass over it, on the white of the wizard's header band."""
    c = Canvas(49, 49, fill=(1.0, 1.0, 1.0, 1.0))
    c.rect(3, 17, 41, 39, rgb("5b6b7a"), radius=4)
    c.rect(5, 19, 39, 31, rgb("8a9aa8"), radius=3)
    c.rect(8, 33, 26, 36, rgb("2b3640"))
    c.ellipse(35, 34.5, 2.2, 2.2, rgb("4cd964"))
    c.line(34, 20, 45, 31, 4.5, rgb("1f4e79"))
    c.ellipse(27, 13, 10.5, 10.5, rgb("ffffff", 0.75))
    c.ellipse(27, 13, 10.5, 10.5, rgb("1f4e79"), inner=0.78)
    c.ellipse(24, 10, 3, 3, rgb("f0a020"))
    return c


def write_bmp(canvas, path):
    w, h = canvas.w, canvas.h
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray()
        for x in range(w):
            r, g, b, _ = canvas.px[y * w + x]
            row += bytes((round(b * 255), round(g * 255), round(r * 255)))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_ico(canvas, path):
    w, h = canvas.w, canvas.h
    pixels = bytearray()
    for y in range(h - 1, -1, -1):
        for x in range(w):
            r, g, b, a = canvas.px[y * w + x]
            pixels += bytes((round(b * 255), round(g * 255), round(r * 255), round(a * 255)))
    mask_stride = ((w + 31) // 32) * 4
    mask = b"\0" * (mask_stride * h)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = info + bytes(pixels) + mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


# ---- the settings pages' icons, 48 x 48 ----

INK = rgb("1f4e79")
ACCENT = rgb("f0a020")
PAPER = rgb("ffffff")
SHADE = rgb("c8d3de")


def icon_common():
    c = Canvas(48, 48)
    teeth = []
    for i in range(16):
        angle = i * math.pi / 8
        r = 21 if i % 2 == 0 else 16
        for d in (-0.18, 0.18):
            teeth.append((24 + r * math.cos(angle + d), 24 + r * math.sin(angle + d)))
    c.polygon(teeth, INK)
    c.ellipse(24, 24, 7, 7, PAPER)
    c.ellipse(24, 24, 4, 4, ACCENT)
    return c


def icon_confirms():
    c = Canvas(48, 48)
    c.rect(4, 6, 44, 36, INK, radius=6)
    c.polygon([(12, 34), (12, 44), (22, 34)], INK)
    c.line(13, 21, 21, 28, 4, PAPER)
    c.line(20, 28, 35, 13, 4, PAPER)
    return c


def icon_file_types():
    c = Canvas(48, 48)
    c.polygon([(8, 3), (30, 3), (40, 13), (40, 45), (8, 45)], SHADE)
    c.polygon([(10, 5), (29, 5), (38, 14), (38, 43), (10, 43)], PAPER)
    c.polygon([(29, 5), (29, 14), (38, 14)], SHADE)
    c.rect(14, 20, 34, 34, rgb("7fb7e6"))
    c.ellipse(29, 24, 2.5, 2.5, rgb("ffe07a"))
    c.polygon([(14, 34), (21, 25), (26, 30), (29, 27), (34, 34)], rgb("3f8a4f"))
    c.rect(14, 37, 34, 39, INK)
    return c


def icon_temporary():
    c = Canvas(48, 48)
    c.polygon([(3, 10), (17, 10), (21, 14), (45, 14), (45, 40), (3, 40)], rgb("c98f16"))
    c.polygon([(3, 18), (45, 18), (45, 40), (3, 40)], ACCENT)
    c.ellipse(33, 33, 11, 11, PAPER)
    c.ellipse(33, 33, 11, 11, INK, inner=0.8)
    c.line(33, 33, 33, 26, 2, INK)
    c.line(33, 33, 38, 35, 2, INK)
    return c


def icon_drive_access():
    c = Canvas(48, 48)
    c.rect(3, 14, 45, 38, rgb("5b6b7a"), radius=4)
    c.rect(5, 16, 43, 30, rgb("8a9aa8"), radius=3)
    c.rect(8, 32, 30, 35, rgb("2b3640"))
    c.ellipse(38, 33.5, 2.5, 2.5, rgb("4cd964"))
    c.ellipse(24, 12, 10, 10, ACCENT, inner=0.6)
    c.polygon([(31, 2), (36, 9), (28, 10)], ACCENT)
    return c


def icon_logging():
    c = Canvas(48, 48)
    c.rect(8, 4, 40, 45, SHADE, radius=2)
    c.rect(10, 6, 38, 43, PAPER, radius=1)
    for i in range(6):
        y = 12 + i * 5
        c.rect(14, y, 34 - (i % 3) * 5, y + 2, INK)
    c.line(30, 41, 44, 20, 5, ACCENT)
    c.polygon([(27, 45), (28, 38), (32, 41)], INK)
    return c


def icon_languages():
    c = Canvas(48, 48)
    c.ellipse(24, 24, 20, 20, rgb("3d7fc1"))
    c.ellipse(24, 24, 20, 20, INK, inner=0.9)
    c.ellipse(24, 24, 8, 20, INK, inner=0.8)
    c.rect(4, 23, 44, 25, INK)
    c.rect(7, 14, 41, 15.5, INK)
    c.rect(7, 32.5, 41, 34, INK)
    c.rect(27, 28, 46, 44, PAPER, radius=3)
    c.polygon([(30, 44), (30, 47), (34, 44)], PAPER)
    draw_text(c, "A", 34, 32, 1, INK)
    return c


ICONS = {
    "SettingsCommon.ico": icon_common,
    "SettingsConfirms.ico": icon_confirms,
    "SettingsFileTypes.ico": icon_file_types,
    "SettingsTemporary.ico": icon_temporary,
    "SettingsDriveAccess.ico": icon_drive_access,
    "SettingsLogging.ico": icon_logging,
    "SettingsLanguages.ico": icon_languages,
}


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(splash(), os.path.join(out, "Splash.bmp"))
    write_bmp(wizard_header(), os.path.join(out, "WizardHeader.bmp"))
    for name, draw in ICONS.items():
        write_ico(draw(), os.path.join(out, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
