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
    seeds.update(VALID_SIDE_FILES)
    for name, data in seeds.items():
        write(folder, name + ".inf", data)


# Side files as other tools and real discs write them; every check must hold on
# each (fuzz/valid: tests/fuzz replays these through every target's checks).
VALID_SIDE_FILES = {
    "valid_dfs_plain": b"$.FDLOAD1 ffff0e00 ffff0e00\n",
    "valid_boot_zero": b"$.!BOOT 0 0\n",
    "valid_crc_field": b"$.BOOT  FF001900 FF008023 00000100 08 CRC=4D2E\n",
    "valid_locked_word": b"R.PROGRAM FFFF1900 FFFF8023 00001234 Locked\n",
    "valid_long_name_locked": b"R.PROGRAMMING FFFF1900 FFFF8023 00001234 Locked\n",
    "valid_root_ten": b"$.ABCDEFGHIJ FFFF1900 FFFF8023 00000100\n",
    "valid_root_eleven": b"$.ABCDEFGHIJK FFFF1900 FFFF8023 00000100 WR\n",
    "valid_dotted_path": b"$.GAMES.ELITE 00001900 0000801F 00004E20 WR\n",
    "valid_tabs": b"LOADER\t3000\t3000\t200\tL\n",
    "valid_adfs_columns": b"ELITE      00001900 0000801F 00004E20 WR\n",
    "valid_dfs_columns": b"$.ELITE    FF1900 FF8023 004E20 L\n",
    "valid_folder": b"GAMES      DLR\n",
    # Names the import refuses with its message: the fixture's own directory
    # $.F, and a path through it.
    "valid_names_the_directory": b"F 00001900 0000801F 0000012C WR\n",
    "valid_names_the_directory_path": b"$.F 00001900 0000801F 0000012C\n",
}


def basic_line(number, text):
    return bytes([number >> 8, number & 0xFF, len(text) + 4]) + text + b"\r"


def line_token(number):
    """The &8D token of a line number as BBC BASIC stores it after GOTO."""
    lo, hi = number & 0xFF, number >> 8
    b1 = ((lo & 0xC0) >> 2 | (hi & 0xC0) >> 4) ^ 0x54
    return bytes([0x8D, b1, (lo & 0x3F) | 0x40, (hi & 0x3F) | 0x40])


def basic_program():
    # 10 PRINT "HELLO" : 20 GOTO 10 : 30 REM tokens in a "string &80"
    lines = [basic_line(10, b'\xf1 "HELLO"'),
             basic_line(20, b"\xe5" + line_token(10)),
             basic_line(30, b'\xf4 "\x80\xf1" \xf1'),
             basic_line(65535, b"\xe0")]
    return b"\r" + b"".join(lines) + b"\xff"


VALID_DOCUMENTS = {
    "basic": {"program": basic_program(), "one_line": b"\r" + basic_line(1, b"\xf1 1") + b"\xff"},
    "wordwise": {
        "letter": b"\x02LL40\x07\x02PL66\x07Dear Sir\r\x02US\x07underlined\x02UE\x07 and "
                  b"\x02DS\x07bold\x02DE\x07.\r\x02CE\x07centred\r\xddtabbed\r",
        "plain": b"Just a paragraph of text that runs on well past forty characters to wrap.\r",
    },
    "text_view": {"lines_cr": b"one\rtwo\rthree", "lines_crlf": b"one\r\ntwo\r\n", "latin1": bytes(range(256))},
    "hex_view": {"short": b"0123456789", "two_lines": bytes(range(40)), "empty": b""},
    # Two bytes of load address, then the code.
    "disassembly": {"loop": b"\x00\x19" + bytes([0xA2, 0x00, 0xBD, 0x00, 0x20, 0x20, 0xEE, 0xFF,
                                                  0xE8, 0xD0, 0xF7, 0x60]),
                    "all_opcodes": b"\x00\x30" + bytes(b for i in range(256) for b in (i, 0x34, 0x12))},
    # The first byte picks the mode (index into 0, 1, 2, 4, 5).
    "screen": {"mode0_rows": b"\x00" + bytes(range(256)) * 10, "mode2_full": b"\x02" + bytes(range(256)) * 80,
               "mode5_partial": b"\x04" + b"\xa5" * 500},
    # The first byte gives the flash phase and double-height state.
    "teletext": {"page": b"\x01" + (b"\x81Red \x8dDouble\x94\x9a graphics \x88flash" + b" " * 40)[:40] * 25,
                 "short": b"\x00Hello"},
    # The first two bytes give the expected length (low byte first).
    "link_block": {"runs": b"\x09\x00" + b"\x1b\x00\x05A" + b"BC\x1b\x01" + b"D\x1b\x03",
                   "whole_sector": b"\x00\x01" + b"\x1b\x00\xff\x00\x1b\x00\x01\x00\x1b\x03",
                   "read_error": b"\x04\x00ab\x1b\x02"},
}


