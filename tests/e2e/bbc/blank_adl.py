#!/usr/bin/env python3
"""Writes a 640K ADFS disc (old map) as an interleaved .adl for the emulated
runs: the free-space map and a root "$" in sectors 0 to 6, the rest filled
with the given byte (default 0xE5, as a freshly formatted disc).

    blank_adl.py OUT.adl [--fill 0x00] [--noise] [--used N] [--mixed [--seed N]]

--noise fills the whole disc with seeded random bytes (no catalogue).
--used N marks sectors 0 to N-1 used in the map (free space from N on) and
fills sectors 7 to N-1 with a seeded pattern: a small data image.
--mixed lays out files that the link's run-length coding cannot shrink away,
listed in the root with their sectors used in the map: seeded random bytes,
English-like text and tokenised BBC BASIC, in turn, filling all but the last
64 sectors (left free, 0xE5); --seed picks another such disc (default 640).
"""
import random
import sys

TOTAL = 2560
ROOT = 2  # sectors 2 to 6


def checksum(sector):
    a, c = 255, 0
    for i in range(254, -1, -1):
        t = a + sector[i] + c
        a, c = t & 255, t >> 8
    return a


def catalogue(used, files=()):
    """Sectors 0 to 6: the map with one free run from `used`, and a root
    listing `files` (name, load, exec, length, start sector)."""
    head = bytearray(7 * 256)
    head[0:3] = used.to_bytes(3, "little")
    head[252:255] = TOTAL.to_bytes(3, "little")
    head[256:259] = (TOTAL - used).to_bytes(3, "little")
    head[510] = 3
    root = ROOT * 256
    head[root] = 1
    head[root + 1:root + 5] = b"Hugo"
    for i, (name, load, exe, length, start) in enumerate(files):
        entry = root + 5 + i * 26
        raw = bytearray(name.encode("ascii").ljust(10, b"\r")[:10])
        raw[0] |= 0x80  # readable
        raw[1] |= 0x80  # writable
        head[entry:entry + 10] = raw
        head[entry + 10:entry + 14] = load.to_bytes(4, "little")
        head[entry + 14:entry + 18] = exe.to_bytes(4, "little")
        head[entry + 18:entry + 22] = length.to_bytes(4, "little")
        head[entry + 22:entry + 25] = start.to_bytes(3, "little")
        head[entry + 25] = 1
    head[root + 0x4cc], head[root + 0x4cd] = 36, 13  # name "$"
    head[root + 0x4d9], head[root + 0x4da] = 36, 13  # title "$"
    head[root + 0x4d6:root + 0x4d9] = (ROOT).to_bytes(3, "little")  # parent: itself
    head[root + 0x4fa] = 1
    head[root + 0x4fb:root + 0x4ff] = b"Hugo"
    head[255] = checksum(head[0:256])
    head[511] = checksum(head[256:512])
    return head


WORDS = ("the of and to in disc sector drive track side map free space file directory root "
         "catalogue transfer serial line speed baud block escape check write read BBC Master "
         "Acorn format image copy send receive program BASIC machine code byte").split()


def text_bytes(rng, n):
    out = bytearray()
    while len(out) < n:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(4, 12)))
        out += line[:1].upper().encode() + line[1:].encode() + b".\r"
    return out[:n]


def basic_bytes(rng, n):
    """Tokenised BBC BASIC as it lies in memory: CR, line number (high, low),
    length, then the tokens and text; ended by CR, &FF."""
    out = bytearray()
    number = 10
    while len(out) < n - 80:
        body = bytearray()
        kind = rng.randrange(4)
        if kind == 0:
            body += b"\xf1\"" + text_bytes(rng, rng.randint(5, 40)).replace(b"\r", b" ") + b"\""  # PRINT "..."
        elif kind == 1:
            body += b"\xe3I%=1\xb8" + str(rng.randint(2, 99)).encode() + b":A%=A%+I%:\xed"  # FOR .. TO .. NEXT
        elif kind == 2:
            body += b"\xe7A%>" + str(rng.randint(0, 999)).encode() + b" \x8c\xe5" + str(number + 10).encode()
        else:
            body += b"\xf4 " + text_bytes(rng, rng.randint(5, 30)).replace(b"\r", b" ")  # REM
        out += bytes([13, number >> 8, number & 255, len(body) + 4]) + body
        number += 10
    out += b"\r\xff"
    return out


def mixed(rng):
    logical = bytearray([0xE5]) * (TOTAL * 256)
    files = []
    sector = 7
    kinds = ("DATA", "TEXT", "PROG")
    while len(files) < 47:
        size = rng.randint(40, 70) * 256 - rng.randint(0, 255)
        size = min(size, (TOTAL - 64 - sector) * 256)
        if size <= 0:
            break
        kind = kinds[len(files) % 3]
        if kind == "DATA":
            data = bytearray(rng.getrandbits(8) for _ in range(size))
            load = 0x3000
        elif kind == "TEXT":
            data = text_bytes(rng, size)
            load = 0
        else:
            data = basic_bytes(rng, size)
            load = 0x1900
        size = len(data)
        sectors = (size + 255) // 256
        files.append((f"F{len(files):02d}{kind}", load, load, size, sector))
        logical[sector * 256:sector * 256 + size] = data
        sector += sectors
        if sector >= TOTAL - 64:
            break
    logical[0:7 * 256] = catalogue(sector, files)
    return logical


def main():
    out = sys.argv[1]
    fill = int(sys.argv[sys.argv.index("--fill") + 1], 0) if "--fill" in sys.argv else 0xE5
    logical = bytearray([fill]) * (TOTAL * 256)
    if "--noise" in sys.argv:
        rng = random.Random(99)
        logical = bytearray(rng.getrandbits(8) for _ in range(TOTAL * 256))
    elif "--mixed" in sys.argv:
        seed = int(sys.argv[sys.argv.index("--seed") + 1]) if "--seed" in sys.argv else 640
        logical = mixed(random.Random(seed))
    else:
        used = int(sys.argv[sys.argv.index("--used") + 1]) if "--used" in sys.argv else 7
        if not 7 <= used <= TOTAL:
            sys.exit(f"--used must be 7 to {TOTAL}")
        rng = random.Random(used)
        logical[7 * 256:used * 256] = bytearray(rng.getrandbits(8) for _ in range((used - 7) * 256))
        logical[0:7 * 256] = catalogue(used)
    # Interleave: side 0 track t, then side 1 track t.
    adl = bytearray(TOTAL * 256)
    for track in range(80):
        for side in range(2):
            src = (side * 80 + track) * 4096
            dst = (track * 2 + side) * 4096
            adl[dst:dst + 4096] = logical[src:src + 4096]
    with open(out, "wb") as f:
        f.write(adl)


if __name__ == "__main__":
    main()
