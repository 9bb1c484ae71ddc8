#!/usr/bin/env python3
"""Writes the files of the end-to-end test product into DIR: the same bytes on every run.

Sizes sit on the edges that matter to the installer: empty, one byte, around the 4096-byte
blocks of the store copy and the 26624-byte decoding window, larger than several windows;
contents range from incompressible to highly repetitive, so that packing chooses both ways.
"""
import os
import random
import sys


def main(target):
    os.makedirs(target, exist_ok=True)
    rng = random.Random(4444)
    noise = lambda n: bytes(rng.getrandbits(8) for _ in range(n))
    words = b"pelox kvorlan brantor installer archive window block table code "
    text = lambda n: bytes(words[(i * 7 + i // 11) % len(words)] for i in range(n))
    files = {
        "EMPTY.DAT": b"",
        "ONE.DAT": b"\xe5",
        "NOISE1.BIN": noise(100),
        "NOISE2.BIN": noise(4095),
        "NOISE3.BIN": noise(4096),
        "NOISE4.BIN": noise(4097),
        "NOISE5.BIN": noise(26624),
        "NOISE6.BIN": noise(70001),
        "ZEROS.BIN": bytes(100000),
        "README.TXT": b"Pelox 1.52 test product.\r\n" * 40,
        "MANUAL.TXT": text(26625),
        "BIG.TXT": text(180000),
        "MIXED.BIN": text(30000) + noise(3000) + text(30000),
        "HIGH.BIN": bytes(range(128, 256)) * 300,
    }
    for i in range(12):
        files["PART%02d.DAT" % i] = text(300 + 97 * i) + noise(i * 13)
    for name, content in files.items():
        with open(os.path.join(target, name), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    main(sys.argv[1])
