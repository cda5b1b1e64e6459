"""What the picture scripts of tools/ share: the .ico writer, the point-in-polygon test, and writing the
outputs or checking the committed ones (--check).

  from icon_files import ico, inside_polygon, write_or_check
"""
import os
import struct
import sys


def image_entry(pic):
    """The BITMAPINFOHEADER, the bottom-up BGRA pixels and the AND mask of one square picture of (r, g, b, a);
    a pixel less than half opaque is transparent in the mask."""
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


def ico(pictures):
    """An icon file holding the pictures (each a square list of rows), 32-bit with alpha and a mask."""
    images = [image_entry(pic) for pic in pictures]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for pic, image in zip(pictures, images):
        n = len(pic)
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return data + b"".join(images)


def inside_polygon(points):
    """A test of a point (x, y) against the polygon, by the even-odd rule."""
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


def write_or_check(outputs, tool):
    """outputs: file path -> bytes. Writes them, or with --check on the command line says which committed
    file differs; the exit code (1 when one does)."""
    check = "--check" in sys.argv[1:]
    failed = False
    for path, data in sorted(outputs.items()):
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                print("%s is out of date: run tools/%s" % (path, tool))
                failed = True
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    return 1 if failed else 0
