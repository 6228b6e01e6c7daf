#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets under fuzz/corpus/.

Images are small ADFS old-map discs built here from their layout, most of them
damaged on purpose: directories that loop back, a directory listed again and
again, entries and free runs past the end of the disc, map run counts that are
not what a map can hold, files cut short. Each image file starts with one byte
that tells the image target how to load it (see fuzz/fuzz_entries.h).

Run it again after changing it: python3 fuzz/make_corpus.py
"""
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

ADF, ADL, DAT = 0, 1, 2
PAD, INTERLEAVED = 4, 8


def map_checksum(sector):
    total, carry = 255, 0
    for n in range(254, -1, -1):
        total += sector[n] + carry
        carry = total >> 8
        total &= 0xFF
    return total


def put(disc, at, value, width):
    for i in range(width):
        disc[at + i] = (value >> (8 * i)) & 0xFF


class Disc:
    def __init__(self, total):
        self.bytes = bytearray(total * 256)
        self.total = total
        self.next_free = 7
        self.directory(2, "$", 2, "Root")

    def directory(self, sector, name, parent, title):
        base = sector * 256
        self.bytes[base:base + 1280] = bytes(1280)
        self.bytes[base + 1:base + 5] = b"Hugo"
        self.bytes[base + 1275:base + 1279] = b"Hugo"
        own = name.encode().ljust(10, b"\r")[:10]
        self.bytes[base + 1228:base + 1238] = own
        put(self.bytes, base + 1238, parent, 3)
        self.bytes[base + 1241:base + 1260] = title.encode().ljust(19, b"\r")[:19]

    def entry(self, holder, slot, name, start, length, is_dir=False, load=0, exec_=0, attrs="RW"):
        at = holder * 256 + 5 + 26 * slot
        raw = bytearray(name.encode().ljust(10, b"\r")[:10])
        for bit, letter in enumerate("RWLDE"):
            if letter in attrs or (letter == "D" and is_dir):
                raw[bit] |= 0x80
        self.bytes[at:at + 10] = raw
        put(self.bytes, at + 10, load, 4)
        put(self.bytes, at + 14, exec_, 4)
        put(self.bytes, at + 18, length, 4)
        put(self.bytes, at + 22, start, 3)

    def add_file(self, holder, slot, name, data, load=0x1900):
        start = self.next_free
        sectors = (len(data) + 255) // 256
        self.bytes[start * 256:start * 256 + len(data)] = data
        self.entry(holder, slot, name, start, len(data), load=load, exec_=load)
        self.next_free += sectors
        return start

    def add_dir(self, holder, slot, name):
        start = self.next_free
        self.directory(start, name, holder, name)
        self.entry(holder, slot, name, start, 0x500, is_dir=True, attrs="DL")
        self.next_free += 5
        return start

    def finish(self, runs=None, count_byte=None, fix=True):
        if runs is None:
            runs = [(self.next_free, self.total - self.next_free)] if self.next_free < self.total else []
        for i, (start, length) in enumerate(runs):
            put(self.bytes, 3 * i, start, 3)
            put(self.bytes, 256 + 3 * i, length, 3)
        put(self.bytes, 252, self.total, 3)
        self.bytes[510] = 3 * len(runs) if count_byte is None else count_byte
        if fix:
            self.bytes[255] = map_checksum(self.bytes[0:256])
            self.bytes[511] = map_checksum(self.bytes[256:512])
        return self.bytes


def sound():
    d = Disc(40)
    d.add_file(2, 0, "!BOOT", b"*RUN GAME\r")
    games = d.add_dir(2, 1, "GAMES")
    d.add_file(games, 0, "ELITE", bytes(range(256)) * 2)
    return d.finish()


def cycle():
    d = Disc(32)
    loop = d.add_dir(2, 0, "LOOP")
    d.entry(loop, 0, "BACK", 2, 0x500, is_dir=True)   # "$" again
    d.entry(loop, 1, "SELF", loop, 0x500, is_dir=True)  # itself
    return d.finish()


def fan_out():
    d = Disc(32)
    child = d.add_dir(2, 0, "A")
    for slot in range(47):
        d.entry(2, slot, "A%02d" % slot, child, 0x500, is_dir=True)
    d.entry(child, 0, "UP", 2, 0x500, is_dir=True)
    return d.finish()


def past_the_end():
    d = Disc(24)
    d.add_file(2, 0, "A", b"x" * 300)
    d.entry(2, 1, "FAR", 0xFFFFF0, 0x7FFFFFFF)
    d.entry(2, 2, "FARDIR", 0x100000, 0x500, is_dir=True)
    return d.finish(runs=[(d.next_free, 0xFFFF), (0xFFFF00, 0x300)])


def bad_counts(count_byte, fix=True):
    d = Disc(24)
    d.add_file(2, 0, "A", b"y" * 10)
    return d.finish(count_byte=count_byte, fix=fix)


def overlapping():
    d = Disc(24)
    start = d.add_file(2, 0, "A", b"a" * 600)
    d.entry(2, 1, "B", start + 1, 600)
    return d.finish(runs=[(start, 2), (start + 1, 30)])


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def images():
    folder = os.path.join(CORPUS, "image")
    s = sound()
    seeds = {
        "sound_adf": bytes([ADF]) + s,
        "sound_adf_padded": bytes([ADF | PAD]) + s,
        "sound_adl": bytes([ADL]) + s,
        "sound_adl_interleaved": bytes([ADL | INTERLEAVED | PAD]) + s,
        "sound_dat": bytes([DAT]) + s,
        "sound_cut_short": bytes([ADF]) + s[:3 * 256],
        "cycle_adf": bytes([ADF]) + cycle(),
        "cycle_dat": bytes([DAT | PAD]) + cycle(),
        "fan_out_adf": bytes([ADF]) + fan_out(),
        "fan_out_adl": bytes([ADL]) + fan_out(),
        "past_the_end_adf": bytes([ADF | PAD]) + past_the_end(),
        "past_the_end_dat": bytes([DAT]) + past_the_end(),
        "count_not_multiple_of_3": bytes([ADF]) + bad_counts(7),
        "count_beyond_map": bytes([ADF]) + bad_counts(0xFF),
        "count_zero": bytes([DAT]) + bad_counts(0),
        "bad_checksums": bytes([ADF]) + bad_counts(3, fix=False),
        "overlapping_objects": bytes([ADF]) + overlapping(),
        "empty_file": bytes([ADF]),
        "one_sector": bytes([DAT]) + bytes(256),
    }
    for name, data in seeds.items():
        write(folder, name, data)


def side_files():
    folder = os.path.join(CORPUS, "side_file")
    seeds = {
        "adfs_form": b"ELITE      00001900 0000801F 00004E20 WR\n",
        "adfs_locked_crlf": b"GAMES      FFFF1900 FFFF8023 00000100 LWR\r\nsecond line\r\n",
        "dfs_form": b"$.ELITE    FF1900 FF8023 004E20 L\n",
        "dfs_lone_cr": b"A.B        001900 008023 000100\rrest",
        "folder": b"GAMES      DLR\n",
        "bad_hex": b"X          00G01900 zz00801F 0000-E20 WR\n",
        "short": b"NAME",
        "blank_columns_only": b"          " + b" " * 40,
        "binary": bytes(range(256)),
        "empty": b"",
    }
    for name, data in seeds.items():
        write(folder, name + ".inf", data)


def preferences():
    folder = os.path.join(CORPUS, "prefs")
    head = b'<?xml version="1.0" encoding="UTF-8"?>\n'
    seeds = {
        "xmldict": head + b'<xmldict version="1.1">\n<dict>\n\t<key>MainWidth</key><integer>800</integer>\n'
                   b'\t<key>Name</key><string> a &amp; b </string>\n\t<key>On</key><true/>\n'
                   b'\t<key>When</key><date>2024-02-29T13:45:07Z</date>\n\t<key>Tint</key><color>#ABCDEF</color>\n'
                   b'\t<key>Blob</key><data>AAECAwQF</data>\n\t<key>Ratio</key><real>2.5</real>\n'
                   b'\t<key>List</key><array><integer>1</integer><dict><key>k</key><string>v</string></dict></array>\n'
                   b'</dict>\n</xmldict>\n',
        "plist": head + b'<plist version="1.0">\n<dict>\n\t<key>A</key><integer>-42</integer>\n'
                 b'\t<key>B</key><false/>\n\t<key>C</key><array/>\n</dict>\n</plist>\n',
        "version_too_high": head + b'<xmldict version="9.0"><dict/></xmldict>\n',
        "wrong_root": head + b'<other><dict/></other>\n',
        "bad_number": head + b'<xmldict version="1.1"><dict><key>N</key><integer>12x</integer></dict></xmldict>\n',
        "bad_base64": head + b'<xmldict version="1.1"><dict><key>D</key><data>A=B</data></dict></xmldict>\n',
        "deep": head + b'<xmldict version="1.1"><dict><key>k</key>' + b"<array>" * 300 + b"</array>" * 300
                + b"</dict></xmldict>\n",
        "not_well_formed": head + b'<xmldict version="1.1"><dict><key>k</key>',
        "key_without_value": head + b'<xmldict version="1.1"><dict><key>a</key><key>b</key>'
                             b'<string>x</string><string>lone</string></dict></xmldict>\n',
        "empty": b"",
    }
    for name, data in seeds.items():
        write(folder, name + ".xml", data)


if __name__ == "__main__":
    shutil.rmtree(CORPUS, ignore_errors=True)
    images()
    side_files()
    preferences()
