#!/usr/bin/env python3
"""Sets one colour-table entry of a 4- or 8-bit palette BMP file, in place.

    python3 set_color.py FILE INDEX RED GREEN BLUE

Pixels keep their indices; only the colour the entry stands for changes.
Frames saved by different paint programs often differ like this in entries
that no pixel uses, which is enough to make brinzel ask whether to go on
with differing colour tables. Uses only the standard library.
"""
import struct
import sys


def main(argv):
    if len(argv) != 6:
        sys.exit("usage: set_color.py FILE INDEX RED GREEN BLUE")
    path = argv[1]
    index, red, green, blue = (int(v) for v in argv[2:])
    with open(path, "rb") as f:
        data = bytearray(f.read())
    if len(data) < 54 or data[:2] != b"BM":
        sys.exit("%s: not a BMP file" % path)
    header_size, bits = struct.unpack_from("<I", data, 14)[0], struct.unpack_from("<H", data, 28)[0]
    if bits not in (4, 8):
        sys.exit("%s: %d bits per pixel; only 4 and 8 have a colour table" % (path, bits))
    entries = 1 << bits
    colors_used = struct.unpack_from("<I", data, 46)[0]
    if 0 < colors_used < entries:
        entries = colors_used
    if not 0 <= index < entries:
        sys.exit("%s: entry %d outside the stored table of %d entries" % (path, index, entries))
    if not all(0 <= c <= 255 for c in (red, green, blue)):
        sys.exit("colour values run from 0 to 255")
    # The table follows the info header; headers of unknown size are taken
    # as the 40-byte one.
    table = 14 + (header_size if header_size in (40, 52, 56, 108, 124) else 40)
    at = table + 4 * index
    data[at:at + 3] = bytes((blue, green, red))  # stored blue, green, red, reserved
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
