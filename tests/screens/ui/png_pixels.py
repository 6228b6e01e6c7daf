#!/usr/bin/env python3
"""Decodes a PNG file with the standard library alone and writes its pixels.

    png_pixels.py IN.png OUT

OUT gets a line "WIDTH HEIGHT" followed by WIDTH x HEIGHT x 3 bytes of RGB, rows
top to bottom. 8-bit greyscale, RGB, palette, grey+alpha and RGBA images are
read; anything else, a bad signature, a bad CRC or a short image data stream
exits with status 1.
"""
import struct
import sys
import zlib


def fail(why):
    sys.stderr.write(why + "\n")
    sys.exit(1)


def chunks(data):
    pos = 8
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            fail("bad CRC in " + kind.decode("latin-1"))
        yield kind, body
        pos += 12 + length


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def main():
    data = open(sys.argv[1], "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("not a PNG")
    idat = b""
    palette = None
    for kind, body in chunks(data):
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace != 0:
        fail("unsupported depth or interlace")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}.get(colour)
    if channels is None:
        fail("unsupported colour type")
    raw = zlib.decompress(idat)
    stride = width * channels
    if len(raw) != height * (stride + 1):
        fail("short image data")
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif filt != 0:
                fail("bad filter")
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if colour == 0 or colour == 4:
                out += bytes([px[0]] * 3)
            elif colour == 3:
                out += palette[px[0]]
            else:
                out += px[:3]
        previous = line
    with open(sys.argv[2], "wb") as f:
        f.write(b"%d %d\n" % (width, height))
        f.write(out)


if __name__ == "__main__":
    main()
