// TIM files from the writer, decoded by ImageMagick.
//
// What ImageMagick does with them (found by decoding files of every
// five-bit channel value):
// - It expands each five-bit channel v to eight bits by repeating its top
//   bits, (v << 3) | (v >> 2): 0 -> 0, 1 -> 8, 3 -> 24, 7 -> 57, 13 -> 107,
//   31 -> 255. Not v << 3 alone, and not v * 255 / 31 rounded (3 would give 25).
// - A TIM file holds the width only in 16-bit units, so the decoded image is
//   the padded width P wide: 3 8-bit columns come back as 4, 5 4-bit columns
//   as 8. The padding columns hold index 0 and so show CLUT entry 0.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/tim.h"
#include "support.h"

namespace brinzel {
namespace {

using test::require_tool;
using test::run_program;

std::uint8_t expand_five_bits(std::uint8_t v) {
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}

// Most entries have nonzero low bits, which the file must drop; over 256
// entries each channel runs through all 32 five-bit values. Entry 0 is not
// black, so the padding columns are seen to be index 0.
std::vector<color_entry> test_palette(std::uint32_t count) {
  std::vector<color_entry> palette(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    palette[i] = {static_cast<std::uint8_t>(((i % 32) << 3) | (i % 8)),
                  static_cast<std::uint8_t>((((i * 7 + 3) % 32) << 3) | 7),
                  static_cast<std::uint8_t>((((i * 13 + 5) % 32) << 3) | ((i * 3 + 1) % 8)),
                  0xAA};
  }
  return palette;
}

TEST(TimInterop, ImageMagickDecodesEveryPixel) {
  const std::string convert = require_tool("/usr/bin/convert");
  struct image_case {
    std::uint16_t bits;
    std::uint32_t width;
    std::uint32_t height;
  };
  const image_case cases[] = {
      {8, 1, 2}, {8, 3, 3}, {8, 17, 16},  // 17 x 16 shows all 256 entries
      {4, 1, 2}, {4, 3, 3}, {4, 5, 4}, {4, 7, 3}, {4, 6, 2},
  };
  test::temp_dir dir;
  for (const auto& c : cases) {
    const std::string name =
        std::to_string(c.bits) + "bit_" + std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name);
    const std::uint32_t entries = color_count(c.bits);
    const std::vector<color_entry> palette = test_palette(entries);
    // Index 0 only in the padding, so a padding column decoded as a real
    // pixel (or the reverse) cannot go unnoticed.
    auto index = [&](std::uint32_t x, std::uint32_t y) { return 1 + (y * c.width + x) % (entries - 1); };
    bitmap_ptr image = test::make_bitmap_by(c.bits, c.width, c.height, index, palette);

    const std::string path = dir.file(name + ".tim");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const bool written = write_tim_file(*image, tim_fields{}, file).ok();
    std::fclose(file);
    ASSERT_TRUE(written);

    const std::uint32_t per_unit = c.bits == 8 ? 2 : 4;
    const std::uint32_t padded = (c.width + per_unit - 1) / per_unit * per_unit;
    const test::run_result size = run_program(convert, {path, "-format", "%w %h", "info:"}, dir.path());
    ASSERT_EQ(size.status, 0) << size.err;
    EXPECT_EQ(size.out, std::to_string(padded) + " " + std::to_string(c.height));

    const test::run_result rgb = run_program(convert, {path, "-depth", "8", "rgb:-"}, dir.path());
    ASSERT_EQ(rgb.status, 0) << rgb.err;
    ASSERT_EQ(rgb.out.size(), std::size_t{3} * padded * c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < padded; ++x) {
        const color_entry& e = palette[x < c.width ? index(x, y) : 0];
        const std::size_t at = 3 * (std::size_t{y} * padded + x);
        const auto got = [&](std::size_t i) { return static_cast<std::uint8_t>(rgb.out[at + i]); };
        EXPECT_EQ(got(0), expand_five_bits(e.red >> 3)) << "red at " << x << "," << y;
        EXPECT_EQ(got(1), expand_five_bits(e.green >> 3)) << "green at " << x << "," << y;
        EXPECT_EQ(got(2), expand_five_bits(e.blue >> 3)) << "blue at " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace brinzel
