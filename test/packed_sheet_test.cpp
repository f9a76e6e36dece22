// Packed sheets (-pack) checked against their frame table by independent
// decoders: Pillow reads the frames and PNG/BMP sheets, a TIM sheet is
// parsed from its documented layout in Python. For every run: each frame's
// rectangle lies inside the sheet and holds the frame as its stages left it
// (the original cropped to the table's source rectangle); no two stored
// frames, grown by their extrusion, come closer than the padding to each
// other or to the sheet's edges; every pixel outside them is index 0 and
// every extrusion pixel repeats the nearest edge pixel of its frame; -pot
// and -max hold; TIM frames lie within one texture page; duplicates share
// the first one's rectangle.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::run_program;
using test::temp_dir;

// "make DIR": writes the frames. "check SHEET TABLE PAD EXT POT MAXW MAXH
// ORGX ORGY": prints "ok" or what is wrong.
const char* checker = R"PY(import json, random, struct, sys
from PIL import Image

def palette(n):
    # Entry 0 black (the background), the others far from black.
    pal = [0, 0, 0]
    for i in range(1, n):
        pal += [64 + (i * 37) % 192, 64 + (i * 101) % 192, 64 + (i * 53) % 192]
    return pal

def frame(w, h, seed, border, colors=256):
    # A picture of non-zero indices in a black border `border` wide.
    im = Image.new("P", (w + 2 * border, h + 2 * border), 0)
    im.putpalette(palette(colors))
    r = random.Random(seed)
    px = im.load()
    for y in range(h):
        for x in range(w):
            px[x + border, y + border] = 1 + r.randrange(colors - 1)
    return im

def make(d):
    r = random.Random(7)
    for k in range(40):
        frame(r.randint(3, 70), r.randint(3, 70), k, r.randint(0, 4)).save("%s/mix%04d.png" % (d, k + 1))
    for k in range(12):
        frame(r.randint(3, 40), r.randint(3, 40), 100 + k, 2, 16).save("%s/low%04d.png" % (d, k + 1), bits=4)
    frame(300, 10, 300, 0).save("%s/wide0001.png" % d)
    # A walk cycle whose frames 2 and 4 come again as frames 5 and 7.
    for k, s in enumerate([1, 2, 3, 4, 2, 5, 4, 6]):
        frame(20 + s, 30, 200 + s, 3).save("%s/walk%04d.png" % (d, k + 1))

def read_tim(path):
    b = open(path, "rb").read()
    flags = struct.unpack_from("<I", b, 4)[0]
    bits = 4 if flags & 3 == 0 else 8
    clut_len = struct.unpack_from("<I", b, 8)[0]
    at = 8 + clut_len
    _, _, _, units, h = struct.unpack_from("<IHHHH", b, at)
    data = b[at + 12:]
    rows = []
    for y in range(h):
        row = data[y * units * 2:(y + 1) * units * 2]
        if bits == 8:
            rows.append(list(row))
        else:
            rows.append([v for byte in row for v in (byte & 15, byte >> 4)])
    return rows, bits

def fail(text):
    print(text)
    sys.exit(0)

