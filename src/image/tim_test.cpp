#include "image/tim.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/vram.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::get_u16;
using test::get_u32;
using test::make_bitmap_by;
using test::make_filled;
using test::temp_stream;
using bytes = std::vector<std::uint8_t>;

// Builds expected file contents field by field.
struct field_list {
  bytes out;
  field_list& u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  field_list& u16(std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    return *this;
  }
  field_list& raw(const bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
    return *this;
  }
  field_list& zeros(std::size_t n) {
    out.insert(out.end(), n, 0);
    return *this;
  }
};

// Writes the record into a fresh stream; returns the result (0 when
// written, 1 when refused), the file and the message of the writer's
// status. The writer itself prints nothing.
struct written {
  int result;
  bytes file;
  std::string message;
};
written write_tim(const bitmap& image, const tim_fields& place = tim_fields{}) {
  temp_stream stream;
  capture out;
  const codec_status status = write_tim_file(image, place, stream.get());
  EXPECT_EQ(out.console(), "");
  return {status.ok() ? 0 : 1, stream.contents(), test::codec_message(status)};
}

// Offsets of the image block fields, from the layout tables.
struct layout {
  std::size_t block_length;  // image block length
  std::size_t units;         // image width in units
  std::size_t height;
  std::size_t pixels;
};
constexpr layout layout_8bit = {532, 540, 542, 544};
constexpr layout layout_4bit = {52, 60, 62, 64};
const layout& layout_of(std::uint16_t bits) { return bits == 8 ? layout_8bit : layout_4bit; }

// Entry 0 white, entry 1 (7, 8, 250), all others black; the low three bits
// of every channel are dropped.
std::vector<color_entry> two_colour_palette() {
  return {color_entry{255, 255, 255, 0}, color_entry{7, 8, 250, 0}};
}

TEST(TimWriter, WorkedExamplesByteForByte) {
  struct example {
    const char* name;
    bitmap_ptr image;
    bytes expected;
  };
  const std::vector<std::vector<std::uint8_t>> pixels_8 = {{0x12, 0x34, 0x56}, {0xAB, 0xCD, 0xEF}};
  const std::vector<std::uint8_t> pixels_4 = {0x1, 0x2, 0x3, 0x4, 0xE};
  example examples[] = {
      {"8-bit, 3 x 2",
       make_bitmap_by(8, 3, 2, [&](std::uint32_t x, std::uint32_t y) { return pixels_8[y][x]; },
                      two_colour_palette()),
       field_list()
           .u32(0x10).u32(9).u32(524)            // ID, flags, CLUT block length
           .u16(0).u16(0).u16(256).u16(1)        // CLUT x, y, width, height
           .u16(0x7FFF).u16(0x7C20).zeros(508)   // CLUT
           .u32(20).u16(0).u16(0).u16(2).u16(2)  // block length, x, y, units, height
           .raw({0x12, 0x34, 0x56, 0x00})        // row 0: pixel 2 then padding
           .raw({0xAB, 0xCD, 0xEF, 0x00})        // row 1
           .out},
      {"4-bit, 5 x 1",
       make_bitmap_by(4, 5, 1, [&](std::uint32_t x, std::uint32_t) { return pixels_4[x]; },
                      two_colour_palette()),
       field_list()
           .u32(0x10).u32(8).u32(44)             // ID, flags, CLUT block length
           .u16(0).u16(0).u16(16).u16(1)         // CLUT x, y, width, height
           .u16(0x7FFF).u16(0x7C20).zeros(28)    // CLUT
           .u32(16).u16(0).u16(0).u16(2).u16(1)  // block length, x, y, units, height
           .raw({0x21, 0x43, 0x0E, 0x00})        // p0 in the lowest nibble; p4 alone
           .out},
  };
  EXPECT_EQ(examples[0].expected.size(), 552u);
  EXPECT_EQ(examples[1].expected.size(), 68u);
  for (const auto& e : examples) {
    SCOPED_TRACE(e.name);
    // The stream already holds bytes and stands past them: the writer starts
    // at offset 0 regardless.
    temp_stream stream(bytes(8, 0xEE));
    std::fseek(stream.get(), 0, SEEK_END);
    capture out;
    EXPECT_TRUE(write_tim_file(*e.image, tim_fields{}, stream.get()).ok());
    EXPECT_EQ(stream.contents(), e.expected);
    EXPECT_EQ(out.console(), "");
  }
}

