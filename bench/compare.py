#!/usr/bin/python3
"""End-to-end comparison of brinzel with the closest ImageMagick pipeline
and, where they do the same job, with GraphicsMagick and libvips (the
fastest of them is the reference), and with the `cat` floor: the time to
read every input and write its bytes once.

Generates its own frames in a temporary directory, runs each job with
brinzel and with ImageMagick (/usr/bin/convert, /usr/bin/montage), checks
that both give the same pixels where the jobs are equivalent, and prints
for each job the wall-time ratio brinzel/ImageMagick and the peak resident
set size of both (GNU time -v). The PNG job runs three other tools
(ImageMagick's montage to PNG8, GraphicsMagick's montage, libvips'
arrayjoin) and compares brinzel with the fastest of them.

    /usr/bin/python3 bench/compare.py [--brinzel build/release/brinzel] [--repeat 3] [--only JOB ...]

Where the jobs are equivalent:
  rows8, onerow,  equal-size frames placed in rows: the same picture, so the
  png             RGB pixels of both sheets are compared byte for byte.
  shrink          both delete rows and columns, but -sample picks other lines
                  than brinzel's spaced removal: only the size is compared.
  rows8, onerow,  also against GraphicsMagick (gm montage, gm convert
  shrink          +append, gm convert -sample) and libvips (vips arrayjoin,
                  vips resize --kernel nearest, its .v format out).
  crop-tim        trimming by a fuzz distance from black, then -sample to
                  256 rows, placed in rows of 8. ImageMagick writes no TIM,
                  so it writes a BMP; the frames are drawn so that both trim
                  to the same rectangle, and only the sheet size is compared
                  (-sample again picks other rows).
  png64           64 indexed PNG frames of 256x256 (written by Pillow) into
                  rows of 8: ImageMagick (montage, BMP out), GraphicsMagick
                  (gm montage, BMP out) and libvips (vips arrayjoin, its own
                  uncompressed .v format out); the fastest of the three is
                  the reference, and the RGB pixels of brinzel's sheet and
                  ImageMagick's are compared.
  grid64,         64 and 1,000 frames of 32x32 (a whole game's frames) into
  grid1000        one sheet in rows of 32, against ImageMagick's and
                  GraphicsMagick's montage and libvips' arrayjoin (its .v
                  format); the RGB pixels of brinzel's sheet are compared
                  with ImageMagick's and GraphicsMagick's. Both print
                  brinzel's time per frame; the last line compares the two,
                  whole and past the first 64 frames.
  rgba64          64 truecolour RGBA frames of 256x256 (a shaded ball on a
                  transparent ground with a soft edge, drawn by ImageMagick)
                  into one PNG sheet of 256 colours, rows of 8: ImageMagick
                  (montage ... -colors 256 PNG8:), GraphicsMagick (the
                  same, to its plain PNG writer) and libvips (arrayjoin, then pngsave --palette,
                  which quantizes). Each sheet's error is the mean squared
                  error over red, green and blue of the pixels the frames
                  hold visible (alpha 128 or more), against the frames side
                  by side; brinzel's must be no worse than each other's, and
                  its wall time at most 0.5 x the fastest one's.
  rgba-memory     64 RGBA frames of 1024x1024 into a PNG sheet of 256
                  colours: brinzel's peak RSS must stay under three times
                  one frame (4 MiB) plus 64 MiB, besides the sheet itself
                  (1 byte a pixel: 64 MiB).
  cluts           no other tool makes sheets of several colour tables:
                  64 truecolour frames of 64x64 (40-100 colours each, near
                  16 hues) into a 4-bit PNG sheet of up to 16 tables
                  (-bpp4 -cluts16), against the same run with one table
                  (-cluts1); the ratio is the grouping's cost, and the total
                  squared error of both sheets against the frames is shown.
  cluts256        as cluts with more tables than a BMP or PNG sheet holds:
                  256 truecolour frames of 32x32 (40-100 colours each, near
                  16 hues) into a 4-bit TIM sheet of up to 256 tables
                  (-bpp4 -cluts256), against the same run with one table
                  (-cluts1); the TIM files are decoded here, each frame
                  through its own table row, for the total squared error.
  pack500         500 indexed PNG frames of random sizes 8-96 (Pillow, fixed
                  seed) packed into one PNG sheet with a JSON table: brinzel
                  -pack -pad2 against free-tex-packer-core (node, its default
                  MaxRects packer, padding 1, which leaves the same 2 pixels
                  between frames; test/packers must be installed). Sheet
                  areas and the fill (frames' area over the sheet's) are
                  printed; ImageMagick's montage and libvips' arrayjoin, which
                  can only put the frames in a grid of cells of the largest
                  size, are reported beside them for area and time.

Every job but pack500 also prints its `cat` floor: `cat` of the job's input
files into one file (through /bin/sh, which execs cat), and brinzel's time
over it; and the median CPU time (user + system) of brinzel, of the peer
that took least, and of cat, with brinzel's ratios to both and the goals'
verdicts: at most 0.2 of that peer, and at most 1.5 times cat where no
trimming pass (-ci, -cw) is asked for. The CPU times come from runs of each
command alone (its resource usage as wait4 reports it), so that none of
GNU time's own 2 ms is in them.
"""

