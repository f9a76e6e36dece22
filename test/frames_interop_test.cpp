// PNG and RLE BMP frames written by independent tools, through the real
// program: the sheet made from each frame holds the palette indices and the
// colour table that Pillow decodes from the frame.
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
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
const std::string pnmtopng = "/usr/bin/pnmtopng";
const std::string ppmtopgm = "/usr/bin/ppmtopgm";
const std::string python = test::system_python;

// What Pillow makes of a file: its mode, its palette (P images: the
// entries it holds) and, per pixel, the index (P images) and the colour.
struct pillow_view {
  std::string mode;
  std::uint32_t width = 0, height = 0;
  std::vector<int> palette;  // r, g, b per entry
  std::vector<int> indices;
  std::vector<int> colours;  // r, g, b per pixel
};

const char* pillow_script = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
print(im.mode, im.size[0], im.size[1])
pal = im.getpalette() if im.mode == "P" else []
print(len(pal), *pal)
idx = list(im.getdata()) if im.mode == "P" else []
print(len(idx), *idx)
rgb = [v for p in im.convert("RGB").getdata() for v in p]
print(len(rgb), *rgb)
)";

std::vector<int> read_list(std::istream& in) {
  std::size_t count = 0;
  in >> count;
  std::vector<int> values(count);
  for (int& v : values) in >> v;
  return values;
}

