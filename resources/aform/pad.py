#!/usr/bin/env python3
"""Pads the assembled formatter to the size the BBC loader reads (5738 bytes)
and makes its byte sum 206 modulo 256, the loader's check."""
import sys

SIZE = 5738
SUM = 206

code = open(sys.argv[1], "rb").read()
if len(code) >= SIZE:
    sys.exit(f"{sys.argv[1]}: {len(code)} bytes leave no room for the check byte")
padded = bytearray(code) + bytes(SIZE - 1 - len(code))
padded.append((SUM - sum(padded)) % 256)
open(sys.argv[2], "wb").write(padded)