import argparse
import os
import re
import resource
import statistics
import struct
import subprocess
import sys
import tempfile
import time

CAT = "/bin/cat"
SH = "/bin/sh"
CONVERT = "/usr/bin/convert"
MONTAGE = "/usr/bin/montage"
GM = "/usr/bin/gm"
VIPS = "/usr/bin/vips"
PYTHON = "/usr/bin/python3"
GNU_TIME = "/usr/bin/time"
NODE = "/usr/bin/node"


def palette():
    """256 entries (r, g, b): 0 black, 1 near black, the rest bright."""
    entries = [(0, 0, 0), (3, 3, 3)]
    for i in range(2, 256):
        entries.append((64 + (i * 37) % 192, 64 + (i * 101) % 192, 64 + (i * 53) % 192))
    return entries


def write_bmp(path, width, rows):
    """An 8-bit palette BMP; `rows` are bytes objects, top row first."""
    stride = (width + 3) // 4 * 4
    pad = bytes(stride - width)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette())
    offset = 14 + 40 + len(table)
    size = offset + stride * len(rows)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", size, 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, 8, 0, stride * len(rows), 2835, 2835, 256, 256))
        f.write(table)
        for row in reversed(rows):
            f.write(row)
            f.write(pad)


def pattern(length, seed):
    """A long periodic run of bright indices (2..255) to slice rows from."""
    return bytes(2 + (i * 7 + seed * 31 + (i // 97) * 13) % 254 for i in range(length))


def plain_frames(directory, count, side):
    base = pattern(side * 4 + 4096, 1)
    for k in range(count):
        rows = []
        for y in range(side):
            start = (y * 13 + k * 211) % 4096
            rows.append(base[start:start + side])
        write_bmp(os.path.join(directory, "f%04d.bmp" % (k + 1)), side, rows)


def bordered_frames(directory, count, side, inner_w, inner_h):
    """Black frames with near-black specks and a bright rectangle of
    inner_w x inner_h at a position that differs from frame to frame."""
    base = pattern(side * 4 + 4096, 2)
    for k in range(count):
        left = 16 + (k % 8) * 9
        top = 20 + (k % 5) * 11
        rows = []
        for y in range(side):
            row = bytearray(side)
            for x in range((y * 5 + k) % 23, side, 41):
                row[x] = 1  # within 10 of black: keyed out like black
            if top <= y < top + inner_h:
                start = (y * 13 + k * 211) % 4096
                row[left:left + inner_w] = base[start:start + inner_w]
            rows.append(bytes(row))
        write_bmp(os.path.join(directory, "f%04d.bmp" % (k + 1)), side, rows)


def png_frames(directory, count, side):
    """Indexed 8-bit PNG frames, drawn like plain_frames, written by Pillow."""
    script = (
        "import sys\nfrom PIL import Image\n"
        "side, count = int(sys.argv[1]), int(sys.argv[2])\n"
        "pal = [v for c in eval(sys.argv[3]) for v in c]\n"
        "base = bytes.fromhex(sys.argv[4])\n"
        "for k in range(count):\n"
        "    data = b''.join(base[(y * 13 + k * 211) % 4096:][:side] for y in range(side))\n"
        "    im = Image.frombytes('P', (side, side), data)\n"
        "    im.putpalette(pal)\n"
        "    im.save('f%04d.png' % (k + 1))\n")
    subprocess.run([PYTHON, "-c", script, str(side), str(count), repr(palette()),
                    pattern(side * 4 + 4096, 1).hex()], cwd=directory, check=True)


def rgba_frames(directory, count, side):
    """Truecolour sprites with alpha, as a painted animation has them: a
    ball in a radial gradient whose light moves from frame to frame, with a
    soft (blurred, so partly transparent) edge on a transparent ground."""
    for k in range(count):
        cx = side // 2 + (k % 8 - 4) * side // 32
        light = "rgb(%d,%d,%d)" % (240, 150 + k % 5 * 20, 60 + k * 3)
        subprocess.run([CONVERT, "-size", "%dx%d" % (side, side),
                        "radial-gradient:%s-rgb(40,%d,30)" % (light, 10 + k),
                        "-roll", "+%d+%d" % (-side // 8 + k % 7, -side // 8),
                        "(", "-size", "%dx%d" % (side, side), "xc:black", "-fill", "white",
                        "-draw", "circle %d,%d %d,%d" % (cx, side // 2, cx, side // 8), "-blur", "0x%d" % (side // 128 + 1),
                        ")", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                        "PNG32:r%04d.png" % (k + 1)], cwd=directory, check=True)


def visible_error(directory, reference, sheet):
    """Mean squared error over RGB of the pixels `reference` holds at alpha
    128 or more, of `sheet` against it (both RGBA of the same size)."""
    def rgba(path):
        return subprocess.run([CONVERT, path, "-alpha", "on", "-depth", "8", "rgba:-"], cwd=directory,
                              check=True, stdout=subprocess.PIPE).stdout
    want, got = rgba(reference), rgba(sheet)
    if len(want) != len(got):
        return float("inf")
    total = count = 0
    for k in range(0, len(want), 4):
        if want[k + 3] >= 128:
            count += 1
            total += (want[k] - got[k]) ** 2 + (want[k + 1] - got[k + 1]) ** 2 + (want[k + 2] - got[k + 2]) ** 2
    return total / count / 3


def colour_jobs(brinzel, repeat):
    """The colour-mode jobs: quantizing against three tools, and memory."""
    frames = ["r%04d.png" % (k + 1) for k in range(64)]
    with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
        rgba_frames(directory, 64, 256)
        # The frames side by side, unquantized: the reference of the errors.
        subprocess.run([VIPS, "arrayjoin", " ".join(frames), "reference.png", "--across", "8"], cwd=directory,
                       check=True)
        ours_time, ours_peak = best_of([brinzel, "-r8", "-f"] + frames + ["--", "sheet.png"], directory,
                                       "sheet.png", repeat)
        ours_error = visible_error(directory, "reference.png", "sheet.png")
        others = [
            ("ImageMagick", [MONTAGE] + frames + ["-tile", "8x", "-geometry", "+0+0", "-background", "none",
                                                  "-colors", "256", "PNG8:im.png"], "im.png"),
            # GraphicsMagick's PNG8: writer gives the tRNS chunk a wrong CRC
            # (pngcheck, ImageMagick refuse the file): its own PNG writer
            # holds the 256 colours -colors leaves.
            ("GraphicsMagick", [GM, "montage"] + frames + ["-tile", "8x", "-geometry", "+0+0", "-background",
                                                          "none", "-colors", "256", "gm.png"], "gm.png"),
            ("libvips", ["/bin/sh", "-c", "%s arrayjoin '%s' joined.v --across 8 && %s pngsave joined.v "
                         "vips.png --palette --Q 100" % (VIPS, " ".join(frames), VIPS)], "vips.png"),
        ]
        results = []
        for label, command, output in others:
            seconds, peak = best_of(command, directory, output, repeat)
            error = visible_error(directory, "reference.png", output)
            results.append((seconds, label, peak, error))
            print("%-11s %-46s %9s %8.3fs %7s %10s %10d  MSE %.2f" % ("rgba64", label, "", seconds, "", "", peak,
                                                                      error))
        fastest, label, peak, _ = min(results)
        worst_other = min(r[3] for r in results)
        verdict = "MSE %.2f (best other %.2f) %s; time %s" % (
            ours_error, worst_other, "ok" if ours_error <= worst_other else "WORSE",
            "ok" if ours_time <= 0.5 * fastest else "ABOVE 0.5x")
        print("%-11s %-46s %8.3fs %8.3fs %7.3f %10d %10d %7.3f  %s" % (
            "rgba64", "64 RGBA 256x256 to 256 colours (vs %s)" % label, ours_time, fastest, ours_time / fastest,
            ours_peak, peak, ours_peak / peak, verdict))
        sys.stdout.flush()
    with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
        rgba_frames(directory, 64, 1024)
        big = ["r%04d.png" % (k + 1) for k in range(64)]
        seconds, peak = best_of([brinzel, "-r8", "-f"] + big + ["--", "sheet.png"], directory, "sheet.png", 1)
        frame_kib = 1024 * 1024 * 4 // 1024
        sheet_kib = 64 * 1024 * 1024 // 1024
        bound = 3 * frame_kib + 64 * 1024
        used = peak - sheet_kib
        print("%-11s %-46s %8.3fs %9s %7s %10d %10s %7s  %s" % (
            "rgba-memory", "64 RGBA 1024x1024: RSS less the 64 MiB sheet", seconds, "", "", peak, "", "",
            "%d KiB of %d KiB allowed: %s" % (used, bound, "ok" if used <= bound else "ABOVE")))
def write_bmp24(path, width, pixels):
    """A 24-bit BMP of (r, g, b) `pixels`, rows top first."""
    height = len(pixels) // width
    stride = (width * 3 + 3) // 4 * 4
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + stride * height, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, stride * height, 2835, 2835, 0, 0))
        for y in reversed(range(height)):
            row = b"".join(bytes((b, g, r)) for r, g, b in pixels[y * width:(y + 1) * width])
            f.write(row + bytes(stride - width * 3))


def hue_frames(directory, count, side):
    """Truecolour frames t0001.bmp..: frame k has 40-100 colours near hue k % 16."""
    frames = []
    for k in range(count):
        hue = k % 16
        base = (40 + (hue * 53) % 176, 40 + (hue * 97) % 176, 40 + (hue * 151) % 176)
        colours = 40 + (k * 37) % 61
        shades = [tuple(min(255, c + (n * (7 + 13 * i) + k * 3) % 41) for i, c in enumerate(base))
                  for n in range(colours)]
        pixels = [shades[(x * 3 + y * 5) % colours] for y in range(side) for x in range(side)]
        write_bmp24(os.path.join(directory, "t%04d.bmp" % (k + 1)), side, pixels)
        frames.append(pixels)
    return frames


def sheet_error(path, frames, side, per_row):
    """Total squared error of the frames (in rows of `per_row`) in the sheet at `path`."""
    width, _, rgb = rgb_of(path)
    total = 0
    for k, pixels in enumerate(frames):
        x0, y0 = (k % per_row) * side, (k // per_row) * side
        for y in range(side):
            row = (y0 + y) * width + x0
            for x in range(side):
                at = (row + x) * 3
                r, g, b = pixels[y * side + x]
                total += (rgb[at] - r) ** 2 + (rgb[at + 1] - g) ** 2 + (rgb[at + 2] - b) ** 2
    return total
def tim_sheet_error(path, table_path, frames, side):
    """Total squared error of the frames in the 4-bit TIM sheet at `path`,
    each drawn through the colour-table row its frame table (-ma) gives,
    the console's 5-bit channels widened as the preview widens them."""
    import json
    with open(path, "rb") as f:
        data = f.read()
    clut_length, = struct.unpack_from("<I", data, 8)
    clut_width, clut_rows = struct.unpack_from("<HH", data, 16)
    clut = struct.unpack_from("<%dH" % (clut_width * clut_rows), data, 20)
    block = 8 + clut_length
    units, _ = struct.unpack_from("<HH", data, block + 8)
    pixels = data[block + 12:]
    with open(table_path) as f:
        records = json.load(f)["frames"]
    widen = lambda v: (v << 3) | (v >> 2)
    total = 0
    for k, want in enumerate(frames):
        record = records[k]
        x0, y0, row = record["frame"]["x"], record["frame"]["y"], record.get("clut", 0)
        for y in range(side):
            for x in range(side):
                byte = pixels[(y0 + y) * units * 2 + (x0 + x) // 2]
                value = clut[row * clut_width + ((byte >> 4) if (x0 + x) % 2 else (byte & 15))]
                shown = (widen(value & 31), widen(value >> 5 & 31), widen(value >> 10 & 31))
                total += sum((a - b) ** 2 for a, b in zip(shown, want[y * side + x]))
    return total


def cluts_job(brinzel, repeat, name, label, count, side, per_row, many_tables, extension):
    """Hue frames (`count` of side x side) into a 4-bit sheet of up to
    `many_tables` and of one table (-cluts1), in rows of `per_row`: the
    wall times, peak RSS and total squared errors of both (a TIM sheet
    decoded here, table by table; others through ImageMagick)."""
    with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
        frames = hue_frames(directory, count, side)
        timed = {}
        # A TIM sheet's frame table gives each frame's table.
        table = ["-ma"] if extension == ".tim" else []
        for tables in (many_tables, "-cluts1"):
            output = "sheet" + tables + extension
            seconds, peak = best_of([brinzel, "-bpp4", tables, "-r%d" % per_row] + table +
                                    ["-f", "t0001.bmp+", "--", output], directory, output, repeat)
            path = os.path.join(directory, output)
            if extension == ".tim":
                error = tim_sheet_error(path, os.path.join(directory, "sheet%s.json" % tables), frames, side)
            else:
                error = sheet_error(path, frames, side, per_row)
            timed[tables] = (seconds, peak, error)
        many, one = timed[many_tables], timed["-cluts1"]
        print("%-9s %-48s %8.3fs %8.3fs %7.3f %10d %10d %7.3f  error %d vs %d (%.3f)" % (
            name, label, many[0], one[0], many[0] / one[0], many[1], one[1], many[1] / one[1], many[2], one[2],
            many[2] / one[2]))
        sys.stdout.flush()


def random_png_frames(directory, count, low, high):
    """Indexed PNG frames of random sizes (fixed seed), written by Pillow:
    f0001.png ... in `directory`. Returns their sizes."""
    script = (
        "import random, sys\nfrom PIL import Image\n"
        "count, low, high = map(int, sys.argv[1:4])\n"
        "pal = [v for c in eval(sys.argv[4]) for v in c]\n"
        "r = random.Random(500)\n"
        "for k in range(count):\n"
        "    w, h = r.randint(low, high), r.randint(low, high)\n"
        "    im = Image.frombytes('P', (w, h), bytes(2 + (x * 7 + k * 31) % 254 for x in range(w * h)))\n"
        "    im.putpalette(pal)\n"
        "    im.save('f%04d.png' % (k + 1))\n"
        "    print(w, h)\n")
    out = subprocess.run([PYTHON, "-c", script, str(count), str(low), str(high), repr(palette())],
                         cwd=directory, check=True, stdout=subprocess.PIPE).stdout.split()
    return [(int(out[i]), int(out[i + 1])) for i in range(0, len(out), 2)]


def image_size(path):
    """(width, height) of an image ImageMagick reads."""
    out = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True, stdout=subprocess.PIPE).stdout
    return tuple(int(v) for v in out.split())


def pack_job(brinzel, repeat):
    """500 PNG frames packed into one PNG sheet: brinzel against
    free-tex-packer-core, with montage and arrayjoin grids beside them."""
    here = os.path.dirname(os.path.abspath(__file__))
    packer = os.path.join(here, "free_tex_packer.js")
    if not os.path.isdir(os.path.join(here, "..", "test", "packers", "node_modules", "free-tex-packer-core")):
        sys.exit("free-tex-packer-core is not installed: run `npm ci` in test/packers")
    with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
        frames_dir = os.path.join(directory, "frames")
        os.mkdir(frames_dir)
        sizes = random_png_frames(frames_dir, 500, 8, 96)
        frames_area = sum(w * h for w, h in sizes)
        names = ["frames/f%04d.png" % (k + 1) for k in range(len(sizes))]
        cell_w = max(w for w, _ in sizes)
        cell_h = max(h for _, h in sizes)
        across = 23  # a squarish grid of 23 x 22 cells
        runs = [
            ("brinzel", [brinzel, "-pack", "-pad2", "-m", "-y", "-f", "frames/f0001.png+", "--", "packed.png"],
             "packed.png"),
            ("free-tex-packer-core", [NODE, packer, "frames", ".", "1"], "sheet.png"),
            ("ImageMagick montage", [MONTAGE] + names + ["-tile", "%dx" % across, "-geometry",
                                                         "%dx%d+0+0>" % (cell_w, cell_h), "-background",
                                                         "black", "PNG8:montage.png"], "montage.png"),
            ("libvips arrayjoin", [VIPS, "arrayjoin", " ".join(names), "vips.png", "--across", str(across),
                                   "--hspacing", str(cell_w), "--vspacing", str(cell_h)], "vips.png"),
        ]
        results = []
        for label, command, output in runs:
            seconds, peak = best_of(command, directory, output, repeat)
            width, height = image_size(os.path.join(directory, output))
            results.append((label, seconds, peak, width, height))
        reference = results[1]
        print("pack500   500 PNG frames of 8-96 px into one PNG sheet (frames' area %d)" % frames_area)
        print("          %-22s %9s %7s %10s %12s %10s %6s" % ("tool", "time", "ratio", "RSS KiB", "sheet",
                                                              "area", "fill"))
        for label, seconds, peak, width, height in results:
            print("          %-22s %8.3fs %7.3f %10d %12s %10d %6.3f" % (
                label, seconds, seconds / reference[1], peak, "%dx%d" % (width, height), width * height,
                frames_area / (width * height)))
        ours, theirs = results[0], results[1]
        print("          brinzel / free-tex-packer-core: time %.3f (target at most 0.25), area %.3f "
              "(target at most 1)" % (ours[1] / theirs[1], ours[3] * ours[4] / (theirs[3] * theirs[4])))
        sys.stdout.flush()


def measure(command, directory):
    """Runs once under GNU time: (seconds, peak RSS in KiB, stdout, CPU
    seconds). The CPU time (user + system of the command and GNU time,
    from the children's resource usage) hardly depends on what else keeps
    the machine busy, where the wall time does; GNU time's own part of it
    is some 2 ms, as much as a small job's (own_cpu leaves it out)."""
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run([GNU_TIME, "-v"] + command, cwd=directory, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    if done.returncode != 0:
        sys.exit("failed: %s\n%s\n%s" % (" ".join(command), done.stdout.decode(errors="replace"),
                                          done.stderr.decode(errors="replace")))
    match = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    return seconds, int(match.group(1)), done.stdout, cpu


def own_cpu(command, directory):
    """Runs once, not under GNU time: the CPU seconds (user + system) of the
    command and of the processes it waited for, from the resource usage
    wait4 reports for it, with no process of the harness in them. (Its peak
    RSS there would be this script's: the child starts as a copy of it.)"""
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(command, cwd=directory, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            out.seek(0)
            sys.exit("failed: %s\n%s" % (" ".join(command), out.read().decode(errors="replace")))
    return usage.ru_utime + usage.ru_stime


# Median CPU seconds of each command best_of ran, by its words: its own
# (own_cpu), the harness left out.
CPU_TIMES = {}


def best_of(command, directory, output, repeat):
    """Median wall time and the largest peak RSS over `repeat` runs under
    GNU time; the median CPU time of `repeat` runs of the command alone goes
    to CPU_TIMES."""
    times, peaks, cpus = [], [], []
    path = os.path.join(directory, output)
    for _ in range(repeat):
        for timed in (measure, own_cpu):
            if os.path.exists(path):
                os.remove(path)
            result = timed(command, directory)
            if timed is measure:
                times.append(result[0])
                peaks.append(result[1])
            else:
                cpus.append(result)
    CPU_TIMES[tuple(command)] = statistics.median(cpus)
    return statistics.median(times), max(peaks)


# The goals, in CPU time: at most this share of the peer that took the
# least, and at most this many times the cat floor where no trimming pass
# is asked for.
PEER_GOAL = 0.2
CAT_GOAL = 1.5


def print_cpu(ours, peers, cat, trims=False):
    """The job's median CPU times: brinzel against the peer that took the
    least and against the cat floor, each with its goal's verdict (a job
    with a trimming pass has none against cat)."""
    mine = CPU_TIMES[tuple(ours)]
    label, least = min(((label, CPU_TIMES[tuple(c)]) for label, c in peers), key=lambda p: p[1])
    floor = CPU_TIMES[tuple(cat)]
    against_cat = "trims" if trims else "ok" if mine <= CAT_GOAL * floor else "ABOVE %.1f" % CAT_GOAL
    print("%-9s   CPU: brinzel %.1f ms, %s %.1f ms (%.3f: %s), cat %.1f ms (%.2f: %s)" % (
        "", mine * 1e3, label, least * 1e3, mine / least,
        "ok" if mine <= PEER_GOAL * least else "ABOVE %.1f" % PEER_GOAL, floor * 1e3, mine / floor, against_cat))


def rgb_of(path):
    """(width, height, RGB bytes) of any image ImageMagick reads."""
    size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], check=True,
                          stdout=subprocess.PIPE).stdout.split()
    pixels = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, stdout=subprocess.PIPE).stdout
    return int(size[0]), int(size[1]), pixels


def tim_size(path):
    """(width, height) of an 8-bit TIM: pixel block width is in 16-bit units."""
    with open(path, "rb") as f:
        data = f.read()
    clut_length = struct.unpack_from("<I", data, 8)[0]
    block = 8 + clut_length
    half_width, height = struct.unpack_from("<HH", data, block + 8)
    return half_width * 2, height


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--brinzel", default=os.path.join(here, "..", "build", "release", "brinzel"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--only", nargs="*", help="run only these jobs (by name)")
    args = parser.parse_args()
    brinzel = os.path.abspath(args.brinzel)
    for tool in (brinzel, CONVERT, MONTAGE, GM, VIPS, GNU_TIME, PYTHON, NODE, CAT, SH):
        if not os.access(tool, os.X_OK):
            sys.exit("missing: " + tool)

    frames = ["f%04d.bmp" % (k + 1) for k in range(64)]
    rows_of_8 = []
    for r in range(8):
        rows_of_8 += ["("] + frames[r * 8:r * 8 + 8] + ["-trim", "+repage", "-sample", "400x256!", "+append", ")"]
    def grid_tools(count):
        names = ["f%04d.bmp" % (k + 1) for k in range(count)]
        # The last row of 1,000 is short: the rest is black, as index 0.
        fill = ["-background", "#000000"]
        return [("IM", [MONTAGE] + names + fill + ["-tile", "32x", "-geometry", "+0+0", "im.bmp"], "im.bmp"),
                ("GM", [GM, "montage"] + names + fill + ["-tile", "32x", "-geometry", "+0+0", "gm.bmp"], "gm.bmp"),
                ("vips", [VIPS, "arrayjoin", " ".join(names), "vips.v", "--across", "32"], "vips.v")]

    jobs = [
        ("rows8", "64 frames 256x256, rows of 8", lambda d: plain_frames(d, 64, 256),
         ["-r8", "-f", "f0001.bmp+", "--", "sheet.bmp"],
         [("IM", [MONTAGE] + frames + ["-tile", "8x", "-geometry", "+0+0", "im.bmp"], "im.bmp"),
          ("GM", [GM, "montage"] + frames + ["-tile", "8x", "-geometry", "+0+0", "gm.bmp"], "gm.bmp"),
          ("vips", [VIPS, "arrayjoin", " ".join(frames), "vips.v", "--across", "8"], "vips.v")],
         "pixels"),
        ("png", "64 frames 256x256, rows of 8, PNG", lambda d: plain_frames(d, 64, 256),
         ["-r8", "-f", "f0001.bmp+", "--", "sheet.png"],
         [("IM", [MONTAGE] + frames + ["-tile", "8x", "-geometry", "+0+0", "PNG8:im.png"], "im.png"),
          ("GM", [GM, "montage"] + frames + ["-tile", "8x", "-geometry", "+0+0", "im.png"], "im.png"),
          ("vips", [VIPS, "arrayjoin", " ".join(frames), "im.png", "--across", "8"], "im.png")],
         "pixels"),
        ("onerow", "64 frames 64x64, one row", lambda d: plain_frames(d, 64, 64),
         ["-f", "f0001.bmp+", "--", "sheet.bmp"],
         [("IM", [CONVERT] + frames + ["+append", "im.bmp"], "im.bmp"),
          ("GM", [GM, "convert"] + frames + ["+append", "gm.bmp"], "gm.bmp"),
          ("vips", [VIPS, "arrayjoin", " ".join(frames), "vips.v", "--across", "64"], "vips.v")],
         "pixels"),
        ("shrink", "one 4096x4096 frame to 1024x1024", lambda d: plain_frames(d, 1, 4096),
         ["-h1024", "-w1024", "-f", "f0001.bmp", "--", "sheet.bmp"],
         [("IM", [CONVERT, "f0001.bmp", "-sample", "1024x1024!", "im.bmp"], "im.bmp"),
          ("GM", [GM, "convert", "f0001.bmp", "-sample", "1024x1024!", "gm.bmp"], "gm.bmp"),
          ("vips", [VIPS, "resize", "f0001.bmp", "vips.v", "0.25", "--kernel", "nearest"], "vips.v")],
         "size"),
        ("crop-tim", "64 frames 512x512, -ci -crb -t10 -h256 -r8, TIM", lambda d: bordered_frames(d, 64, 512, 400, 384),
         ["-ci", "-crb", "-t10", "-h256", "-r8", "-f", "f0001.bmp+", "--", "sheet.tim"],
         [CONVERT, "-fuzz", "4%"] + rows_of_8 + ["-append", "im.bmp"], "size"),
        ("grid64", "64 frames 32x32, rows of 32", lambda d: plain_frames(d, 64, 32),
         ["-r32", "-f", "f0001.bmp+", "--", "sheet.bmp"], grid_tools(64), "pixels"),
        ("grid1000", "1,000 frames 32x32, rows of 32", lambda d: plain_frames(d, 1000, 32),
         ["-r32", "-f", "f0001.bmp+", "--", "sheet.bmp"], grid_tools(1000), "pixels"),
    ]
    frame_counts = {"grid64": 64, "grid1000": 1000}
    per_frame = {}

    print("%-9s %-48s %9s %9s %7s %10s %10s %7s  %s" % ("job", "what", "brinzel", "other", "ratio", "RSS b KiB",
                                                       "RSS o KiB", "ratio", "check"))
    for name, what, make, ours, theirs, check in jobs:
        if args.only and name not in args.only:
            continue
        with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
            make(directory)
            output = ours[-1]
            ours_time, ours_peak = best_of([brinzel] + ours, directory, output, args.repeat)
            ours_path = os.path.join(directory, output)
            # One command, or several tools of which the fastest counts; each
            # tool's result is checked right after its runs.
            tools = theirs if isinstance(theirs[0], tuple) else [("IM", theirs, "im.bmp")]
            timed = []
            for label, command, im_output in tools:
                im_time, im_peak = best_of(command, directory, im_output, args.repeat)
                im_path = os.path.join(directory, im_output)
                if im_output.endswith(".v"):
                    verdict = "not compared"
                elif check == "pixels":
                    same = rgb_of(ours_path) == rgb_of(im_path)
                    verdict = "same pixels" if same else "PIXELS DIFFER"
                else:
                    ours_size = tim_size(ours_path) if output.endswith(".tim") else rgb_of(ours_path)[:2]
                    im_size = rgb_of(im_path)[:2]
                    verdict = ("same size %dx%d" % ours_size) if ours_size == im_size else (
                        "SIZE DIFFERS %s / %s" % (ours_size, im_size))
                if len(tools) > 1:
                    print("%-9s   %-46s %9s %8.3fs %7.3f %10s %10d %7.3f  %s" % (
                        "", label, "", im_time, ours_time / im_time, "", im_peak, ours_peak / im_peak, verdict))
                timed.append((im_time, im_peak, label, verdict))
            im_time, im_peak, label, verdict = min(timed)
            if len(tools) > 1:
                what = "%s, vs %s" % (what, label)
            print("%-9s %-48s %8.3fs %8.3fs %7.3f %10d %10d %7.3f  %s" % (
                name, what, ours_time, im_time, ours_time / im_time, ours_peak, im_peak, ours_peak / im_peak,
                verdict))
            # The floor: every input read and its bytes written once.
            inputs = sorted(f for f in os.listdir(directory) if re.match(r"f\d{4}\.(bmp|png)$", f))
            cat_command = [SH, "-c", 'exec %s "$@" > cat.out' % CAT, "sh"] + inputs
            cat_time, _ = best_of(cat_command, directory, "cat.out", args.repeat)
            print("%-9s   cat floor %.3fs (%d files, %d bytes): brinzel / cat %.2f" % (
                "", cat_time, len(inputs), sum(os.path.getsize(os.path.join(directory, f)) for f in inputs),
                ours_time / cat_time))
            print_cpu([brinzel] + ours, [(label, command) for label, command, _ in tools], cat_command,
                      trims="-ci" in ours or "-cw" in ours)
            if name in frame_counts:
                per_frame[name] = ours_time
                print("%-9s   brinzel per frame: %.1f us" % ("", ours_time / frame_counts[name] * 1e6))
            sys.stdout.flush()
    if len(per_frame) == 2:
        # Whole: the time per frame of each job; past the first 64 frames:
        # what each further frame of the large job cost, start-up left out.
        further = (per_frame["grid1000"] - per_frame["grid64"]) / (1000 - 64)
        print("%-9s   per frame 64 -> 1,000: %.1f us -> %.1f us; each frame past 64: %.1f us" % (
            "grid", per_frame["grid64"] / 64 * 1e6, per_frame["grid1000"] / 1000 * 1e6, further * 1e6))

    if not args.only or "rgba64" in args.only:
        colour_jobs(brinzel, args.repeat)
    # Several colour tables: the grouping against one table; then more
    # tables than a BMP or PNG sheet holds, in a TIM sheet of up to 256.
    if not args.only or "cluts" in args.only:
        cluts_job(brinzel, args.repeat, "cluts", "64 truecolour 64x64 into 16 tables vs -cluts1", 64, 64, 8,
                  "-cluts16", ".png")
    if not args.only or "cluts256" in args.only:
        cluts_job(brinzel, args.repeat, "cluts256", "256 truecolour 32x32 into 256 tables vs -cluts1", 256, 32,
                  16, "-cluts256", ".tim")
    if not args.only or "pack500" in args.only:
        pack_job(brinzel, args.repeat)

    # Indexed PNG frames against the fastest of three tools.
    if args.only and "png64" not in args.only:
        return
    pngs = ["f%04d.png" % (k + 1) for k in range(64)]
    others = [
        ("ImageMagick", [MONTAGE] + pngs + ["-tile", "8x", "-geometry", "+0+0", "im.bmp"], "im.bmp"),
        ("GraphicsMagick", [GM, "montage"] + pngs + ["-tile", "8x", "-geometry", "+0+0", "gm.bmp"], "gm.bmp"),
        ("libvips", [VIPS, "arrayjoin", " ".join(pngs), "vips.v", "--across", "8"], "vips.v"),
    ]
    with tempfile.TemporaryDirectory(prefix="brinzel-compare-") as directory:
        png_frames(directory, 64, 256)
        ours_time, ours_peak = best_of([brinzel, "-r8", "-f", "f0001.png+", "--", "sheet.bmp"], directory,
                                       "sheet.bmp", args.repeat)
        results = []
        for label, command, output in others:
            seconds, peak = best_of(command, directory, output, args.repeat)
            results.append((seconds, label, peak))
            print("%-9s %-48s %9s %8.3fs %7s %10s %10d" % ("png64", label, "", seconds, "", "", peak))
        cat_command = [SH, "-c", 'exec %s "$@" > cat.out' % CAT, "sh"] + pngs
        cat_time, _ = best_of(cat_command, directory, "cat.out", args.repeat)
        fastest, label, peak = min(results)
        same = rgb_of(os.path.join(directory, "sheet.bmp")) == rgb_of(os.path.join(directory, "im.bmp"))
        print("%-9s %-48s %8.3fs %8.3fs %7.3f %10d %10d %7.3f  %s" % (
            "png64", "64 PNG 256x256, rows of 8 (vs fastest: %s)" % label, ours_time, fastest,
            ours_time / fastest, ours_peak, peak, ours_peak / peak,
            "same pixels" if same else "PIXELS DIFFER"))
        print("%-9s   cat floor %.3fs (%d files): brinzel / cat %.2f" % ("", cat_time, len(pngs),
                                                                   ours_time / cat_time))
        print_cpu([brinzel, "-r8", "-f", "f0001.png+", "--", "sheet.bmp"],
                  [(label, command) for label, command, _ in others], cat_command)


if __name__ == "__main__":
    main()
