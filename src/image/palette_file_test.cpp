/*
 * Runs each palette format through read_palette_file from a real file in a temporary directory,
 * both well-formed and broken. Each case is checked for its flattened colours when read, or its
 * exact status message when refused, and the reader must print nothing itself. A second test
 * limits allocations to those a bare colour-table read needs. It then shows that a BMP palette
 * whose header states huge dimensions still reads.
 */
#include "image/palette_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "image/bmp.h"

#include "support.h"

namespace brinzel {
namespace {

using bytes = std::vector<std::uint8_t>;

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// Keeps four ints per entry, reserved included, so a reserved byte that is not cleared shows as a
// mismatch.
std::vector<int> flat(const std::vector<color_entry>& colors) {
  std::vector<int> out;
  for (const color_entry& c : colors) out.insert(out.end(), {c.red, c.green, c.blue, c.reserved});
  return out;
}

// The colours of `palette` as a palette file gives them: reserved bytes 0.
std::vector<int> without_reserved(std::vector<color_entry> palette) {
  for (color_entry& c : palette) c.reserved = 0;
  return flat(palette);
}

// Entry i is (i, 255 - i, i * 3 cut to a byte). The counted form appends the count big-endian (300
// gives 0x01 0x2C) and a transparent index of 0xFFFF.
bytes act_file(std::size_t count, bool with_count) {
  bytes file(768, 0);
  for (std::size_t i = 0; i < 256; ++i) {
    file[3 * i] = static_cast<std::uint8_t>(i);
    file[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
    file[3 * i + 2] = static_cast<std::uint8_t>(i * 3);
  }
  if (with_count) file.insert(file.end(), {static_cast<std::uint8_t>(count >> 8),
                                           static_cast<std::uint8_t>(count), 0xFF, 0xFF});
  return file;
}

std::vector<int> act_colors(std::size_t count) {
  std::vector<int> out;
  for (std::size_t i = 0; i < count; ++i)
    out.insert(out.end(), {static_cast<int>(i), static_cast<int>(255 - i), static_cast<int>(i * 3 % 256), 0});
  return out;
}

std::string many_lines(std::size_t count, const std::string& line) {
  std::string s;
  for (std::size_t i = 0; i < count; ++i) s += line + "\n";
  return s;
}

TEST(PaletteFile, EachFormatGoodAndBroken) {
  test::png_picture png;
  png.width = 2;
  png.height = 1;
  png.color_type = 3;
  png.pixels = {0, 2};
  png.palette = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
  test::png_picture truecolour;
  truecolour.width = 1;
  truecolour.height = 1;
  truecolour.color_type = 2;
  truecolour.pixels = {5};
  const bitmap_ptr bmp4 = test::make_bitmap(4, {"01"}, test::numbered_palette(16));
  bytes bmp_short_table = test::encode_bmp(*bmp4);
  // Offset 46 is the colours-used field. With 5 on a 4-bit file, only the first 5 of 16 entries
  // are expected back.
  test::set_u32(bmp_short_table, 46, 5);  // colours used
  test::bmp_truecolour rgb;
  rgb.width = 1;
  rgb.height = 1;
  rgb.rgba = {1, 2, 3, 255};

  struct palette_case {
    // The extension in the name picks the text format. "counted.ACT" shows that the match ignores
    // case.
    const char* name;  // the file's name, which the messages show
    bytes content;
    std::vector<int> colors;  // when read
    std::string message;      // when refused
  };
  const std::vector<palette_case> cases = {
      {"a.gpl",
       text("GIMP Palette\nName: Test\nColumns: 4\n#\n  0   0   0\tBlack\n255 128 7 Orange\n\n# end\n"),
       {0, 0, 0, 0, 255, 128, 7, 0}, ""},
      {"crlf.gpl", text("GIMP Palette\r\n1 2 3\r\n"), {1, 2, 3, 0}, ""},
      {"no header.gpl", text("Name: Test\n1 2 3\n"), {},
       "\n-E- Palette file no header.gpl, line 1: no \"GIMP Palette\" header"},
      {"short line.gpl", text("GIMP Palette\n1 2 3\n4 5\n"), {},
       "\n-E- Palette file short line.gpl, line 3: a colour needs three numbers from 0 to 255"},
      {"256.gpl", text("GIMP Palette\n1 2 256\n"), {},
       "\n-E- Palette file 256.gpl, line 2: a colour needs three numbers from 0 to 255"},
      {"257.gpl", text("GIMP Palette\n" + many_lines(257, "9 9 9")), {},
       "\n-E- Palette file 257.gpl, line 258: more than 256 colours"},
      {"a.pal", text("JASC-PAL\r\n0100\r\n2\r\n10 20 30\r\n40 50 60\r\n"), {10, 20, 30, 0, 40, 50, 60, 0},
       ""},
      {"no header.pal", text("0100\n1\n1 2 3\n"), {},
       "\n-E- Palette file no header.pal, line 1: no \"JASC-PAL\" header"},
      {"version.pal", text("JASC-PAL\n0200\n1\n1 2 3\n"), {},
       "\n-E- Palette file version.pal, line 2: the version is not 0100"},
      {"count.pal", text("JASC-PAL\n0100\n257\n"), {},
       "\n-E- Palette file count.pal, line 3: the colour count is not a number from 1 to 256"},
      {"ends.pal", text("JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n"), {},
       "\n-E- Palette file ends.pal, line 6: the file ends after 2 of 3 colours"},
      {"bad.pal", text("JASC-PAL\n0100\n1\n1 x 3\n"), {},
       "\n-E- Palette file bad.pal, line 4: a colour needs three numbers from 0 to 255"},
      {"a.hex", text("ff0000\n#00FF80\n\n0a0b0c\n"), {255, 0, 0, 0, 0, 255, 128, 0, 10, 11, 12, 0}, ""},
      {"bad.hex", text("ff0000\n00ffg0\n"), {}, "\n-E- Palette file bad.hex, line 2: a colour is six hex digits RRGGBB"},
      {"short.hex", text("ff000\n"), {}, "\n-E- Palette file short.hex, line 1: a colour is six hex digits RRGGBB"},
      {"257.hex", text(many_lines(257, "123456")), {}, "\n-E- Palette file 257.hex, line 257: more than 256 colours"},
      {"empty.hex", text("\n\n"), {}, "\n-E- Palette file empty.hex: it holds no colours"},
      {"full.act", act_file(256, false), act_colors(256), ""},
      {"counted.ACT", act_file(20, true), act_colors(20), ""},
      {"short.act", bytes(767, 0), {}, "\n-E- Palette file short.act: an .act file is 768 or 772 bytes"},
      {"count.act", act_file(300, true), {}, "\n-E- Palette file count.act: the count of an .act file is above 256"},
      {"table.png", test::encode_png(png), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}, ""},
      {"true.png", test::encode_png(truecolour), {},
       "\n-E- Palette file true.png: a PNG palette file must be a palette image"},
      {"table.bmp", bmp_short_table, without_reserved(test::numbered_palette(5)), ""},
      {"rgb.bmp", test::encode_bmp_truecolour(rgb), {},
       "\n-E- Palette file rgb.bmp: a BMP palette file must be a 4- or 8-bit image"},
      {"colours.txt", text("1 2 3\n"), {},
       "\n-E- Palette file colours.txt is of no known kind (GIMP .gpl, JASC .pal, .act, .hex, palette PNG "
       "or BMP)"},
  };
  test::temp_dir dir;
  for (const palette_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(dir.file(c.name), c.content);
    test::capture out;
    std::vector<color_entry> colors;
    const codec_status status = read_palette_file(dir.file(c.name), colors);
    const bool ok = status.ok();
    // Messages are written with the bare case name. The status reports the full path passed in, so
    // the name is swapped for that path.
    const std::string message = c.message.empty() ? "" : [&] {
      std::string m = c.message;
      m.replace(m.find(c.name), std::string(c.name).size(), dir.file(c.name));
      return m;
    }();
    // A case is expected to read exactly when it gives no message.
    EXPECT_EQ(ok, message.empty());
    EXPECT_EQ(out.console(), "");  // the reader says nothing; its status says why
    EXPECT_EQ(test::codec_message(status, dir.file(c.name)), message);
    if (ok) {
      EXPECT_EQ(flat(colors), c.colors);
    }
  }
  test::capture out;
  std::vector<color_entry> colors;
  // No file is written under this name, so the open fails and the fault is palette_unreadable.
  const codec_status missing = read_palette_file(dir.file("missing.gpl"), colors);
  EXPECT_EQ(missing.fault, codec_fault::palette_unreadable);
  EXPECT_EQ(test::codec_message(missing, dir.file("missing.gpl")),
            "\n-E- Palette file " + dir.file("missing.gpl") + " cannot be read");
}

// A BMP palette file is read for its table: its pixels are checked but no
// storage is taken for them, however many its header states (here 3.6 GB of
// rows behind an RLE stream that ends at once). Every allocation after those
// the table read makes is failed, so reading the rows would be refused.
TEST(PaletteFile, BmpTableTakesNoPixelStorage) {
  test::temp_dir dir;
  const std::string name = dir.file("huge.bmp");
  // An 8-bit RLE BMP of 60000 by 60000 whose stream is just the end-of-bitmap code.
  test::write_file(name, test::rle_bmp(8, 60000, 60000, {0, 1}));
  std::FILE* stream = std::fopen(name.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // First counts the allocations a direct colour-table read makes, as the limit for the palette
  // read below.
  alloc_faults::reset();
  const bitmap_ptr table = read_bitmap_file(stream, read_part::colour_table).image;
  std::fclose(stream);
  ASSERT_TRUE(table);
  const std::uint64_t table_allocations = alloc_faults::calls();

  test::capture out;
  std::vector<color_entry> colors;
  // Every allocation past that count fails. Reading pixel rows would then fail, so success shows
  // that the palette read allocated no more than the table read.
  alloc_faults::fail_from(table_allocations + 1);
  const bool ok = read_palette_file(name, colors).ok();
  // Reset before the checks, so a failed expectation cannot leave later tests under the allocation
  // limit.
  alloc_faults::reset();
  EXPECT_TRUE(ok);
  EXPECT_EQ(out.console(), "");
  // All 256 entries come back, with reserved bytes cleared.
  EXPECT_EQ(flat(colors), without_reserved(test::numbered_palette(256)));
}

}  // namespace
}  // namespace brinzel