def check(sheet_path, table_path, pad, ext, pot, max_w, max_h, org_x, org_y):
    table = json.load(open(table_path))
    if sheet_path.endswith(".tim"):
        rows, bits = read_tim(sheet_path)
        width = len(rows[0]) if rows else 0
        height = len(rows)
    else:
        im = Image.open(sheet_path)
        if im.mode != "P":
            fail("sheet mode %s" % im.mode)
        width, height = im.size
        data = list(im.getdata())
        rows = [data[y * width:(y + 1) * width] for y in range(height)]
        bits = table["meta"]["bits"]
    s = table["meta"]
    if not s.get("packed") or s["padding"] != pad or s["extrusion"] != ext or s["rows"] != 0:
        fail("sheet entry %s" % s)
    if (s["size"]["w"], s["size"]["h"]) != (width, height):
        fail("table says %s, sheet is %dx%d" % (s["size"], width, height))
    if pot and (width & (width - 1) or height & (height - 1)):
        fail("not powers of two: %dx%d" % (width, height))
    if width > max_w or height > max_h:
        fail("larger than the limit: %dx%d" % (width, height))
    stored = {}
    first = {}
    # The inputs are named once each: a frame's key is its file.
    for name, f in table["frames"].items():
        f = dict(f, file=name, **f["frame"])
        rect = (f["x"], f["y"], f["w"], f["h"])
        if "duplicate_of" in f:
            if first.get(f["duplicate_of"]) != rect:
                fail("%s: not the rectangle of %s" % (f["file"], f["duplicate_of"]))
        else:
            if rect in stored.values():
                fail("%s: rectangle used twice" % f["file"])
            stored[f["file"]] = rect
            first.setdefault(f["file"], rect)
        src = Image.open(f["file"])
        sx, sy, sw, sh = (f["source"][k] for k in "xywh")
        if (sw, sh) != (f["w"], f["h"]) or f["resized"]:
            fail("%s: size after stages differs from the kept rectangle" % f["file"])
        want = src.crop((sx, sy, sx + sw, sy + sh))
        x, y, w, h = rect
        if x < ext + pad or y < ext + pad or x + w + ext + pad > width or y + h + ext + pad > height:
            fail("%s: too near the edge or outside" % f["file"])
        wp = want.load()
        for j in range(h):
            for i in range(w):
                if rows[y + j][x + i] != wp[i, j]:
                    fail("%s: pixel %d,%d is %d, frame has %d" % (f["file"], i, j, rows[y + j][x + i], wp[i, j]))
        if sheet_path.endswith(".tim"):
            per_unit = 4 if bits == 4 else 2
            left = org_x * per_unit + x
            page_left = left // (64 * per_unit) * (64 * per_unit)
            top = org_y + y
            if left + w > page_left + 256 or top // 256 != (top + h - 1) // 256:
                fail("%s: crosses a texture page" % f["file"])
            if not f["in_page"]:
                fail("%s: the table says it is not within its page" % f["file"])
    # Each stored frame grown by its extrusion: apart by the padding.
    grown = [(x - ext, y - ext, w + 2 * ext, h + 2 * ext) for (x, y, w, h) in stored.values()]
    for a in range(len(grown)):
        ax, ay, aw, ah = grown[a]
        for b in range(a + 1, len(grown)):
            bx, by, bw, bh = grown[b]
            if ax - pad < bx + bw and bx < ax + aw + pad and ay - pad < by + bh and by < ay + ah + pad:
                fail("frames %s and %s closer than the padding" % (grown[a], grown[b]))
    # Outside the frames: 0, or the nearest edge pixel of the frame it extrudes.
    owner = {}
    for (x, y, w, h) in stored.values():
        for j in range(-ext, h + ext):
            for i in range(-ext, w + ext):
                owner[(x + i, y + j)] = rows[y + min(max(j, 0), h - 1)][x + min(max(i, 0), w - 1)]
    for yy in range(height):
        for xx in range(width):
            expected = owner.get((xx, yy), 0)
            if rows[yy][xx] != expected:
                fail("pixel %d,%d is %d, expected %d" % (xx, yy, rows[yy][xx], expected))
    print("ok %d %d %d" % (len(table["frames"]), len(stored), width * height))

if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    check(sys.argv[2], sys.argv[3], *map(int, sys.argv[4:]))
)PY";

// One run of the tool with -pack, plus the numbers the checker compares the result against. The
// fields pad, ext, pot, max_w, max_h, org_x and org_y go to the script in that order as PAD EXT
// POT MAXW MAXH ORGX ORGY. The defaults mean no padding, no extrusion, no power-of-two rule,
// origin 0,0 and a limit of 1 << 30 (1073741824) on each side, which no sheet here reaches.
struct packed_case {
  const char* name;
  std::vector<std::string> args;  // before -f
  // A single word passed after -f, such as "mix0001.png+". It names the first file of one of the
  // numbered runs (mix, low, wide, walk) that the script's make step writes.
  std::string inputs;             // sequence
  // The frame table is found by replacing the last four characters with ".json", so the name needs
  // a three-letter extension. A ".tim" name also switches the checker to its own TIM reader and
  // its texture-page checks.
  std::string output;
  int pad = 0, ext = 0, pot = 0, max_w = 1 << 30, max_h = 1 << 30, org_x = 0, org_y = 0;
};