TEST(TimWriter, ClutKeepsTheTopFiveBitsOfEachChannelInEntryOrder) {
  struct colour {
    color_entry entry;
    std::uint16_t value;
  };
  const colour colours[] = {
      {{255, 255, 255, 0}, 0x7FFF},  // entry 0 in the low half of the first word
      {{7, 8, 250, 0}, 0x7C20},      // red 0, green 1, blue 31
      {{8, 0, 0, 0}, 0x0001},
      {{0, 8, 0, 0}, 0x0020},
      {{0, 0, 8, 0}, 0x0400},
      {{0x80, 0x40, 0x20, 0}, 0x1110},
      {{7, 7, 7, 255}, 0x0000},      // no rounding; reserved byte unused
      {{0xF8, 0, 0xFF, 0}, 0x7C1F},
      {{0, 0xFF, 0, 0}, 0x03E0},
  };
  for (std::uint16_t bits : {4, 8}) {
    SCOPED_TRACE(bits);
    std::vector<color_entry> palette;
    for (const auto& c : colours) palette.push_back(c.entry);
    palette.resize(color_count(bits), color_entry{0, 0, 0, 0});
    palette.back() = {0x10, 0x18, 0x28, 0};  // the last entry: high half of the last word
    bitmap_ptr image = make_filled(bits, 1, 1, 0, palette);
    const written w = write_tim(*image);
    ASSERT_EQ(w.result, 0);
    for (std::size_t i = 0; i < std::size(colours); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(get_u16(w.file, 20 + 2 * i), colours[i].value);
    }
    EXPECT_EQ(get_u16(w.file, 20 + 2 * (color_count(bits) - 1)), 0x1462);
    EXPECT_EQ(get_u16(w.file, 20 + 2 * std::size(colours)), 0);
  }
}

// Padded widths and the pixel packing: the leftmost pixel of each byte pair
// (8-bit) or nibble pair (4-bit) comes first, padding columns are 0.
TEST(TimWriter, RowsArePaddedToWholeUnits) {
  struct size_case {
    std::uint16_t bits;
    std::uint32_t width;
    std::uint32_t height;
    std::uint16_t units;
    std::uint32_t block_length;
    std::size_t file_size;
  };
  const size_case cases[] = {
      {8, 3, 2, 2, 20, 552}, {8, 4, 1, 2, 16, 548}, {8, 1, 3, 1, 18, 550},
      {4, 4, 2, 1, 16, 68},  // no padding unit
      {4, 5, 1, 2, 16, 68},  {4, 7, 1, 2, 16, 68},  {4, 8, 1, 2, 16, 68},
      {4, 1, 2, 1, 16, 68},  {4, 6, 3, 2, 24, 76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + "-bit, " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    const std::uint32_t mask = c.bits == 8 ? 0xFF : 0x0F;
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return ((x * 5 + y * 3 + 1) * 37) & mask; };
    bitmap_ptr image = make_bitmap_by(c.bits, c.width, c.height, pixel);
    const written w = write_tim(*image);
    ASSERT_EQ(w.result, 0);
    const layout& at = layout_of(c.bits);
    ASSERT_EQ(w.file.size(), c.file_size);
    EXPECT_EQ(get_u32(w.file, at.block_length), c.block_length);
    EXPECT_EQ(get_u16(w.file, at.units), c.units);
    EXPECT_EQ(get_u16(w.file, at.height), c.height);
    const std::size_t row_bytes = 2u * c.units;
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < row_bytes * 8 / c.bits; ++x) {
        const std::uint8_t byte = w.file[at.pixels + y * row_bytes + x * c.bits / 8];
        const std::uint32_t stored = c.bits == 8 ? byte : x % 2 == 0 ? byte & 0x0F : byte >> 4;
        EXPECT_EQ(stored, x < c.width ? pixel(x, y) : 0) << "column " << x << ", row " << y;
      }
    }
  }
}

TEST(TimWriter, HeightZeroGivesAnEmptyImageBlock) {
  for (std::uint16_t bits : {4, 8}) {
    SCOPED_TRACE(bits);
    bitmap_ptr image = make_filled(bits, 3, 0, 0);
    const written w = write_tim(*image);
    const layout& at = layout_of(bits);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(w.file.size(), at.pixels);
    EXPECT_EQ(get_u32(w.file, at.block_length), 12u);
    EXPECT_EQ(get_u16(w.file, at.units), bits == 8 ? 2 : 1);
    EXPECT_EQ(get_u16(w.file, at.height), 0);
  }
}

