/*
 * Checks the vram helpers against fixed tables of inputs and expected outputs. It covers packing
 * colours into 16-bit values, widening 5-bit channels back to 8 bits, page and colour-table
 * numbers from coordinates, areas within a 1024 x 512 space, and finding a texture cell's page.
 * The table-driven tests tag each row with SCOPED_TRACE so a failing case can be told apart.
 */
#include "console/vram.h"

#include <gtest/gtest.h>

namespace brinzel {
namespace {

// The expected values put red's top five bits in bits 0-4, green's in 5-9 and blue's in 10-14, and
// ignore the fourth byte; keying adds 0x8000 only when all three come out 0. For {7, 8, 250} that
// is 0 | 1 << 5 | 31 << 10 = 0x7C20.
TEST(Vram, ColorValueKeepsTheTopFiveBitsAndKeyingSetsOnlyBlack) {
  struct color_case {
    color_entry entry;
    std::uint16_t plain;
    std::uint16_t keyed;
  };
  const color_case cases[] = {
      {{0, 0, 0, 0}, 0x0000, 0x8000},
      {{7, 7, 7, 0xFF}, 0x0000, 0x8000},   // every channel below 8: also black
      {{8, 0, 0, 0}, 0x0001, 0x0001},      // one channel reaching 8 is a colour
      {{0, 8, 0, 0}, 0x0020, 0x0020},
      {{0, 0, 8, 0}, 0x0400, 0x0400},
      {{7, 8, 250, 0}, 0x7C20, 0x7C20},
      {{255, 255, 255, 0}, 0x7FFF, 0x7FFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(vram::color_value(c.entry), c.plain);
    EXPECT_EQ(vram::written_value(c.entry, false), c.plain);
    EXPECT_EQ(vram::written_value(c.entry, true), c.keyed);
  }
}

// The expected values match (v << 3) | (v >> 2): 7 gives 56 + 1 = 57, 16 gives 128 + 4 = 132 and
// 31 gives 248 + 7 = 255.
TEST(Vram, ExpandChannelRepeatsTheTopBits) {
  EXPECT_EQ(vram::expand_channel(0), 0);
  EXPECT_EQ(vram::expand_channel(1), 8);
  EXPECT_EQ(vram::expand_channel(7), 57);
  EXPECT_EQ(vram::expand_channel(16), 132);
  EXPECT_EQ(vram::expand_channel(31), 255);
}

// The pages fit x / 64 + (y / 256) * 16, so 640, 256 gives 10 + 16 = 26; the colour tables fit x /
// 16 + y * 64, so 1008, 511 gives 63 + 32704 = 0x7FFF.
TEST(Vram, PageNumbersAndColourTablePositionsAsTheConsoleEncodesThem) {
  EXPECT_EQ(vram::page_number(0, 0), 0);
  EXPECT_EQ(vram::page_number(64, 0), 1);
  EXPECT_EQ(vram::page_number(960, 0), 15);
  EXPECT_EQ(vram::page_number(0, 256), 16);
  EXPECT_EQ(vram::page_number(640, 256), 26);
  EXPECT_EQ(vram::clut_id(0, 0), 0);
  EXPECT_EQ(vram::clut_id(16, 0), 1);
  EXPECT_EQ(vram::clut_id(1008, 0), 63);
  EXPECT_EQ(vram::clut_id(0, 1), 64);
  EXPECT_EQ(vram::clut_id(256, 480), 480 * 64 + 16);
  EXPECT_EQ(vram::clut_id(1008, 511), 0x7FFF);
}

// An area ending exactly at 1024 or 512 is still inside. Overlap is half-open, so touching edges
// or an empty area do not overlap.
TEST(Vram, AreasInsideAndOverlapping) {
  EXPECT_TRUE(vram::inside_vram({0, 0, 1024, 512}));
  EXPECT_FALSE(vram::inside_vram({1, 0, 1024, 512}));
  EXPECT_FALSE(vram::inside_vram({0, 512, 16, 1}));
  EXPECT_TRUE(vram::inside_vram({768, 511, 256, 1}));
  EXPECT_FALSE(vram::inside_vram({784, 511, 256, 1}));
  EXPECT_TRUE(vram::overlap({0, 0, 16, 1}, {15, 0, 4, 4}));
  EXPECT_FALSE(vram::overlap({0, 0, 16, 1}, {16, 0, 4, 4}));  // edges touch
  EXPECT_FALSE(vram::overlap({0, 0, 16, 1}, {0, 1, 4, 4}));
  EXPECT_FALSE(vram::overlap({0, 0, 16, 1}, {0, 0, 0, 0}));   // an empty image
}

// Here origin_x counts 16-bit units, two pixels each at 8 bits and four at 4 bits, while the
// cell's x counts pixels. fits needs u + width and v + height to stay within 256, so 253 + 4 = 257
// fails.
TEST(Vram, SpotIsTheNearestPageAtOrBeforeTheCellWithItsTexelOffset) {
  struct spot_case {
    std::uint32_t origin_x, origin_y, x, y, width, height;
    std::uint16_t bits;
    std::uint32_t page_x, page_y;
    std::uint16_t page;
    std::uint32_t u, v;
    bool fits;
  };
  const spot_case cases[] = {
      {0, 0, 0, 0, 256, 256, 8, 0, 0, 0, 0, 0, true},        // one whole 8-bit page
      {0, 0, 0, 0, 257, 1, 8, 0, 0, 0, 0, 0, false},
      {0, 0, 0, 0, 256, 257, 4, 0, 0, 0, 0, 0, false},
      {0, 0, 128, 0, 128, 8, 8, 64, 0, 1, 0, 0, true},       // 8-bit pixel 128 is unit 64
      {0, 0, 130, 0, 127, 8, 8, 64, 0, 1, 2, 0, true},
      {0, 0, 130, 0, 127, 8, 4, 0, 0, 0, 130, 0, false},     // 4-bit: unit 32, page 0
      {0, 0, 256, 0, 256, 8, 4, 64, 0, 1, 0, 0, true},       // 4-bit pixel 256 is unit 64
      {640, 0, 10, 250, 16, 6, 8, 640, 0, 10, 10, 250, true},
      {640, 0, 10, 250, 16, 7, 8, 640, 0, 10, 10, 250, false},  // row 256 is the next page
      {640, 200, 0, 56, 16, 16, 8, 640, 256, 26, 0, 0, true},
      {100, 0, 0, 0, 56, 8, 8, 64, 0, 1, 72, 0, true},        // 72 + 56 = 128: still fits
      {100, 0, 0, 0, 200, 8, 8, 64, 0, 1, 72, 0, false},
      {63, 0, 1, 0, 4, 4, 4, 0, 0, 0, 253, 0, false},         // crosses unit 64
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.origin_x << "," << c.origin_y << " cell " << c.x << ","
                                    << c.y << " " << c.width << "x" << c.height << " @" << c.bits);
    const vram::texture_spot s =
        vram::spot_of(c.origin_x, c.origin_y, c.x, c.y, c.width, c.height, c.bits);
    EXPECT_EQ(s.page_x, c.page_x);
    EXPECT_EQ(s.page_y, c.page_y);
    EXPECT_EQ(s.page, c.page);
    EXPECT_EQ(s.u, c.u);
    EXPECT_EQ(s.v, c.v);
    EXPECT_EQ(s.fits, c.fits);
  }
}

}  // namespace
}  // namespace brinzel
