#!/usr/bin/env python3
"""Draws the example frames: a small figure walking across a black keyed
background, ten 8-bit palette BMP files walk0001.bmp .. walk0010.bmp.
With the argument "spark", draws instead six frames of a spark that flares
up and fades, spark0001.bmp .. spark0006.bmp, on the same background and
with the same colour table: trimmed, each has a size of its own.

The background is palette entry 0 (black). Around the figure lies a dark
halo (entry 1, about 17 away from black), the kind of fringe an
anti-aliasing paint program leaves: a tolerance of 20 keys it out with the
background. Uses only the standard library; run it from this folder.
"""
import math
import struct

WIDTH, HEIGHT, FRAMES = 40, 56, 10

PALETTE = [
    (0, 0, 0),        # 0 background
    (12, 6, 10),      # 1 dark halo, near black
    (240, 200, 160),  # 2 skin
    (200, 40, 40),    # 3 shirt
    (40, 60, 170),    # 4 trousers
    (90, 50, 20),     # 5 shoes
    (255, 255, 255),  # 6 eye
    (250, 220, 60),   # 7 hair
]
PALETTE += [(i, i, i) for i in range(8, 256)]  # unused grey ramp


def blank():
    return [[0] * WIDTH for _ in range(HEIGHT)]


def dot(img, x, y, c):
    if 0 <= x < WIDTH and 0 <= y < HEIGHT:
        img[y][x] = c


def disc(img, cx, cy, r, c):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                dot(img, x, y, c)


def line(img, x0, y0, x1, y1, c, thick=1):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        x = round(x0 + (x1 - x0) * i / steps)
        y = round(y0 + (y1 - y0) * i / steps)
        for dx in range(thick):
            dot(img, x + dx, y, c)


def halo(img):
    """Marks background pixels next to the figure with the dark fringe."""
    marks = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if img[y][x] != 0:
                continue
            near = any(0 <= x + dx < WIDTH and 0 <= y + dy < HEIGHT and img[y + dy][x + dx] > 1
                       for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if near and (x + y) % 2 == 0:
                marks.append((x, y))
    for x, y in marks:
        img[y][x] = 1


def frame(n):
    img = blank()
    phase = 2 * math.pi * n / FRAMES
    cx = 14 + n  # the figure walks to the right
    bob = round(abs(math.sin(phase)) * 2)
    top = 8 - bob
    disc(img, cx, top + 5, 5, 2)          # head
    line(img, cx - 4, top, cx + 4, top, 7, 1)  # hair
    dot(img, cx + 2, top + 4, 6)          # eye
    line(img, cx - 1, top + 11, cx - 1, top + 24, 3, 3)  # body
    swing = round(math.sin(phase) * 6)
    line(img, cx, top + 13, cx + swing, top + 22, 2, 1)  # arm
    hip = top + 25
    for sign in (1, -1):
        fx = cx + sign * swing
        line(img, cx, hip, fx, hip + 14, 4, 2)  # leg
        line(img, fx, hip + 15, fx + 3, hip + 15, 5, 1)  # shoe
    halo(img)
    return img


SPARK_RADII = [2, 5, 9, 14, 18, 11]


def spark(n):
    """A burst of yellow with a white core, its radius growing, then
    shrinking."""
    img = blank()
    r = SPARK_RADII[n]
    disc(img, 20, 28, r, 7)
    disc(img, 20, 28, r // 2, 6)
    halo(img)
    return img


def write_bmp(path, img):
    stride = (WIDTH + 3) // 4 * 4
    offset = 14 + 40 + 4 * 256
    size = offset + stride * HEIGHT
    out = bytearray()
    out += b"BM" + struct.pack("<IHHI", size, 0, 0, offset)
    out += struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, stride * HEIGHT, 2835, 2835, 256, 256)
    for r, g, b in PALETTE:
        out += bytes((b, g, r, 0))
    for row in reversed(img):
        out += bytes(row) + bytes(stride - WIDTH)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["spark"]:
        for n in range(len(SPARK_RADII)):
            write_bmp("spark%04d.bmp" % (n + 1), spark(n))
    else:
        for n in range(FRAMES):
            write_bmp("walk%04d.bmp" % (n + 1), frame(n))
