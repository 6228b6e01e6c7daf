#!/usr/bin/env python3
"""The form of the two BBC-side programs.

zaradovo.bas is typed into BBC BASIC line by line, so it must be plain ASCII,
start with MODE 7 (obeyed at the prompt), then be numbered in ascending order, and no line may be longer than BASIC accepts from
the keyboard: 238 characters before RETURN, measured by typing a long line into
an emulated Master (BASIC IV) under *FX2,1.

Aform is sent byte by byte to a loader that stores 5738 bytes at &2FB3, sums
them and calls &2FB3 only when the sum is 206 modulo 256.
"""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("SECTROVE_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TYPED_LINE_LIMIT = 238


class ZaradovoForm(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(SOURCE, "resources", "zaradovo.bas"), "rb") as f:
            self.raw = f.read()

    def test_plain_ascii_lines(self):
        self.assertTrue(all(b == 10 or 32 <= b < 127 for b in self.raw), "only printable ASCII and LF")
        self.assertNotIn(b"\r", self.raw)

    def test_ascending_numbers_and_typed_length(self):
        last = -1
        lines = self.raw.decode("ascii").splitlines()
        # Typed at the prompt before the first numbered line: a Model B left in
        # MODE 0 to 2 has too little room below the screen for the program.
        self.assertEqual(lines[:1], ["MODE 7"], "the typed text selects MODE 7 first")
        for text in lines[1:]:
            m = re.match(r"(\d+)", text)
            self.assertIsNotNone(m, f"line without a number: {text!r}")
            number = int(m.group(1))
            self.assertGreater(number, last, f"line {number} out of order")
            self.assertLessEqual(number, 32767)
            self.assertLessEqual(len(text), TYPED_LINE_LIMIT, f"line {number} is too long to type")
            last = number
        self.assertGreater(last, 0)


class AformForm(unittest.TestCase):
    def setUp(self):
        path = os.environ.get("SECTROVE_AFORM")
        if not path or not os.path.exists(path):
            self.fail(f"the assembled Aform is missing: {path}")
        with open(path, "rb") as f:
            self.code = f.read()

    def test_size_and_sum_the_loader_checks(self):
        self.assertEqual(len(self.code), 5738)
        self.assertEqual(sum(self.code) % 256, 206)

    def test_entry_at_load_address(self):
        with open(os.environ["SECTROVE_AFORM_LABELS"]) as f:
            text = f.read()
        m = re.search(r"^al ([0-9A-Fa-f]{6}) \.entry$", text, re.M)
        self.assertIsNotNone(m, "the linker's label file lists the entry label")
        self.assertEqual(int(m.group(1), 16), 0x2FB3)

    def test_first_instruction_is_code(self):
        da65 = os.environ.get("SECTROVE_DA65")
        if not da65:
            # A check that cannot run fails in CI, saying why.
            if os.environ.get("CI", "").lower() in ("1", "true", "yes"):
                self.fail("da65 (package cc65) is not installed")
            self.skipTest("da65 (package cc65) is not installed")
        with tempfile.NamedTemporaryFile(suffix=".bin") as f:
            f.write(self.code[:16])
            f.flush()
            out = subprocess.run([da65, "--cpu", "6502", "--start-addr", str(0x2FB3), f.name],
                                 capture_output=True, text=True, check=True).stdout
        first = [l.split(";")[0].strip() for l in out.splitlines()
                 if l.strip() and not l.lstrip().startswith((";", ".", "L")) and "=" not in l]
        self.assertTrue(first and first[0].lower().startswith("jsr"), f"first instruction: {first[:1]}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
