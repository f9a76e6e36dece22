// Colour mode end to end: frames without a colour table (and palette
// frames with -pm) go in, one palette image comes out, and independent
// decoders (Pillow, ImageMagick) agree that every opaque pixel kept its
// exact colour and every transparent one is entry 0.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/bmp.h"
#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_program;
using test::run_result;
using test::temp_dir;

const std::string magick = "/usr/bin/convert";
const std::string python = test::system_python;

// Draws frame_0 and frame_1 (24 x 16, the same size) in `kind`; Pillow
// writes the PNGs, ImageMagick the BMPs. The pictures: a shaded disc on a
// transparent or black ground, an edge of partial alpha, a bar of the
// frame's own colour.
const char* draw_script = R"(import sys, subprocess
from PIL import Image
kind = sys.argv[1]
for k in range(2):
    im = Image.new("RGBA", (24, 16), (0, 0, 0, 0))
    for y in range(16):
        for x in range(24):
            d = (x - 11 - k) ** 2 + (y - 8) ** 2
            if d < 36:
                im.putpixel((x, y), (200 - d * 3, 40 + k * 60, 30 + d * 2, 255))
            elif d < 49:
                im.putpixel((x, y), (250, 250, 0, 90 + (x % 3) * 60))
    for x in range(3, 9):
        im.putpixel((x, 14), (10 + k, 120, 240, 255))
    name = "frame_%d" % k
    if kind == "rgba":
        im.save(name + ".png")
    elif kind == "rgb":
        im.convert("RGB").save(name + ".png")
    elif kind == "grey_alpha":
        im.convert("LA").save(name + ".png")
    elif kind == "rgba16":
        im.save("tmp.png")
        subprocess.run(["/usr/bin/convert", "tmp.png", "-depth", "16", "PNG64:" + name + ".png"], check=True)
    elif kind == "bmp24":
        im.convert("RGB").save("tmp.png")
        subprocess.run(["/usr/bin/convert", "tmp.png", "-type", "TrueColor", "BMP3:" + name + ".bmp"], check=True)
    elif kind == "bmp32":
        im.save("tmp.png")
        subprocess.run(["/usr/bin/convert", "tmp.png", "-type", "TrueColorAlpha", "BMP:" + name + ".bmp"], check=True)
    elif kind == "palette":
        # Two palette frames whose tables differ: frame 1's colours sit at
        # other indices and add some; entry 0 is each one's background.
        p = im.convert("RGB").quantize(colors=40 + k * 10, dither=Image.Dither.NONE)
        pal = p.getpalette()[:3 * (40 + k * 10)]
        if k == 1:
            pal = pal[3:] + pal[:3]
            p = p.point(lambda v: (v - 1) % (50))
        p.putpalette(pal)
        p.save(name + ".png")
)";

// Checks the sheet against the frames, with Pillow decoding both (and
// ImageMagick the sheet too): frame k at x = 24 k. Prints "ok", or the first
// difference.
const char* check_script = R"(import sys, subprocess
from PIL import Image
sheet_name, kind, frames, keep_first = sys.argv[1], sys.argv[2], sys.argv[3:5], sys.argv[5] == "1"
sheet = Image.open(sheet_name)
assert sheet.mode == "P", sheet.mode
pal = sheet.getpalette()
idx = sheet.load()
# ImageMagick's decoding of the same sheet, as RGB.
out = subprocess.run(["/usr/bin/convert", sheet_name, "-alpha", "off", "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
w = sheet.size[0]
first_used = set()
for k, name in enumerate(frames):
    fr = Image.open(name)
    source = fr.convert("RGBA").load() if fr.mode != "P" else None
    if fr.mode == "P":
        fpal = fr.getpalette()
        findex = fr.load()
    for y in range(fr.size[1]):
        for x in range(fr.size[0]):
            i = idx[24 * k + x, y]
            if source is not None:
                r, g, b, a = source[x, y]
                transparent = a < 128
            else:
                e = findex[x, y]
                r, g, b = fpal[3 * e: 3 * e + 3]
                transparent = e == 0
                if k == 0 and not transparent:
                    first_used.add(e)
                    if keep_first and i != e:
                        print("frame 0 entry", e, "went to", i); sys.exit()
            if transparent:
                if i != 0:
                    print(name, x, y, "transparent but entry", i); sys.exit()
                continue
            got = tuple(pal[3 * i: 3 * i + 3])
            seen = tuple(out[3 * ((y * w) + 24 * k + x): 3 * ((y * w) + 24 * k + x) + 3])
            if i == 0 or got != (r, g, b) or seen != (r, g, b):
                print(name, x, y, "is", (r, g, b), "sheet entry", i, got, "ImageMagick", seen); sys.exit()
print("ok")
)";

TEST(ColourInterop, ExactColoursAndTransparencyAgainstPillowAndImageMagick) {
  require_tool(magick);
  struct exact_case {
    const char* kind;
    const char* ext;
    std::vector<std::string> options;
    const char* sheet;
  };
  const exact_case cases[] = {
      {"rgba", ".png", {}, "sheet.png"},
      {"rgba", ".png", {}, "sheet.bmp"},
      {"rgb", ".png", {}, "sheet.png"},
      {"grey_alpha", ".png", {}, "sheet.bmp"},
      {"rgba16", ".png", {}, "sheet.png"},
      {"bmp24", ".bmp", {}, "sheet.bmp"},
      {"bmp32", ".bmp", {}, "sheet.png"},
      {"palette", ".png", {"-pm"}, "sheet.bmp"},
      {"palette", ".png", {"-pm"}, "sheet.png"},
  };
  for (const exact_case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " into " + c.sheet);
    temp_dir dir;
    const run_result drawn = run_program(python, {"-c", draw_script, c.kind}, dir.path());
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    const std::string f0 = std::string("frame_0") + c.ext, f1 = std::string("frame_1") + c.ext;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-m", "-f", f0, f1, "--", c.sheet});
    const run_result r = run_program(test::brinzel_bin(), args, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" colours, exact"), std::string::npos) << r.out;
    EXPECT_NE(test::read_text(dir.file(std::string(c.sheet).substr(0, 5) + ".json"))
                  .find("\"palette\": {\n      \"source\": \"exact\",\n      \"colors\": "),
              std::string::npos);
    const run_result check = run_program(
        python, {"-c", check_script, c.sheet, c.kind, f0, f1, c.options.empty() ? "0" : "1"}, dir.path());
    EXPECT_EQ(check.out, "ok\n") << check.err;
  }
}

