// PNG sheets decoded by Pillow, ImageMagick and netpbm and checked by
// pngcheck: the same indices and palette as the BMP sheet of the same run.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

using test::encode_bmp;
using test::require_tool;
using test::run_program;

// Pillow's view of both sheets: size, palette and indices must agree.
constexpr const char* same_sheet = R"PY(
import sys
from PIL import Image
bmp, png = Image.open(sys.argv[1]), Image.open(sys.argv[2])
assert png.format == "PNG" and png.mode == "P", (png.format, png.mode)
assert png.size == bmp.size, (png.size, bmp.size)
assert list(png.getdata()) == list(bmp.getdata()), "indices differ"
entries = int(sys.argv[3])
assert png.getpalette()[:3 * entries] == bmp.getpalette()[:3 * entries], "palettes differ"
assert "transparency" not in png.info
open("expected.rgb", "wb").write(bmp.convert("RGB").tobytes())
print("same")
)PY";

TEST(PngInterop, DecodersSeeTheBmpSheet) {
  const std::string python = require_tool(test::system_python);
  const std::string convert = require_tool("/usr/bin/convert");
  const std::string pngtopnm = require_tool("/usr/bin/pngtopnm");
  const std::string bmptopnm = require_tool("/usr/bin/bmptopnm");
  const std::string pngcheck = require_tool("/usr/bin/pngcheck");
  for (const std::uint16_t bits : {8, 4}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit");
    test::temp_dir dir;
    const std::uint32_t entries = color_count(bits);
    // Odd widths: a 4-bit row ends in half a byte.
    const auto index = [entries](std::uint32_t x, std::uint32_t y) { return (x * 5 + y * 3) % entries; };
    test::write_file(dir.file("a.bmp"), encode_bmp(*test::make_bitmap_by(bits, 7, 5, index)));
    test::write_file(dir.file("b.bmp"), encode_bmp(*test::make_bitmap_by(bits, 6, 9, index)));
    for (const char* out : {"s.bmp", "s.png"})
      ASSERT_EQ(run_program(test::brinzel_bin(), {"-f", "a.bmp", "b.bmp", "--", out}, dir.path()).status, 0);
    test::write_text(dir.file("same.py"), same_sheet);

    const test::run_result pillow =
        run_program(python, {"same.py", "s.bmp", "s.png", std::to_string(entries)}, dir.path());
    EXPECT_EQ(pillow.out, "same\n") << pillow.err;
    // ImageMagick's colours of the PNG are Pillow's colours of the BMP.
    const test::run_result magick = run_program(convert, {"s.png", "-depth", "8", "rgb:-"}, dir.path());
    EXPECT_EQ(magick.status, 0) << magick.err;
    EXPECT_EQ(magick.out.size(), 13u * 9u * 3u);
    EXPECT_EQ(magick.out, test::read_text(dir.file("expected.rgb")));
    const test::run_result netpbm_png = run_program(pngtopnm, {"s.png"}, dir.path());
    const test::run_result netpbm_bmp = run_program(bmptopnm, {"s.bmp"}, dir.path());
    EXPECT_EQ(netpbm_png.status, 0) << netpbm_png.err;
    EXPECT_EQ(netpbm_png.out, netpbm_bmp.out);
    const test::run_result checked = run_program(pngcheck, {"-v", "s.png"}, dir.path());
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("No errors detected"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find(": " + std::to_string(entries) + " palette entries"), std::string::npos)
        << checked.out;
    EXPECT_EQ(checked.out.find("tRNS"), std::string::npos) << checked.out;
  }
}

}  // namespace
}  // namespace brinzel
