#!/usr/bin/env python3
"""Writes a blank 640K ADFS disc as an interleaved .adl (for the runs by hand):
the free-space map and an empty root "$" in sectors 0 to 6, the rest filled
with the given byte (default 0xE5, as a freshly formatted disc).

    blank_adl.py OUT.adl [--fill 0x00] [--noise] [--used N]

--used N marks sectors 0 to N-1 used in the map (free space from N on) and
fills sectors 7 to N-1 with a seeded pattern: a small data image.
"""
import random
import sys

TOTAL = 2560


def checksum(sector):
    a, c = 255, 0
    for i in range(254, -1, -1):
        t = a + sector[i] + c
        a, c = t & 255, t >> 8
    return a


def main():
    out = sys.argv[1]
    fill = int(sys.argv[sys.argv.index("--fill") + 1], 0) if "--fill" in sys.argv else 0xE5
    logical = bytearray([fill]) * (TOTAL * 256)
    if "--noise" in sys.argv:
        rng = random.Random(99)
        logical = bytearray(rng.getrandbits(8) for _ in range(TOTAL * 256))
    else:
        used = int(sys.argv[sys.argv.index("--used") + 1]) if "--used" in sys.argv else 7
        rng = random.Random(used)
        logical[7 * 256:used * 256] = bytearray(rng.getrandbits(8) for _ in range((used - 7) * 256))
        head = bytearray(7 * 256)
        head[0] = used
        head[252:255] = TOTAL.to_bytes(3, "little")
        head[256:259] = (TOTAL - used).to_bytes(3, "little")
        head[510] = 3
        head[512] = 1
        head[513:517] = b"Hugo"
        head[1786] = 1
        head[1787:1791] = b"Hugo"
        head[1740], head[1741] = 36, 13  # name "$"
        head[1753], head[1754] = 36, 13  # title "$"
        head[1750:1753] = (2).to_bytes(3, "little")  # parent: itself
        head[255] = checksum(head[0:256])
        head[511] = checksum(head[256:512])
        logical[0:7 * 256] = head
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
