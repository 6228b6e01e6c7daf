#!/usr/bin/env python3
"""Draws Sectrove's icon, a 5.25-inch floppy disc, as SVG and as PNGs.

Both come from the one list of shapes below, on a 256 x 256 grid: the dark
jacket with its write-protect notch, a cream label with a red band, the brown
disc showing round the hub and through the head slot and the index hole, and the
hub hole itself. The notch and the hub hole are holes (transparent). The PNGs
are drawn here with 8 x 8 samples a pixel and written with zlib, so nothing but
Python is needed.

    scripts/make-icon.py [FOLDER]     (default resources/desktop)

writes FOLDER/sectrove.svg and FOLDER/icons/sectrove-N.png for each size N.
"""
import os
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)

JACKET_RIM = "#4a4e5a"
JACKET = "#2e3039"
DISC = "#7a6440"
LABEL = "#f4f1e6"
BAND = "#c8372d"
WRITING = "#8c93a0"

# The outline of the jacket, the holes cut through it, and the shapes painted on
# it in order (a later shape covers an earlier one).
BODY = ("roundrect", 16, 16, 224, 224, 14)
HOLES = [
    ("rect", 226, 58, 20, 26),       # write-protect notch, open at the right edge
    ("circle", 128, 140, 19),        # hub hole
]
LAYERS = [
    (("roundrect", 16, 16, 224, 224, 14), JACKET_RIM),
    (("roundrect", 21, 21, 214, 214, 10), JACKET),
    (("circle", 128, 140, 36), DISC),         # disc round the hub
    (("roundrect", 116, 186, 24, 46, 12), DISC),  # head slot
    (("circle", 178, 140, 6), DISC),          # index hole
    (("rect", 36, 30, 184, 64), LABEL),
    (("rect", 36, 30, 184, 14), BAND),
    (("rect", 50, 56, 130, 7), WRITING),
    (("rect", 50, 72, 96, 7), WRITING),
]


def inside(shape, x, y):
    kind = shape[0]
    if kind == "rect":
        _, left, top, w, h = shape
        return left <= x < left + w and top <= y < top + h
    if kind == "circle":
        _, cx, cy, r = shape
        return (x - cx) ** 2 + (y - cy) ** 2 < r * r
    _, left, top, w, h, r = shape
    if not (left <= x < left + w and top <= y < top + h):
        return False
    cx = min(max(x, left + r), left + w - r)
    cy = min(max(y, top + r), top + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 < r * r


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def sample(x, y):
    """The colour at a point of the 256 grid, or None where nothing is painted."""
    if not inside(BODY, x, y) or any(inside(h, x, y) for h in HOLES):
        return None
    colour = JACKET
    for shape, fill in LAYERS:
        if inside(shape, x, y):
            colour = fill
    return rgb(colour)


def render(size, n=8):
    rows = []
    step = 256.0 / size
    for py in range(size):
        row = bytearray([0])  # filter: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = sample((px + (sx + 0.5) / n) * step, (py + (sy + 0.5) / n) * step)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((round(r / a), round(g / a), round(b / a), round(255 * a / (n * n))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def svg_shape(shape, fill):
    kind = shape[0]
    if kind == "rect":
        _, x, y, w, h = shape
        return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}"/>'
    if kind == "circle":
        _, cx, cy, r = shape
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"/>'
    _, x, y, w, h, r = shape
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}"/>'


def svg():
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <title>Sectrove</title>",
        "  <defs>",
        '    <mask id="jacket" maskUnits="userSpaceOnUse" x="0" y="0" width="256" height="256">',
        "      " + svg_shape(BODY, "#ffffff"),
    ]
    lines += ["      " + svg_shape(h, "#000000") for h in HOLES]
    lines += ["    </mask>", "  </defs>", '  <g mask="url(#jacket)">']
    lines += ["    " + svg_shape(shape, fill) for shape, fill in LAYERS]
    lines += ["  </g>", "</svg>", ""]
    return "\n".join(lines)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "desktop")
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    with open(os.path.join(folder, "sectrove.svg"), "w", encoding="utf-8") as f:
        f.write(svg())
    for size in SIZES:
        with open(os.path.join(folder, "icons", f"sectrove-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
