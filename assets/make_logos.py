#!/usr/bin/env python3
"""Remakes the two logo pictures embedded in the editor: quazel.png (maker mark) and kovix.png (company mark).

Only Python's standard library is used (zlib and struct write the PNG). Each mark is a union of simple shapes
described by signed distance functions; the edge is antialiased by turning the distance into coverage over one
pixel. Both pictures are RGBA with a transparent background and are drawn at twice the size at which the header
fits them (160 x 66 and 144 x 56 units), so they stay crisp on a scaled window.

Run from anywhere:  python3 assets/make_logos.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_png(path, width, height, rgba_rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


# Signed distances (negative inside) of the shapes the marks are built from.
def sd_circle(px, py, cx, cy, r):
    return math.hypot(px - cx, py - cy) - r


def sd_ring(px, py, cx, cy, r, half_width):
    return abs(math.hypot(px - cx, py - cy) - r) - half_width


def sd_segment(px, py, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - half_width


def coverage(distance):
    return max(0.0, min(1.0, 0.5 - distance))


def render(width, height, layers):
    """layers: list of (distance function, (r, g, b)); later layers paint over earlier ones."""
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            r = g = b = a = 0.0
            for fn, colour in layers:
                c = coverage(fn(px, py))
                if c <= 0.0:
                    continue
                # "over" compositing in premultiplied form
                r = colour[0] * c + r * (1.0 - c)
                g = colour[1] * c + g * (1.0 - c)
                b = colour[2] * c + b * (1.0 - c)
                a = c + a * (1.0 - c)
            if a > 0.0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += b"\x00\x00\x00\x00"
        rows.append(row)
    return rows


def quazel_mark():
    """Maker mark, 320 x 132: an open ring crossed by a rising stroke, with three stepped bars beside it."""
    w, h = 320, 132
    violet, pale, cyan = (200, 112, 248), (236, 232, 250), (94, 224, 255)
    cx, cy, r = 66.0, 66.0, 42.0

    def open_ring(px, py):
        angle = math.degrees(math.atan2(py - cy, px - cx))
        ring = sd_ring(px, py, cx, cy, r, 7.0)
        # gap in the lower right quarter, where the stroke leaves the ring
        if 20.0 < angle < 62.0:
            return max(ring, 4.0)
        return ring

    layers = [
        (open_ring, pale),
        (lambda px, py: sd_segment(px, py, cx + 8, cy + 8, cx + 52, cy + 52, 7.5), violet),
        (lambda px, py: sd_circle(px, py, cx, cy, 9.0), cyan),
    ]
    for i, (length, colour) in enumerate(((150.0, pale), (118.0, violet), (86.0, cyan))):
        y0 = 36.0 + 30.0 * i
        x0 = 142.0 + 14.0 * i
        layers.append((lambda px, py, x0=x0, y0=y0, length=length:
                       sd_segment(px, py, x0, y0, x0 + length, y0, 7.0), colour))
    return w, h, render(w, h, layers)


def kovix_mark():
    """Company mark, 288 x 112: two nested chevrons and a diamond, then four short uprights."""
    w, h = 288, 112
    white, teal, violet = (242, 240, 250), (34, 211, 238), (200, 112, 248)
    layers = []
    for i, colour in enumerate((white, teal)):
        x = 30.0 + 26.0 * i
        layers.append((lambda px, py, x=x: min(sd_segment(px, py, x, 18, x + 30, 56, 6.5),
                                               sd_segment(px, py, x + 30, 56, x, 94, 6.5)), colour))

    def diamond(px, py):
        return (abs(px - 122.0) + abs(py - 56.0)) / math.sqrt(2.0) - 13.0

    layers.append((diamond, violet))
    for i in range(4):
        x = 160.0 + 32.0 * i
        top = 22.0 + 12.0 * (i % 2)
        layers.append((lambda px, py, x=x, top=top: sd_segment(px, py, x, top, x, 90.0, 6.5),
                       white if i % 2 == 0 else teal))
    return w, h, render(w, h, layers)


def main():
    for name, make in (("quazel.png", quazel_mark), ("kovix.png", kovix_mark)):
        width, height, rows = make()
        write_png(os.path.join(HERE, name), width, height, rows)


if __name__ == "__main__":
    main()
