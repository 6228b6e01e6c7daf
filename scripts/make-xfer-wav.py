#!/usr/bin/env python3
"""Writes resources/xfer.wav, the sound played when a disc transfer ends:
two short rising tones, 16-bit mono PCM at 22050 Hz, with soft edges."""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "xfer.wav")


def tone(freq, seconds, volume=0.4):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)
    for i in range(n):
        edge = min(1.0, i / fade, (n - 1 - i) / fade)
        yield volume * edge * math.sin(2 * math.pi * freq * i / RATE)


samples = list(tone(880, 0.12)) + [0.0] * int(RATE * 0.03) + list(tone(1320, 0.18))
with wave.open(OUT, "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