pillow_view decode_with_pillow(const temp_dir& dir, const std::string& name) {
  test::write_text(dir.file("view.py"), pillow_script);
  const run_result r = run_program(require_tool(python), {dir.file("view.py"), name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  pillow_view v;
  std::istringstream in(r.out);
  in >> v.mode >> v.width >> v.height;
  v.palette = read_list(in);
  v.indices = read_list(in);
  v.colours = read_list(in);
  return v;
}

// The sheet brinzel makes of one frame, as read back; null after a failure.
bitmap_ptr sheet_of(const temp_dir& dir, const std::string& name) {
  const std::string sheet_name = "sheet_of_" + name + ".bmp";  // a new file each time
  const run_result r = run_program(test::brinzel_bin(), {"-f", name, "--", sheet_name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  std::FILE* stream = std::fopen(dir.file(sheet_name).c_str(), "rb");
  if (stream == nullptr) return nullptr;
  test::capture quiet;
  bitmap_ptr sheet = read_bitmap_file(stream).image;
  std::fclose(stream);
  return sheet;
}

// Per pixel r, g, b, rows from the top.
std::vector<int> colours_of(const bitmap& sheet) {
  std::vector<int> colours;
  for (std::uint32_t y = 0; y < sheet.height; ++y)
    for (std::uint32_t x = 0; x < sheet.width; ++x) {
      const color_entry& c = sheet.colors.entries[sheet.rows[y][x]];
      colours.insert(colours.end(), {c.red, c.green, c.blue});
    }
  return colours;
}

// ImageMagick's colours of a file, from its PPM output.
std::vector<int> decode_with_magick(const temp_dir& dir, const std::string& name) {
  const run_result r = run_program(require_tool(magick), {name, "-depth", "8", "ppm:-"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  in.get();
  std::vector<int> colours;
  for (char c; in.get(c);) colours.push_back(static_cast<unsigned char>(c));
  EXPECT_EQ(colours.size(), static_cast<std::size_t>(width) * height * 3);
  return colours;
}

// Runs brinzel on one frame and compares the sheet with Pillow's view of
// the frame: the same size, per pixel the same colour, and for a palette
// frame the same indices and the same table (Pillow's entries, then zeros).
void expect_sheet_as_pillow_decodes(const temp_dir& dir, const std::string& name) {
  SCOPED_TRACE(name);
  const pillow_view truth = decode_with_pillow(dir, name);
  const bitmap_ptr sheet = sheet_of(dir, name);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->width, truth.width);
  ASSERT_EQ(sheet->height, truth.height);
  std::vector<int> indices;
  for (std::uint32_t y = 0; y < sheet->height; ++y)
    for (std::uint32_t x = 0; x < sheet->width; ++x) indices.push_back(sheet->rows[y][x]);
  EXPECT_EQ(colours_of(*sheet), truth.colours);
  if (truth.mode == "P") {
    EXPECT_EQ(indices, truth.indices);
    const std::uint32_t n = color_count(sheet->bit_count);
    ASSERT_LE(truth.palette.size(), 3u * n);
    for (std::uint32_t i = 0; i < n; ++i) {
      const color_entry& c = sheet->colors.entries[i];
      const std::vector<int> ours = {c.red, c.green, c.blue};
      std::vector<int> theirs = {0, 0, 0};
      if (3 * i < truth.palette.size())
        theirs = {truth.palette[3 * i], truth.palette[3 * i + 1], truth.palette[3 * i + 2]};
      EXPECT_EQ(ours, theirs) << "entry " << i;
    }
  }
}

// A 23 x 9 picture in `colours` colours (a ramp of hues), as a PPM.
std::string ppm_picture(int colours) {
  std::string text = "P6\n23 9\n255\n";
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 23; ++x) {
      const int k = (x * 5 + y * 3 + x * y) % colours;
      text += static_cast<char>(k * 255 / colours);
      text += static_cast<char>(255 - k * 97 % 256);
      text += static_cast<char>(k * 31 % 256);
    }
  return text;
}

TEST(FramesInterop, PngFramesOfOtherToolsMakeTheSheetPillowDecodes) {
  temp_dir dir;
  test::write_text(dir.file("few.ppm"), ppm_picture(12));
  test::write_text(dir.file("many.ppm"), ppm_picture(150));
  // Pillow: P images at each bit depth (its PNG writer picks the depth from
  // the palette's size), short palettes, tRNS, and L images.
  const std::string pillow_maker = R"(import sys
from PIL import Image
src = Image.open(sys.argv[1]).convert("RGB")
colours = int(sys.argv[2])
im = src.quantize(colors=colours, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
pal = im.getpalette()[:3 * colours]
im.putpalette(pal)
kw = {"bits": int(sys.argv[4])} if sys.argv[4] != "0" else {}
if sys.argv[5] == "trns":
    kw["transparency"] = bytes([0, 128] + [255] * (colours - 2))
if sys.argv[5] == "grey":
    im = src.convert("L")
im.save(sys.argv[3], **kw)
)";
  test::write_text(dir.file("make.py"), pillow_maker);
  struct maker {
    std::string name;
    std::string tool;
    std::vector<std::string> args;
  };
  const std::vector<maker> makers = {
      {"pillow_p1.png", python, {"make.py", "few.ppm", "2", "pillow_p1.png", "1", "-"}},
      {"pillow_p2.png", python, {"make.py", "few.ppm", "3", "pillow_p2.png", "2", "-"}},
      {"pillow_p4.png", python, {"make.py", "few.ppm", "12", "pillow_p4.png", "4", "-"}},
      {"pillow_p4_trns.png", python, {"make.py", "few.ppm", "9", "pillow_p4_trns.png", "4", "trns"}},
      {"pillow_p8.png", python, {"make.py", "many.ppm", "150", "pillow_p8.png", "0", "-"}},
      {"pillow_p8_short_trns.png", python, {"make.py", "many.ppm", "40", "pillow_p8_short_trns.png", "8", "trns"}},
      {"pillow_l.png", python, {"make.py", "many.ppm", "2", "pillow_l.png", "0", "grey"}},
      {"magick_png8.png", magick, {"many.ppm", "PNG8:magick_png8.png"}},
      {"magick_depth4.png", magick, {"few.ppm", "-type", "Palette", "-define", "png:bit-depth=4", "magick_depth4.png"}},
      {"magick_interlaced.png", magick, {"many.ppm", "-interlace", "PNG", "PNG8:magick_interlaced.png"}},
      {"magick_interlaced4.png", magick, {"few.ppm", "-interlace", "PNG", "-type", "Palette", "-define", "png:bit-depth=4", "magick_interlaced4.png"}},
      {"magick_grey4.png", magick, {"few.ppm", "-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0", "magick_grey4.png"}},
  };
  for (const maker& m : makers) {
    SCOPED_TRACE(m.name);
    const run_result made = run_program(require_tool(m.tool), m.args, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    expect_sheet_as_pillow_decodes(dir, m.name);
  }
  // netpbm: pnmtopng writes a palette PNG from a picture of few colours.
  const run_result png = run_program(require_tool(pnmtopng), {"few.ppm"}, dir.path());
  ASSERT_EQ(png.status, 0) << png.err;
  ASSERT_EQ(png.out.substr(1, 3), "PNG");
  ASSERT_EQ(png.out[25], 3) << "pnmtopng wrote no palette image";  // IHDR colour type
  test::write_text(dir.file("netpbm.png"), png.out);
  expect_sheet_as_pillow_decodes(dir, "netpbm.png");
  const run_result grey = run_program(require_tool(ppmtopgm), {"many.ppm"}, dir.path());
  ASSERT_EQ(grey.status, 0);
  const run_result grey_png = run_program(require_tool(pnmtopng), {}, dir.path(), grey.out);
  test::write_text(dir.file("netpbm_grey.png"), grey_png.out);
  expect_sheet_as_pillow_decodes(dir, "netpbm_grey.png");
}

TEST(FramesInterop, RleFramesMakeTheSheetPillowDecodes) {
  temp_dir dir;
  test::write_text(dir.file("few.ppm"), ppm_picture(5));
  test::write_text(dir.file("many.ppm"), ppm_picture(150));
  // ImageMagick writes RLE8 (also for pictures of few colours); its last
  // run in a row often passes the row's end.
  for (const char* source : {"few.ppm", "many.ppm"}) {
    const std::string name = std::string("magick_rle_") + source + ".bmp";
    const run_result made = run_program(require_tool(magick),
                                        {source, "-type", "Palette", "-compress", "RLE", "BMP3:" + name},
                                        dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const auto file = test::read_file(dir.file(name));
    ASSERT_EQ(test::get_u32(file, 30), 1u) << "not RLE8";
    expect_sheet_as_pillow_decodes(dir, name);
  }
  // Hand-built streams, 7 x 4, with runs past the row's end, absolute runs
  // with their padding, end of line and end of bitmap. Pillow 9.4
  // reads four bytes for a delta and drops the last pixel of an odd RLE4
  // absolute run, so those go to ImageMagick below.
  using stream = std::pair<std::uint16_t, std::vector<std::uint8_t>>;
  // Pillow wants every pixel of the picture from the stream, so these
  // streams end with a full top row.
  const std::vector<stream> for_pillow = {
      {8, {3, 1, 5, 2, 0, 0, 0, 4, 9, 8, 7, 6, 0, 0, 0, 3, 1, 2, 3, 0, 0, 0, 9, 5, 0, 1}},
      {8, {0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 200, 9, 0, 0, 7, 3, 0, 0, 7, 4, 0, 1}},
      {4, {4, 0x12, 0, 0, 0, 6, 0x34, 0x56, 0x78, 0, 0, 0, 9, 0xEF, 0, 0, 7, 0x11, 0, 1}},
      {4, {7, 0xAB, 0, 0, 0, 4, 0x12, 0x34, 0, 0, 1, 0xC0, 0, 0, 7, 0x55, 0, 1}},
  };
  for (std::size_t k = 0; k < for_pillow.size(); ++k) {
    const std::string name = "hand_rle" + std::to_string(k) + ".bmp";
    test::write_file(dir.file(name), test::rle_bmp(for_pillow[k].first, 7, 4, for_pillow[k].second));
    expect_sheet_as_pillow_decodes(dir, name);
  }
  // Deltas and odd RLE4 absolute runs, against ImageMagick (which wants a
  // few bytes after the end-of-bitmap code, and continues a run that passes
  // the row's end on the next row, so no run here does).
  const std::vector<stream> for_magick = {
      {8, {3, 1, 4, 2, 0, 0, 0, 4, 9, 8, 7, 6, 0, 2, 1, 1, 2, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}},
      {8, {0, 2, 3, 2, 4, 200, 0, 1}},
      {4, {4, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 1, 1, 1, 0xEF, 0, 1}},
      {4, {0, 3, 0xAB, 0xC0, 0, 2, 2, 2, 1, 0x50, 0, 1}},
  };
  for (std::size_t k = 0; k < for_magick.size(); ++k) {
    const std::string name = "hand_rle_delta" + std::to_string(k) + ".bmp";
    std::vector<std::uint8_t> data = for_magick[k].second;
    data.insert(data.end(), 8, 0);
    test::write_file(dir.file(name), test::rle_bmp(for_magick[k].first, 7, 4, data));
    SCOPED_TRACE(name);
    const bitmap_ptr sheet = sheet_of(dir, name);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(colours_of(*sheet), decode_with_magick(dir, name));
  }
}

// PNG and BMP frames in one run: the tables must agree as for BMP frames.
TEST(FramesInterop, PngAndBmpFramesMixInOneSheet) {
  temp_dir dir;
  test::png_picture p;
  p.width = 3;
  p.height = 2;
  p.bit_depth = 4;
  p.pixels = {1, 2, 3, 4, 5, 6};
  const bitmap_ptr bmp = test::make_bitmap(4, {"654", "321"});
  p.palette = test::palette_of(*bmp);
  for (auto& c : p.palette) c.reserved = 0;
  const bitmap_ptr same = test::make_bitmap(4, {"654", "321"}, p.palette);
  test::write_file(dir.file("a.png"), test::encode_png(p));
  test::write_file(dir.file("b.bmp"), test::encode_bmp(*same));
  const run_result r = run_program(test::brinzel_bin(), {"-r2", "-f", "a.png", "b.bmp", "--", "s.bmp"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "\n  - Reading a.png\n  - Reading b.bmp"
                   "\no Assembling final BMP\n  - Reading a.png...\n    * Concatenating"
                   "\n  - Reading b.bmp...\n    * Concatenating\no Writing BMP file: s.bmp");
  const bitmap_ptr expected = test::make_bitmap(4, {"123654", "456321"}, p.palette);
  EXPECT_EQ(test::read_file(dir.file("s.bmp")), test::encode_bmp(*expected));
}

// Frames as users keep them: long names, in another folder, as a sequence of
// PNG files; the sheet goes to a folder of its own.
TEST(FramesEndToEnd, LongNamesAndFoldersAsTyped) {
  temp_dir dir;
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("art/hero frames")));
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("work")));
  ASSERT_TRUE(std::filesystem::create_directories(dir.file("sheets")));
  test::png_picture p;
  p.width = 2;
  p.height = 1;
  p.bit_depth = 2;
  p.palette = test::numbered_palette(4);
  for (int k = 1; k <= 3; ++k) {
    p.pixels = {static_cast<std::uint8_t>(k), 0};
    char name[64];
    std::snprintf(name, sizeof name, "art/hero frames/hero_run_%04d.png", k);
    test::write_file(dir.file(name), test::encode_png(p));
  }
  const run_result r = run_program(
      test::brinzel_bin(), {"-f", "../art/hero frames/hero_run_0001.png+", "--", "../sheets/hero_run_sheet.bmp"},
      dir.file("work"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "\n-I- File ../art/hero frames/hero_run_0004.png not found\n-I- Halting sequential input"
            "\n  - Reading ../art/hero frames/hero_run_0001.png"
            "\n  - Reading ../art/hero frames/hero_run_0002.png"
            "\n  - Reading ../art/hero frames/hero_run_0003.png"
            "\no Assembling final BMP"
            "\n  - Reading ../art/hero frames/hero_run_0001.png...\n    * Concatenating"
            "\n  - Reading ../art/hero frames/hero_run_0002.png...\n    * Concatenating"
            "\n  - Reading ../art/hero frames/hero_run_0003.png...\n    * Concatenating"
            "\no Writing BMP file: ../sheets/hero_run_sheet.bmp");
  std::vector<color_entry> palette = test::numbered_palette(4);
  const bitmap_ptr expected = test::make_bitmap(4, {"102030"}, palette);
  std::vector<std::uint8_t> want = test::encode_bmp(*expected);
  for (std::size_t i = 0; i < 4; ++i) want[57 + 4 * i] = 0;  // PNG tables have no reserved byte
  EXPECT_EQ(test::read_file(dir.file("sheets/hero_run_sheet.bmp")), want);
}

TEST(FramesEndToEnd, TruecolourPngMakesTheToolsOwnPalette) {
  temp_dir dir;
  test::write_text(dir.file("few.ppm"), ppm_picture(5));
  const run_result made = run_program(require_tool(magick), {"few.ppm", "PNG24:walk_frame_01.png"}, dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const run_result r =
      run_program(test::brinzel_bin(), {"-f", "walk_frame_01.png", "--", "walk_sheet.bmp"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find("\no Assembling")),
            "\n  - Reading walk_frame_01.png\n  - Palette: 6 colours, exact");
  EXPECT_EQ(decode_with_magick(dir, "walk_sheet.bmp"), decode_with_magick(dir, "walk_frame_01.png"));
}

TEST(FramesEndToEnd, HelpAndVersionEndWithStatusZero) {
  temp_dir dir;
  const run_result help = run_program(test::brinzel_bin(), {"--help"}, dir.path());
  const run_result usage = run_program(test::brinzel_bin(), {"-?"}, dir.path());
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(usage.status, 1);
  EXPECT_EQ(help.out, usage.out);
  const run_result version = run_program(test::brinzel_bin(), {"--version", "-f"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1), std::string("brinzel ") + BRINZEL_VERSION + "\n");
  EXPECT_NE(version.out.find("License GPL-3.0-or-later"), std::string::npos);
  EXPECT_EQ(dir.files(), std::vector<std::string>{});
}

}  // namespace
}  // namespace brinzel