// The size limits: 65535 units per row and 65535 rows. A refused record has
// the header, the CLUT, the image block length and the position in the file.
TEST(TimWriter, SizeLimitsOnBothSides) {
  struct limit_case {
    const char* name;
    std::uint16_t bits;
    std::uint32_t width;
    std::uint32_t height;
    const char* message;  // null: written
  };
  const char* const too_wide = "\n-E- Bitmap width too large to convert to TIM";
  const char* const too_high = "\n-E- Bitmap height too large to convert to TIM";
  const limit_case cases[] = {
      {"8-bit, width 131070", 8, 131070, 1, nullptr},
      {"8-bit, width 131071 pads to 131072", 8, 131071, 1, too_wide},
      {"4-bit, width 262140", 4, 262140, 1, nullptr},
      {"4-bit, width 262141 pads to 262144", 4, 262141, 1, too_wide},
      {"8-bit, width 4294967295 (no rows)", 8, 0xFFFFFFFFu, 0, too_wide},
      {"8-bit, height 65535", 8, 1, 65535, nullptr},
      {"8-bit, height 65536", 8, 1, 65536, too_high},
      {"4-bit, height 65535", 4, 3, 65535, nullptr},
      {"4-bit, height 65536", 4, 3, 65536, too_high},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_bitmap_by(c.bits, c.width, c.height,
                                      [](std::uint32_t x, std::uint32_t y) { return (x + y) & 15; });
    const std::uint64_t row_bytes =
        c.bits == 8 ? (c.width + 1ull) / 2 * 2 : (c.width + 3ull) / 4 * 2;
    const layout& at = layout_of(c.bits);
    capture out;
    const written w = write_tim(*image);
    EXPECT_EQ(get_u32(w.file, at.block_length), 12 + row_bytes * c.height);
    if (c.message == nullptr) {
      EXPECT_EQ(w.result, 0);
      EXPECT_EQ(out.console(), "");
      ASSERT_EQ(w.file.size(), at.pixels + row_bytes * c.height);
      EXPECT_EQ(get_u16(w.file, at.units), row_bytes / 2);
      EXPECT_EQ(get_u16(w.file, at.height), c.height);
      // The last unit of the last row.
      const std::uint32_t last_x = static_cast<std::uint32_t>((row_bytes / 2 - 1) * 16 / c.bits);
      const std::uint32_t y = c.height - 1;
      const std::uint16_t unit = get_u16(w.file, w.file.size() - 2);
      EXPECT_EQ(unit & (c.bits == 8 ? 0xFF : 0x0F), (last_x + y) & 15);
    } else {
      EXPECT_EQ(w.result, 1);
      EXPECT_EQ(w.message, c.message);
      EXPECT_EQ(w.file.size(), at.units);  // 540 or 60 bytes
    }
  }
}

TEST(TimWriter, WidthIsTestedBeforeHeight) {
  // Too wide and too high at once. The writer refuses before it reads a row,
  // so a record that is tall but only claims the large width is enough.
  bitmap_ptr image = make_filled(8, 1, 65536, 0);
  image->width = 131071;
  capture out;
  const written w = write_tim(*image);
  EXPECT_EQ(w.result, 1);
  EXPECT_EQ(w.message, "\n-E- Bitmap width too large to convert to TIM");
  EXPECT_EQ(w.file.size(), 540u);
}

TEST(TimWriter, DepthOtherThanFourOrEightStopsAfterTheHeader) {
  for (std::uint16_t bits : {1, 24}) {
    SCOPED_TRACE(bits);
    bitmap_ptr image = make_filled(8, 2, 2, 1);
    image->bit_count = bits;
    capture out;
    const written w = write_tim(*image);
    EXPECT_EQ(w.result, 1);
    EXPECT_EQ(w.message, "\n-E- Can only write 8-bit or 4-bit files");
    // The first 20 bytes, with the values of the 8-bit layout.
    EXPECT_EQ(w.file, field_list().u32(0x10).u32(9).u32(524).u16(0).u16(0).u16(256).u16(1).out);
  }
}

