// Colour mode where the palette is made: quantizing truecolour animations
// against pngquant as the yardstick, repeatable bytes, and TIM sheets made
// in 15 bits decoded independently.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_program;
using test::run_result;
using test::temp_dir;

const std::string python = test::system_python;
const std::string pngquant = "/usr/bin/pngquant";

// Draws `count` frames of 64 x 64 (frame_00.png ...) as a game's
// animation would have them: a lit, shaded ball bouncing and squashing over
// a transparent ground, with a soft shadow of partial alpha, anti-aliased
// edges and a rim light; thousands of colours in all. With "opaque" the
// ground is a dark gradient instead. Also writes montage.png, the frames
// side by side.
const char* draw_script = R"(import sys, math
from PIL import Image
count, ground = int(sys.argv[1]), sys.argv[2]
W = H = 64
frames = []
for k in range(count):
    t = k / count
    cy = 20 + 24 * abs(math.sin(math.pi * t))
    sq = 1.0 + 0.25 * max(0.0, (cy - 38) / 6)
    rx, ry = 14 * sq, 14 / sq
    im = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    px = im.load()
    for y in range(H):
        for x in range(W):
            if ground == "opaque":
                px[x, y] = (10 + y // 3, 12 + y // 4, 30 + y // 2, 255)
            # shadow on the ground
            dx, dy = (x - 32) / (16 + 4 * t), (y - 58) / 3
            d = dx * dx + dy * dy
            if d < 1:
                a = int(120 * (1 - d))
                r, g, b, a0 = px[x, y]
                px[x, y] = (r // 2, g // 2, b // 2, max(a0, a))
            # the ball, lit from the top left, anti-aliased edge
            nx, ny = (x + 0.5 - 32) / rx, (y + 0.5 - cy) / ry
            e = nx * nx + ny * ny
            if e < 1.15:
                cover = max(0.0, min(1.0, (1.15 - e) / 0.15))
                nz = math.sqrt(max(0.0, 1 - min(e, 1)))
                light = max(0.0, -0.5 * nx - 0.6 * ny + 0.62 * nz)
                shine = light ** 24
                rim = (1 - nz) ** 3 * 0.6
                r = int(min(255, 40 + 190 * light + 255 * shine + 60 * rim))
                g = int(min(255, 20 + 90 * light + 255 * shine + 90 * rim * (1 - t)))
                b = int(min(255, 30 + 40 * light + 255 * shine + 200 * rim * t))
                r0, g0, b0, a0 = px[x, y]
                a = int(255 * cover + a0 * (1 - cover))
                if a > 0:
                    f = 255 * cover / a
                    px[x, y] = (int(r * f + r0 * (1 - f)), int(g * f + g0 * (1 - f)), int(b * f + b0 * (1 - f)), a)
    im.save("frame_%02d.png" % k)
    frames.append(im)
m = Image.new("RGBA", (W * count, H), (0, 0, 0, 0))
for k, im in enumerate(frames):
    m.paste(im, (W * k, 0))
m.save("montage.png")
)";

// Mean squared error over red, green and blue of every pixel the montage
// holds visible (alpha 128 or more), of `sheet` against it: the colour the
// sheet gives each visible pixel, whatever alpha it gives it.
const char* error_script = R"(import sys
from PIL import Image
src = Image.open("montage.png").convert("RGBA")
out = Image.open(sys.argv[1]).convert("RGBA")
assert src.size == out.size, (src.size, out.size)
total = n = 0
for (r, g, b, a), (r2, g2, b2, a2) in zip(src.getdata(), out.getdata()):
    if a >= 128:
        n += 1
        total += (r - r2) ** 2 + (g - g2) ** 2 + (b - b2) ** 2
print(total / n / 3)
)";

double mean_squared_error(const temp_dir& dir, const std::string& sheet) {
  const run_result r = run_program(python, {"-c", error_script, sheet}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  return std::stod(r.out);
}

std::vector<std::string> frame_names(int count) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) names.push_back((k < 10 ? "frame_0" : "frame_") + std::to_string(k) + ".png");
  return names;
}

TEST(ColourQuality, QuantizedErrorWithinATenthOfPngquantsAndTheSameBytesTwice) {
  require_tool(pngquant);
  struct quality_case {
    const char* ground;
    int colors;
  };
  const quality_case cases[] = {{"transparent", 256}, {"opaque", 256}, {"transparent", 64}, {"opaque", 32}};
  for (const quality_case& c : cases) {
    SCOPED_TRACE(std::string(c.ground) + ", " + std::to_string(c.colors) + " colours");
    temp_dir dir;
    const int count = 12;
    const run_result drawn = run_program(python, {"-c", draw_script, std::to_string(count), c.ground}, dir.path());
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    // The yardstick: pngquant on the same frames side by side, one palette
    // for all, without dithering as brinzel's default.
    const run_result quant = run_program(pngquant, {"--nofs", "--speed", "4", "--output", "yardstick.png",
                                                    std::to_string(c.colors), "montage.png"},
                                         dir.path());
    ASSERT_EQ(quant.status, 0) << quant.err;
    std::vector<std::string> args = {"-colors" + std::to_string(c.colors), "-f"};
    for (const std::string& name : frame_names(count)) args.push_back(name);
    args.insert(args.end(), {"--", "sheet.png"});
    const run_result r = run_program(test::brinzel_bin(), args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" (quantized)"), std::string::npos) << r.out;
    const double ours = mean_squared_error(dir, "sheet.png");
    const double theirs = mean_squared_error(dir, "yardstick.png");
    std::cout << "[ quality  ] " << c.ground << ", " << c.colors << " colours: brinzel MSE " << ours
              << ", pngquant " << theirs << "\n";
    EXPECT_LE(ours, 1.1 * theirs);
    // Two runs, the same bytes.
    const std::vector<std::uint8_t> first = test::read_file(dir.file("sheet.png"));
    args[args.size() - 1] = "again.png";
    ASSERT_EQ(run_program(test::brinzel_bin(), args, dir.path()).status, 0);
    EXPECT_EQ(test::read_file(dir.file("again.png")), first);
  }
}