// All cases share one directory and one set of frames made once, so each case writes a sheet of
// its own name (a.png to h.png).
TEST(PackedSheet, EveryFrameInItsRectangleApartByThePaddingOnBackgroundOrExtrusion) {
  const std::string python = test::require_tool(test::system_python);
  temp_dir dir;
  // The script and the frames live in the working directory of every run, so "check.py" and the
  // input names resolve as relative paths.
  test::write_text(dir.file("check.py"), checker);
  // The frames come from a Random seeded with 7, so every run of the test packs the same sizes.
  // Their absence would make every case below fail.
  ASSERT_EQ(run_program(python, {"check.py", "make", "."}, dir.path()).status, 0);
  // The initializers fill packed_case in declaration order, and trailing numbers left out keep
  // their defaults. For example, "at most 300 wide" gives pad 0, ext 0, pot 0, max_w 300 and max_h
  // 2000, matching -max300,2000. The TIM cases must spell out both limits to reach org_x and
  // org_y.
  const packed_case cases[] = {
      {"png", {"-pack"}, "mix0001.png+", "a.png"},
      {"trimmed, padded", {"-pack", "-ci", "-crb", "-pad2"}, "mix0001.png+", "b.png", 2},
      {"extruded and padded", {"-pack", "-ci", "-crb", "-pad1", "-ext2"}, "mix0001.png+", "c.bmp", 1, 2},
      {"powers of two", {"-pack", "-pot", "-pad1"}, "mix0001.png+", "d.png", 1, 0, 1},
      {"at most 300 wide", {"-pack", "-max300,2000"}, "mix0001.png+", "e.png", 0, 0, 0, 300, 2000},
      {"8-bit TIM from 100,40", {"-pack", "-ci", "-crb", "-pad1", "-org100,40"}, "mix0001.png+",
       "f.tim", 1, 0, 0, 1 << 30, 1 << 30, 100, 40},
      {"4-bit TIM from 70,250", {"-pack", "-ext1", "-org70,250"}, "low0001.png+", "g.tim", 0, 1, 0,
       1 << 30, 1 << 30, 70, 250},
      {"walk cycle with repeats", {"-pack", "-ci", "-crb", "-pad1"}, "walk0001.png+", "h.png", 1},
  };
  for (const packed_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's options are copied, then -m, -f, the input, -- and the sheet are appended. For
    // "png" the command is: -pack -m -f mix0001.png+ -- a.png.
    std::vector<std::string> args = c.args;
    for (const std::string& a : {std::string("-m"), std::string("-f"), c.inputs, std::string("--"), c.output})
      args.push_back(a);
    // The tool runs in the shared directory, so the table lands beside the sheet. A failed run
    // ends the whole test, not just this case, with the tool's output printed.
    const test::run_result run = run_program(test::brinzel_bin(), args, dir.path());
    ASSERT_EQ(run.status, 0) << run.out;
    // For example, "f.tim" becomes "f.json".
    const std::string table = c.output.substr(0, c.output.size() - 4) + ".json";
    // Every number goes as decimal text. The script maps argv[4:] through int into check's
    // parameters in this order, so the order here must match check's signature.
    const test::run_result checked = run_program(
        python,
        {"check.py", "check", c.output, table, std::to_string(c.pad), std::to_string(c.ext),
         std::to_string(c.pot), std::to_string(c.max_w), std::to_string(c.max_h),
         std::to_string(c.org_x), std::to_string(c.org_y)},
        dir.path());
    // The script exits with 0 both after "ok" and through fail, so a non-zero status only reports
    // a crash of the script itself. Its traceback is in err.
    ASSERT_EQ(checked.status, 0) << checked.err;
    // fail prints its message in place of the "ok" line, so the first three characters separate
    // pass from failure, and the message appears in the report.
    EXPECT_EQ(checked.out.substr(0, 3), "ok ") << checked.out;
  }
}

