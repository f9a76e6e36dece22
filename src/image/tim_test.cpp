#include "image/tim.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Writes the record into a fresh stream; returns the result and the file.
struct written {
  int result;
  bytes file;
};
written write_tim(const bitmap& image) {
  temp_stream stream;
  const int result = write_bmp_to_tim(image, stream.get());
  return {result, stream.contents()};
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
    EXPECT_EQ(write_bmp_to_tim(*e.image, stream.get()), 0);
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
      EXPECT_EQ(out.console(), c.message);
      EXPECT_EQ(out.log(), c.message);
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
  EXPECT_EQ(out.console(), "\n-E- Bitmap width too large to convert to TIM");
  EXPECT_EQ(out.log(), "\n-E- Bitmap width too large to convert to TIM");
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
    EXPECT_EQ(out.console(), "\n-E- Can only write 8-bit or 4-bit files");
    EXPECT_EQ(out.log(), "\n-E- Can only write 8-bit or 4-bit files");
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
  EXPECT_EQ(write_bmp_to_tim(*image, nullptr), 1);
  EXPECT_EQ(out.console(), "\n-E- NULL output file pointer");
  EXPECT_EQ(out.log(), "\n-E- NULL output file pointer");
}

}  // namespace
}  // namespace brinzel