# Inputs that are not what their view expects, or are cut short.
ODD_DOCUMENTS = {
    "basic": {"not_basic": b"PRINT 1\r", "cut_short": basic_program()[:20],
              "no_end_marker": b"\r" + basic_line(10, b"\xf1 \x8d\x54"), "only_cr": b"\r"},
    "wordwise": {"open_command": b"text\x02LL", "stray_end": b"\x07\x07\x07x\r", "binary": bytes(range(256))},
    "disassembly": {"basic_lookalike": b"\x00\x19\r\x00\x0a\x05\xf1\r\xff", "one_byte": b"\x00\x19\x20",
                    "brk_run": b"\xff\xff" + bytes(300)},
    "teletext": {"empty": b"", "controls": b"\x06" + bytes(range(128, 160)) * 40,
                 "double_height_rows": b"\x02" + b"\x8d" * 1000},
    "screen": {"mode1_short_row": b"\x01" + b"\x0f" * 639},
    "link_block": {"bad_escape": b"\x10\x00\x1b\x07", "cut_short": b"\x10\x00\x1b\x00"},
    "hex_view": {"odd_length": bytes(range(17))},
    "text_view": {"lf_only": b"\n\n\n"},
}


def documents():
    for table in (VALID_DOCUMENTS, ODD_DOCUMENTS):
        for target, seeds in table.items():
            for name, data in seeds.items():
                write(os.path.join(CORPUS, target), name, data)


def listings():
    # The listings load images as the image target does: the same seeds.
    shutil.copytree(os.path.join(CORPUS, "image"), os.path.join(CORPUS, "listings"))


def valid():
    """Valid inputs only, by target: tests/fuzz holds every check true on each."""
    for name, data in VALID_SIDE_FILES.items():
        write(os.path.join(HERE, "valid", "side_file"), name + ".inf", data)
    for target, seeds in VALID_DOCUMENTS.items():
        for name, data in seeds.items():
            write(os.path.join(HERE, "valid", target), name, data)
    for name in ("xmldict.xml", "plist.xml"):
        os.makedirs(os.path.join(HERE, "valid", "prefs"), exist_ok=True)
        shutil.copy(os.path.join(CORPUS, "prefs", name), os.path.join(HERE, "valid", "prefs", name))
    s = sound()
    for target in ("image", "listings"):
        for name, data in {"sound_adf": bytes([ADF]) + s, "sound_adl": bytes([ADL]) + s,
                           "sound_dat": bytes([DAT]) + s, "sound_padded": bytes([ADF | PAD]) + s}.items():
            write(os.path.join(HERE, "valid", target), name, data)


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


# --- Save journals -----------------------------------------------------------
# The journal target opens a 64 KiB hard-disc image whose byte i is
# (7 * i + i // 256) & 255, with the input as its journal. The format is
# written here from its description (src/disc/journal_format.h).