TEST(TimWriter, RowsLongerThanOnePackingChunkArePackedWhole) {
  for (std::uint16_t bits : {8, 4}) {
    SCOPED_TRACE(bits);
    const std::uint32_t width = bits == 8 ? 40001 : 70001;
    const std::uint32_t per_unit = bits == 8 ? 2 : 4;
    const std::uint32_t units = (width + per_unit - 1) / per_unit;
    bitmap_ptr image = make_bitmap_by(bits, width, 2, [bits](std::uint32_t x, std::uint32_t y) {
      return (x * 7 + y * 3) % (bits == 8 ? 251 : 15) + 1;
    });
    const written w = write_tim(*image);
    ASSERT_EQ(w.result, 0);
    const std::size_t header = bits == 8 ? 544 : 64;
    ASSERT_EQ(w.file.size(), header + 2u * units * 2);
    for (std::uint32_t y = 0; y < 2; ++y) {
      bytes row(units * 2, 0);
      for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint8_t pixel = image->rows[y][x];
        if (bits == 8)
          row[x] = pixel;
        else
          row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | pixel << (4 * (x % 2)));
      }
      const auto start = w.file.begin() + static_cast<long>(header + std::size_t{y} * units * 2);
      EXPECT_TRUE(std::equal(row.begin(), row.end(), start)) << "row " << y;
    }
  }
}

TEST(TimWriter, NullStreamIsReported) {
  bitmap_ptr image = make_filled(8, 2, 2, 1);
  capture out;
  const codec_status status = write_tim_file(*image, tim_fields{}, nullptr);
  EXPECT_EQ(status.fault, codec_fault::tim_no_stream);
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(test::codec_message(status), "\n-E- NULL output file pointer");
}

}  // namespace
}  // namespace brinzel

