#!/usr/bin/env python3
"""Writes newalert.wav: a short two-note chime (22050 Hz, 16-bit mono), made from sine tones."""
import math
import struct
import sys
import wave

RATE = 22050


def note(freq, start, length, volume):
    """Samples of one soft bell note: a sine with two overtones and an exponential fade."""
    out = []
    for i in range(int(length * RATE)):
        t = i / RATE
        attack = min(1.0, t / 0.008)
        fade = math.exp(-t * 6.0)
        s = (math.sin(2 * math.pi * freq * t)
             + 0.35 * math.sin(2 * math.pi * 2 * freq * t)
             + 0.12 * math.sin(2 * math.pi * 3 * freq * t))
        out.append((start + i, volume * attack * fade * s / 1.47))
    return out


def main(path):
    total = int(0.75 * RATE)
    mix = [0.0] * total
    for start, length, freq in ((0.0, 0.45, 880.0), (0.16, 0.59, 1318.5)):
        for idx, value in note(freq, int(start * RATE), length, 0.45):
            if idx < total:
                mix[idx] += value
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(v * 32767)))) for v in mix))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "newalert.wav")
