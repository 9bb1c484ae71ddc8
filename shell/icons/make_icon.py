#!/usr/bin/env python3
"""Draws the stub's icon (an open box with an arrow going into it) and writes stub.ico.

Two images, as the dialog and the shell ask for them: 32 x 32 and 16 x 16 pixels, 4 bits per
pixel in the standard 16-colour palette, with a transparency mask. The picture is defined on
a 32-unit grid and sampled at each pixel's centre, so both sizes come from the same shapes.
Run it from anywhere: python3 shell/icons/make_icon.py
"""
import os
import struct

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, OLIVE, NAVY, SILVER, YELLOW, BLUE, WHITE = 0, 3, 4, 7, 11, 12, 15
TRANSPARENT = None


def in_box(u, v):
    return 4 <= u <= 28 and 15 <= v <= 30


def in_lid(u, v):
    return 4 <= u <= 28 and 15 <= v <= 18.5


def in_arrow(u, v):
    if 12.5 <= u <= 19.5 and 1 <= v <= 12:
        return True
    return 11 <= v <= 24 and abs(u - 16) <= 9.5 * (24 - v) / 13


# Back to front: each layer is (inside, fill colour, outline colour).
LAYERS = [
    (in_box, OLIVE, BLACK),
    (in_lid, YELLOW, BLACK),
    (in_arrow, BLUE, NAVY),
]


def colour_at(u, v, step):
    colour = TRANSPARENT
    for inside, fill, outline in LAYERS:
        if not inside(u, v):
            continue
        edge = any(not inside(u + du, v + dv) for du, dv in ((step, 0), (-step, 0), (0, step), (0, -step)))
        colour = outline if edge else fill
    # A white glint on the lid's front edge, so the box reads as open towards us.
    if colour == YELLOW and v > 17 and 6 <= u <= 11:
        colour = WHITE
    return colour


def pixels(size):
    step = 32 / size
    return [[colour_at((x + 0.5) * step, (y + 0.5) * step, step) for x in range(size)] for y in range(size)]


def image(size):
    rows = pixels(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):  # bottom-up
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, c in enumerate(row):
            value = 0 if c is TRANSPARENT else c
            line[x // 2] |= value << (4 if x % 2 == 0 else 0)
            if c is TRANSPARENT:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    body = header + palette + bytes(xor) + bytes(mask)
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0) + body[40:]


def main():
    images = [image(32), image(16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "stub.ico")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