namespace brinzel {
namespace {

// Placement fields go where (0, 0) went; nothing else in the file changes.
TEST(TimWriter, PlacementFillsThePositionFieldsAndNothingElse) {
  for (std::uint16_t bits : {4, 8}) {
    SCOPED_TRACE(bits);
    bitmap_ptr image = make_bitmap_by(bits, 5, 3, [](std::uint32_t x, std::uint32_t y) { return 1 + (x + y) % 3; },
                                      two_colour_palette());
    const written plain = write_tim(*image);
    tim_fields place;
    place.image_x = 640;
    place.image_y = 257;
    place.clut_x = 1008;
    place.clut_y = 511;
    const written placed = write_tim(*image, place);
    ASSERT_EQ(placed.result, 0);
    const std::size_t image_block = layout_of(bits).block_length;
    bytes expected = plain.file;
    test::set_u16(expected, 12, 1008);
    test::set_u16(expected, 14, 511);
    test::set_u16(expected, image_block + 4, 640);
    test::set_u16(expected, image_block + 6, 257);
    EXPECT_EQ(placed.file, expected);
  }
}

// With -k every entry written as 0x0000 becomes 0x8000 except the
// background entries; other colours, dark or not, stay as they are.
TEST(TimWriter, KeepBlackKeysEveryBlackEntryButTheBackgrounds) {
  std::vector<color_entry> palette(16, color_entry{200, 100, 50, 0});
  palette[0] = {0, 0, 0, 0};     // background: always transparent
  palette[1] = {7, 7, 7, 0};     // black in 15 bits
  palette[2] = {0, 0, 0, 0};
  palette[3] = {8, 0, 0, 0};     // darkest red: not black
  palette[4] = {3, 0, 6, 0};
  palette[5] = {1, 1, 1, 0};     // a conversion background below
  palette[15] = {0, 0, 0, 0};
  const std::uint16_t other = vram::color_value(palette[6]);
  struct key_case {
    const char* name;
    bool keep_black;
    std::vector<std::size_t> backgrounds;
    std::vector<std::uint16_t> first_six;
    std::uint16_t last;
  };
  const key_case cases[] = {
      {"without -k", false, {0}, {0, 0, 0, 0x0001, 0, 0}, 0},
      {"-k", true, {0}, {0, 0x8000, 0x8000, 0x0001, 0x8000, 0x8000}, 0x8000},
      {"-k, entries 5 and 15 backgrounds", true, {0, 5, 15}, {0, 0x8000, 0x8000, 0x0001, 0x8000, 0}, 0},
      // Marking a coloured entry as background changes nothing for it.
      {"-k, entry 3 background", true, {0, 3}, {0, 0x8000, 0x8000, 0x0001, 0x8000, 0x8000}, 0x8000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_filled(4, 4, 1, 1, palette);
    tim_fields fields;
    fields.keep_black = c.keep_black;
    for (std::size_t entry : c.backgrounds) fields.background[entry] = true;
    const written w = write_tim(*image, fields);
    ASSERT_EQ(w.result, 0);
    for (std::size_t i = 0; i < c.first_six.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(get_u16(w.file, 20 + 2 * i), c.first_six[i]);
    }
    for (std::size_t i = 6; i < 15; ++i) EXPECT_EQ(get_u16(w.file, 20 + 2 * i), other);
    EXPECT_EQ(get_u16(w.file, 20 + 2 * 15), c.last);
  }
}

TEST(TimWriter, PlacementChecksInOrder) {
  struct check_case {
    std::uint16_t bits;
    std::uint32_t width, height;
    tim_fields place;
    const char* message;
  };
  const auto at = [](std::uint32_t ix, std::uint32_t iy, std::uint32_t cx, std::uint32_t cy) {
    tim_fields f;
    f.image_x = ix;
    f.image_y = iy;
    f.clut_x = cx;
    f.clut_y = cy;
    return f;
  };
  const check_case cases[] = {
      {8, 2048, 512, at(0, 0, 0, 0), "\n-E- Image at 0,0 overlaps color table at 0,0 in video memory"},
      {8, 2048, 511, at(0, 0, 768, 511), ""},  // the whole of video memory, table in the last row
      {8, 2048, 511, at(0, 1, 768, 0), ""},
      {8, 2050, 1, at(0, 0, 0, 1), "\n-E- Image of 1025 x 1 units at 0,0 does not fit in video memory (1024 x 512)"},
      {4, 4096, 1, at(0, 0, 0, 1), ""},
      {4, 4, 2, at(1023, 510, 0, 0), ""},
      {4, 4, 2, at(1023, 511, 0, 0), "\n-E- Image of 1 x 2 units at 1023,511 does not fit in video memory (1024 x 512)"},
      {4, 4, 1, at(4000000000u, 0, 0, 1), "\n-E- Image of 1 x 1 units at 4000000000,0 does not fit in video memory (1024 x 512)"},
      {4, 4, 1, at(5, 5, 8, 0), "\n-E- Color table X position 8 is not a multiple of 16"},
      {4, 4, 1, at(5, 5, 1008, 0), ""},
      {8, 4, 1, at(5, 5, 1008, 0), "\n-E- Color table of 256 entries at 1008,0 does not fit in video memory (1024 x 512)"},
      {8, 4, 1, at(5, 5, 0, 512), "\n-E- Color table of 256 entries at 0,512 does not fit in video memory (1024 x 512)"},
      // The X test comes first, then the table, then the image, then overlap.
      {8, 4000, 1, at(0, 0, 8, 512), "\n-E- Color table X position 8 is not a multiple of 16"},
      {8, 4000, 1, at(0, 0, 16, 512), "\n-E- Color table of 256 entries at 16,512 does not fit in video memory (1024 x 512)"},
      {8, 4000, 1, at(0, 0, 16, 0), "\n-E- Image of 2000 x 1 units at 0,0 does not fit in video memory (1024 x 512)"},
      // A 16-entry table at 0,2 covers units 0 to 15 of row 2.
      {4, 8, 3, at(15, 0, 0, 2), "\n-E- Image at 15,0 overlaps color table at 0,2 in video memory"},  // units 15, 16
      {4, 8, 3, at(16, 0, 0, 2), ""},  // units 16, 17: just past the table
      {4, 8, 2, at(0, 0, 0, 2), ""},    // rows 0, 1 above the table's row 2
      {8, 0, 0, at(0, 0, 0, 0), ""},    // an empty image overlaps nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit " << c.width << "x" << c.height << " at "
                                    << c.place.image_x << "," << c.place.image_y << " table "
                                    << c.place.clut_x << "," << c.place.clut_y);
    bitmap_ptr image = make_filled(c.bits, c.width, c.height, 0, two_colour_palette());
    capture out;
    const codec_status status = check_tim_placement(*image, c.place);
    EXPECT_EQ(status.ok(), *c.message == 0);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(test::codec_message(status), c.message);
  }
}

}  // namespace
}  // namespace brinzel