JOURNAL_IMAGE = bytes(((7 * i + i // 256) & 255) for i in range(65536))


def journal_high(image):
    # The bounds the open gives the records: up to the longer of the file and
    # the disc its map describes (24-bit sectors at &FC), each to whole
    # 1024-byte blocks, and no further than 4 GiB.
    def blocks(n):
        return (n + 1023) // 1024 * 1024
    total = int.from_bytes(image[0xFC:0xFF], "little")
    return min(max(blocks(len(image)), blocks(total * 256)), 1 << 32)


JOURNAL_HIGH = journal_high(JOURNAL_IMAGE)


def journal_sum(data):
    # The first eight bytes of the SHA-256, read little-endian.
    import hashlib
    return int.from_bytes(hashlib.sha256(data).digest()[:8], "little")


def journal(pieces, image=JOURNAL_IMAGE, old_length=65536, new_length=65536, low=0, high=JOURNAL_HIGH, state=1):
    import hashlib
    body = bytearray()
    for offset, new in pieces:
        body += offset.to_bytes(8, "little") + len(new).to_bytes(8, "little")
        for at in range(0, len(new), 512):
            unit = min(512, len(new) - at)
            old = image[offset + at:offset + at + unit].ljust(unit, b"\0")
            body += hashlib.sha256(old).digest()
        body += new
    header = bytearray(96)
    header[0:8] = b"SCTVJRN3"
    # state, records, lengths before and after, bounds, body bytes and sum,
    # then the image's identity and what replaces it (0: unknown).
    fields = [state, len(pieces), old_length, new_length, low, high, len(body), journal_sum(bytes(body)), 0, 0]
    for n, value in enumerate(fields):
        header[8 + 8 * n:16 + 8 * n] = value.to_bytes(8, "little")
    # The header's own sum covers everything before it, the state included.
    header[88:96] = journal_sum(bytes(header[0:88])).to_bytes(8, "little")
    return bytes(header) + bytes(body)


def journals():
    folder = os.path.join(CORPUS, "journal")
    new_a, new_b = bytes([0xA5]) * 1024, bytes(range(256)) * 8
    whole = journal([(0, new_a), (8192, new_b)])
    flipped = bytearray(whole)
    flipped[200] ^= 1
    other_image = bytes(65536)
    seeds = {
        "whole": whole,
        "finished": journal([(0, JOURNAL_IMAGE[0:1024])]),
        "lengthens": journal([(65536, new_a)], new_length=66560),
        "done": journal([(0, new_a)], state=2),
        "cut_short": whole[:-10],
        "flipped": bytes(flipped),
        "for_another_image": journal([(0, new_a)], image=other_image),
        "record_at_4gib": journal([(1 << 32, new_a)], new_length=(1 << 32) + 1024),
        "record_at_2_40": journal([(1 << 40, new_a)], new_length=(1 << 40) + 1024),
        "new_length_2_40": journal([(0, new_a)], new_length=1 << 40),
        "misaligned": journal([(100, new_a)]),
        "overlapping": journal([(0, new_a), (512, new_a)]),
        "header_only": whole[:96],
        "blank_header": bytes(96) + whole[96:],
        "old_format": b"SCTVJRN1" + bytes(200),
        "previous_format": b"SCTVJRN2" + whole[8:],
        "state_changed": whole[:8] + (2).to_bytes(8, "little") + whole[16:],
        "empty": b"",
    }
    for name, data in seeds.items():
        write(folder, name + ".journal", data)
    valid_folder = os.path.join(HERE, "valid", "journal")
    write(valid_folder, "whole.journal", whole)
    write(valid_folder, "lengthens.journal", seeds["lengthens"])


if __name__ == "__main__":
    shutil.rmtree(CORPUS, ignore_errors=True)
    shutil.rmtree(os.path.join(HERE, "valid"), ignore_errors=True)
    images()
    side_files()
    preferences()
    documents()
    listings()
    valid()
    journals()