// The make step draws walk frames 5 and 7 from the same seeds as frames 2 and 4, so packing all
// eight should merge exactly two.
TEST(PackedSheet, AWalkCycleStoresEachRepeatedFrameOnce) {
  const std::string python = test::require_tool(test::system_python);
  temp_dir dir;
  test::write_text(dir.file("check.py"), checker);
  ASSERT_EQ(run_program(python, {"check.py", "make", "."}, dir.path()).status, 0);
  // Without -ci and -crb, the frames are compared and packed with their black borders as drawn.
  const test::run_result run =
      run_program(test::brinzel_bin(), {"-pack", "-m", "-f", "walk0001.png+", "--", "w.png"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.out;
  // Each expected line is searched for after a newline, so it must start a line of the console
  // output, not merely appear inside one.
  EXPECT_NE(run.out.find("\n    * Same as walk0002.png: stored once"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n    * Same as walk0004.png: stored once"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n-I- 2 duplicate frames merged"), std::string::npos) << run.out;
  // The summary line must also reach brinzel.log in the working directory, written there with the
  // same text as on the console.
  EXPECT_EQ(test::read_text(dir.file("brinzel.log")).find("\n-I- 2 duplicate frames merged") ==
                std::string::npos,
            false);
  // The limits 1073741824 equal 1 << 30, the case defaults above, so only layout, duplicates and
  // background are checked here. The "ok" line carries the entry count, the stored count and the
  // sheet area.
  const test::run_result checked =
      run_program(python, {"check.py", "check", "w.png", "w.json", "0", "0", "0", "1073741824",
                           "1073741824", "0", "0"},
                  dir.path());
  // 8 entries, 6 stored.
  EXPECT_EQ(checked.out.substr(0, 7), "ok 8 6 ") << checked.out;
  // Besides sharing the first frame's rectangle, which the checker enforces, each duplicate must
  // name that first frame by its file in the table.
  const std::string table = test::read_text(dir.file("w.json"));
  EXPECT_NE(table.find("\"duplicate_of\": \"walk0002.png\""), std::string::npos);
  EXPECT_NE(table.find("\"duplicate_of\": \"walk0004.png\""), std::string::npos);
}

// Each refused run must end with status 1, print the named error and leave both existing sheets as
// they were.
TEST(PackedSheet, FramesBeyondTheLimitsNameTheFirstAndWriteNothing) {
  const std::string python = test::require_tool(test::system_python);
  temp_dir dir;
  test::write_text(dir.file("check.py"), checker);
  ASSERT_EQ(run_program(python, {"check.py", "make", "."}, dir.path()).status, 0);
  // Files with known text stand in the outputs' place, so any write by a refused run, even a
  // partial one, would show.
  test::write_text(dir.file("old.png"), "earlier sheet");
  test::write_text(dir.file("old.tim"), "earlier sheet");
  struct refused_case {
    std::vector<std::string> args;
    std::string message;
  };
  const refused_case cases[] = {
      // walk0001.png is 27 x 36 with its border: 26 rows are too few.
      {{"-pack", "-y", "-max100,26", "-f", "walk0001.png+", "--", "old.png"},
       "\n-E- Frame walk0001.png does not fit in a sheet of at most 100 x 26"},
      // A console sheet: no frame may cross a texture page.
      {{"-pack", "-y", "-f", "walk0001.png", "wide0001.png", "--", "old.tim"},
       "\n-E- Frame wide0001.png is larger than a texture page (256 x 256)"},
  };
  // The cases reuse the frames and the two files without resetting them, so a write by the first
  // case would also fail the second.
  for (const refused_case& c : cases) {
    const test::run_result run = run_program(test::brinzel_bin(), c.args, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // Both files are compared after every case, not only the one it names as output, so a run that
    // wrote elsewhere in the directory under either name fails too.
    EXPECT_EQ(test::read_text(dir.file("old.png")), "earlier sheet");
    EXPECT_EQ(test::read_text(dir.file("old.tim")), "earlier sheet");
  }
}

}  // namespace
}  // namespace brinzel