// -pal: every frame takes the file's colours, entry 0 the transparent one;
// a broken file ends the run before anything is written, naming it and
// its line; a file with more colours than a 4-bit sheet holds too.
TEST(ColourInterop, PaletteFileMapsEveryFrameAndABrokenOneWritesNothing) {
  temp_dir dir;
  test::png_picture p;
  p.width = 4;
  p.height = 1;
  p.color_type = 6;
  p.raw = {250, 10, 10, 255, 0, 0, 0, 0, 20, 20, 200, 255, 0, 0, 0, 255};
  test::write_file(dir.file("f.png"), test::encode_png(p));
  test::write_text(dir.file("good.hex"), "000000\nff0000\n0000ff\n101010\n");
  test::write_text(dir.file("bad.hex"), "000000\nff00zz\n");
  std::string seventeen;
  for (int k = 0; k < 17; ++k) seventeen += "10101" + std::to_string(k % 10) + "\n";
  test::write_text(dir.file("seventeen.hex"), seventeen);

  run_result r = run_program(test::brinzel_bin(), {"-pal", "good.hex", "-f", "f.png", "--", "s.bmp"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find("\no Assembling")),
            "\n  - Reading f.png\n  - Palette: 4 colours from palette file good.hex");
  test::temp_stream stream(test::read_file(dir.file("s.bmp")));
  const bitmap_ptr sheet = read_bitmap_file(stream.get()).image;
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(std::vector<int>(sheet->rows[0], sheet->rows[0] + 4), (std::vector<int>{1, 0, 2, 3}));
  // The C header records the palette as the JSON table does.
  ASSERT_EQ(run_program(test::brinzel_bin(), {"-mc", "-pal", "good.hex", "-f", "f.png", "--", "h.bmp"}, dir.path())
                .status,
            0);
  const run_result shown = test::run_c99_program(dir, R"C(#include <stdio.h>
#include "h.h"
int main(void) {
  printf("%lu %s", (unsigned long)H_PALETTE_COLORS, H_PALETTE_SOURCE);
  return 0;
}
)C");
  EXPECT_EQ(shown.out, "4 file") << shown.err;

  struct broken {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<broken> cases = {
      {{"-pal", "bad.hex"}, "\n-E- Palette file bad.hex, line 2: a colour is six hex digits RRGGBB"},
      {{"-pal", "none.gpl"}, "\n-E- Palette file none.gpl cannot be read"},
      {{"-bpp4", "-pal", "seventeen.hex"}, "\n-E- Palette file seventeen.hex has 17 colours; a 4-bit sheet holds 16"},
  };
  for (const broken& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-f", "f.png", "--", "t.bmp"});
    r = run_program(test::brinzel_bin(), args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.message);
    EXPECT_FALSE(test::file_exists(dir.file("t.bmp")));
  }
}

// Outside colour mode, the one entry a palette PNG's tRNS makes fully
// transparent is the background of -tc when neither -crb nor -crX,Y names
// one; with two transparent entries, or none, it stays entry 0.
TEST(ColourInterop, TheFirstFramesOneTransparentEntryIsTheDefaultBackground) {
  struct background_case {
    const char* name;
    std::vector<std::uint8_t> alpha;
    std::vector<int> pixels;  // after -tc -t10
  };
  // Entries: 0 black, 1 white, 2 magenta, 3 near magenta, 4 near black.
  const std::vector<background_case> cases = {
      {"entry 2 transparent", {255, 255, 0}, {2, 1, 2, 0, 4}},
      {"entries 0 and 2 transparent", {0, 255, 0}, {2, 1, 3, 0, 0}},
      {"no tRNS", {}, {2, 1, 3, 0, 0}},
  };
  for (const background_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    test::png_picture p;
    p.width = 5;
    p.height = 1;
    p.color_type = 3;
    p.pixels = {2, 1, 3, 0, 4};
    p.palette = {{0, 0, 0, 0}, {255, 255, 255, 0}, {255, 0, 255, 0}, {250, 3, 250, 0}, {4, 4, 4, 0}};
    p.alpha = c.alpha;
    test::write_file(dir.file("f.png"), test::encode_png(p));
    const run_result r = run_program(test::brinzel_bin(), {"-tc", "-t10", "-f", "f.png", "--", "s.bmp"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("Palette"), std::string::npos) << "not colour mode";
    test::temp_stream stream(test::read_file(dir.file("s.bmp")));
    const bitmap_ptr sheet = read_bitmap_file(stream.get()).image;
    ASSERT_NE(sheet, nullptr);
    std::vector<int> pixels(sheet->rows[0], sheet->rows[0] + sheet->width);
    EXPECT_EQ(pixels, c.pixels);
  }
}

}  // namespace
}  // namespace brinzel
