#!/usr/bin/env python3
"""Turns pictures of any kind (PNG, GIF, ...) into frames for brinzel.

    python3 to_frames.py NAME PICTURE...

writes NAME0001.bmp, NAME0002.bmp, ... in the order given: 8-bit palette BMP
files that all share one colour table, made from the colours of all pictures
together. Transparent parts become black, brinzel's -crb background. NAME
may have at most four characters, so that each file name fits brinzel's
twelve. Needs Pillow (Debian: python3-pil).
"""
import sys

try:
    from PIL import Image
except ImportError:
    sys.exit("to_frames.py needs Pillow: install the package python3-pil "
             "(sudo apt install python3-pil) and run it with Debian's python3")


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: to_frames.py NAME PICTURE...")
    name, paths = argv[1], argv[2:]
    if len(name) > 4 or "/" in name:
        sys.exit("NAME may have at most four characters and no directory")
    if len(paths) > 9999:
        sys.exit("at most 9999 pictures")

    frames = []
    for path in paths:
        picture = Image.open(path).convert("RGBA")
        black = Image.new("RGBA", picture.size, (0, 0, 0, 255))
        frames.append(Image.alpha_composite(black, picture).convert("RGB"))

    # One palette for all frames: quantize them side by side in one strip.
    strip = Image.new("RGB", (sum(f.width for f in frames), max(f.height for f in frames)))
    x = 0
    for frame in frames:
        strip.paste(frame, (x, 0))
        x += frame.width
    palette = strip.quantize(256)

    for number, frame in enumerate(frames, 1):
        out = "%s%04d.bmp" % (name, number)
        frame.quantize(palette=palette, dither=Image.Dither.NONE).save(out)
        print(out)


if __name__ == "__main__":
    main(sys.argv)