// A TIM sheet in colour mode, decoded here from its bytes: every opaque
// pixel's 15-bit colour is its source's channels cut to five bits and is
// never 0x0000 (opaque black is written 0x8000); every transparent pixel's
// is 0x0000.
const char* tim_check_script = R"(import sys, struct
from PIL import Image
d = open("sheet.tim", "rb").read()
assert struct.unpack_from("<II", d, 0) == (0x10, 9)
clut = struct.unpack_from("<256H", d, 20)
w_units, h = struct.unpack_from("<HH", d, 540)
pix = d[544:]
src = Image.open("montage.png").convert("RGBA")
W = src.size[0]
for y in range(h):
    for x in range(W):
        r, g, b, a = src.getpixel((x, y))
        v = clut[pix[y * w_units * 2 + x]]
        if a < 128:
            if v != 0:
                print("transparent pixel", x, y, "is", hex(v)); sys.exit()
            continue
        want = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10
        if v == 0 or (v & 0x7FFF) != want:
            print("pixel", x, y, (r, g, b), "is", hex(v), "not", hex(want)); sys.exit()
print("ok")
)";

TEST(ColourQuality, TimSheetInFifteenBitsDecodedIndependently) {
  temp_dir dir;
  // Few colours: black and near-black among them, so that 0x8000 and
  // colours equal in 15 bits occur.
  const char* draw = R"(from PIL import Image
frames = []
cols = [(0, 0, 0, 255), (3, 5, 7, 255), (8, 8, 8, 255), (250, 20, 20, 255), (251, 22, 23, 255), (0, 0, 0, 0), (20, 200, 90, 100), (40, 60, 220, 255)]
for k in range(2):
    im = Image.new("RGBA", (9, 7))
    for y in range(7):
        for x in range(9):
            im.putpixel((x, y), cols[(x + y * 3 + k) % len(cols)])
    im.save("t%d.png" % k)
    frames.append(im)
m = Image.new("RGBA", (18, 7))
for k, im in enumerate(frames):
    m.paste(im, (9 * k, 0))
m.save("montage.png")
)";
  ASSERT_EQ(run_program(python, {"-c", draw}, dir.path()).status, 0);
  const run_result r = run_program(test::brinzel_bin(), {"-f", "t0.png", "t1.png", "--", "sheet.tim"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  // Entry 0, black, (8, 8, 8), two reds that are one in 15 bits, blue: 5
  // entries; (3, 5, 7) is black in 15 bits, the green of alpha 100 is
  // transparent.
  EXPECT_NE(r.out.find("\n  - Palette: 5 colours, exact"), std::string::npos) << r.out;
  const run_result check = run_program(python, {"-c", tim_check_script}, dir.path());
  EXPECT_EQ(check.out, "ok\n") << check.err;
}

// A quantized TIM sheet: the palette is made in 15 bits, so no two entries
// the pixels use are one colour on the console, and no opaque pixel is
// written 0x0000.
TEST(ColourQuality, QuantizedTimSheetKeepsItsEntriesApartInFifteenBits) {
  temp_dir dir;
  ASSERT_EQ(run_program(python, {"-c", draw_script, "4", "transparent"}, dir.path()).status, 0);
  const run_result r = run_program(
      test::brinzel_bin(), {"-f", "frame_00.png", "frame_01.png", "frame_02.png", "frame_03.png", "--", "sheet.tim"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" (quantized)"), std::string::npos) << r.out;
  const char* check = R"(import struct
from PIL import Image
d = open("sheet.tim", "rb").read()
clut = struct.unpack_from("<256H", d, 20)
w_units, h = struct.unpack_from("<HH", d, 540)
pix = d[544:]
src = Image.open("montage.png").convert("RGBA")
used = set()
for y in range(h):
    for x in range(src.size[0]):
        e = pix[y * w_units * 2 + x]
        a = src.getpixel((x, y))[3]
        if a >= 128:
            if clut[e] == 0:
                print("opaque pixel", x, y, "written 0x0000"); raise SystemExit
            used.add(e)
        elif clut[e] != 0:
            print("transparent pixel", x, y, "is", hex(clut[e])); raise SystemExit
values = [clut[e] & 0x7FFF for e in used]
print("ok" if len(values) == len(set(values)) else "two entries are one colour in 15 bits")
)";
  const run_result checked = run_program(python, {"-c", check}, dir.path());
  EXPECT_EQ(checked.out, "ok\n") << checked.err;
}

}  // namespace
}  // namespace brinzel
