/*
 * Tests palette_maker through both passes: each case builds frames from packed RGBA pixels or
 * entry tables, adds them, finishes, maps them again, and compares the palette and the mapped
 * indices. The cases cover an exact palette in order of first appearance, palette frames keeping
 * the first frame's indices, quantizing past the limit, a palette file and grouped counts.
 */
#include "colour/palette.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "support.h"

namespace brinzel {
namespace {

using rgba_pixels = std::vector<std::uint32_t>;  // 0xAABBGGRR each

// Splits each 0xAABBGGRR value into four bytes per pixel, red first and alpha last; the height is
// the pixel count divided by `width`, so a frame given as one width's worth of pixels is one row.
frame_image rgba_frame(std::uint32_t width, const rgba_pixels& pixels) {
  frame_image frame;
  allocation_messages none;
  frame.rgba = create_rgba(width, static_cast<std::uint32_t>(pixels.size() / width), 4, none);
  for (std::size_t k = 0; k < pixels.size(); ++k)
    for (int c = 0; c < 4; ++c)
      frame.rgba->pixels[4 * k + c] = static_cast<std::uint8_t>(pixels[k] >> (8 * c));
  return frame;
}

frame_image palette_frame(const std::vector<std::string>& art, std::vector<color_entry> table) {
  frame_image frame;
  frame.indexed = test::make_bitmap(8, art, std::move(table));
  return frame;
}

std::uint32_t opaque(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return 0xFF000000u | std::uint32_t{b} << 16 | std::uint32_t{g} << 8 | r;
}

// Packs each entry in the same layout as opaque and the test constants, with the palette's own
// alpha, so entry 0 reads as 0.
std::vector<std::uint32_t> entries(const sheet_palette& p) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < p.colors.size(); ++i)
    out.push_back(std::uint32_t{p.alpha[i]} << 24 | std::uint32_t{p.colors[i].blue} << 16 |
                  std::uint32_t{p.colors[i].green} << 8 | p.colors[i].red);
  return out;
}

// Runs both passes over `frames` (made twice by `make`, once a pass) and
// gives the pixels of every mapped frame.
template <class Make>
std::vector<std::vector<int>> run(palette_maker& maker, Make make, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    frame_image frame = make(k);
    EXPECT_TRUE(maker.add(frame));
  }
  EXPECT_TRUE(maker.finish());
  std::vector<std::vector<int>> out;
  // Frames are made again for pass 2 because add changes an RGBA frame in place; only index 0 is
  // passed as the first frame.
  for (std::size_t k = 0; k < count; ++k) {
    frame_image frame = make(k);
    bitmap_ptr mapped = maker.map(frame, k == 0);
    EXPECT_NE(mapped, nullptr);
    std::vector<int> pixels;
    for (std::uint32_t y = 0; y < mapped->height; ++y)
      for (std::uint32_t x = 0; x < mapped->width; ++x) pixels.push_back(mapped->rows[y][x]);
    out.push_back(pixels);
  }
  return out;
}

// clear has alpha 16, below 128, so it is transparent; half has alpha 128, the lowest opaque
// value.
const std::uint32_t red = opaque(255, 0, 0), green = opaque(0, 255, 0), blue = opaque(0, 0, 255),
                    clear = 0x10FFFFFFu, half = 0x80404040u;

TEST(PaletteMaker, ExactTruecolourInOrderOfFirstAppearance) {
  struct exact_case {
    const char* name;
    colour_settings settings;
    std::vector<rgba_pixels> frames;  // one row each
    std::vector<std::uint32_t> palette;
    std::vector<std::vector<int>> pixels;
  };
  colour_settings png;
  png.keep_alpha = true;
  colour_settings tim;
  tim.fifteen_bits = true;
  // In "two frames", green, red and blue take entries 1, 2 and 3 as they first appear and clear
  // maps to 0. In the TIM case, (15, 23, 31) cut to five bits and repeated is (8, 16, 24), so both
  // share entry 1, while (16, 16, 24) gets entry 2.
  const std::vector<exact_case> cases = {
      {"two frames", {}, {{green, red, clear, green}, {blue, red}},
       {0, green, red, blue}, {{1, 2, 0, 1}, {3, 2}}},
      {"alpha 128 is opaque, 127 transparent; BMP and TIM drop it", {},
       {{0x80FF0000u, 0x7FFF0000u}}, {0, 0xFFFF0000u}, {{1, 0}}},
      {"PNG sheets keep partial alpha", png, {{half, opaque(64, 64, 64)}},
       {0, half, opaque(64, 64, 64)}, {{1, 2}}},
      {"TIM: colours one in 15 bits are one entry", tim,
       {{opaque(8, 16, 24), opaque(15, 23, 31), opaque(16, 16, 24)}},
       {0, opaque(8, 16, 24), opaque(16, 16, 24)}, {{1, 1, 2}}},
  };
  for (const exact_case& c : cases) {
    SCOPED_TRACE(c.name);
    palette_maker maker(c.settings);
    const auto pixels = run(maker, [&](std::size_t k) { return rgba_frame(static_cast<std::uint32_t>(c.frames[k].size()), c.frames[k]); },
                           c.frames.size());
    EXPECT_EQ(maker.palette().source, palette_source::exact);
    EXPECT_EQ(entries(maker.palette()), c.palette);
    EXPECT_EQ(pixels, c.pixels);
  }
}

TEST(PaletteMaker, PaletteFramesKeepTheFirstFramesIndicesAndTakeFreeEntriesLowestFirst) {
  // Frame 0 uses entries 0, 2 and 5; frame 1 has other colours at the same
  // indices, one of them frame 0's entry 5, and its own entry 0.
  std::vector<color_entry> first(256, color_entry{1, 1, 1, 0});
  first[2] = {200, 0, 0, 0};
  first[5] = {0, 200, 0, 0};
  std::vector<color_entry> second(256, color_entry{2, 2, 2, 0});
  second[0] = {9, 9, 9, 0};
  second[1] = {0, 200, 0, 0};
  second[2] = {0, 0, 200, 0};
  second[3] = {50, 50, 50, 0};
  // Frame 0 keeps entries 2 and 5. Frame 1's entry 1 has frame 0's entry-5 colour, so it maps to
  // 5, and its new colours take the free entries 1 and 3, lowest first. Entry 4 is never handed
  // out and reads as opaque black.
  palette_maker maker({});
  const auto pixels = run(maker, [&](std::size_t k) {
    return k == 0 ? palette_frame({"025", "520"}, first) : palette_frame({"0123"}, second);
  }, 2);
  EXPECT_EQ(maker.palette().source, palette_source::exact);
  EXPECT_EQ(entries(maker.palette()),
            (std::vector<std::uint32_t>{0, opaque(0, 0, 200), opaque(200, 0, 0), opaque(50, 50, 50), 0xFF000000u,
                                        opaque(0, 200, 0)}));
  EXPECT_EQ(pixels, (std::vector<std::vector<int>>{{0, 2, 5, 5, 2, 0}, {0, 5, 1, 3}}));
}

TEST(PaletteMakerQuantized, MoreColoursThanTheLimitAreQuantizedAndTransparencyStaysEntryZero) {
  colour_settings s;
  s.limit = 8;
  rgba_pixels pixels;
  // Every ninth pixel (k = 0, 9, ..., 63) is transparent, 8 in all; the other 56 have distinct
  // reds k * 4 up to 248, far more than the limit of 8.
  for (std::uint32_t k = 0; k < 64; ++k) pixels.push_back(k % 9 == 0 ? 0u : opaque(static_cast<std::uint8_t>(k * 4), 0, 0));
  palette_maker maker(s);
  const auto mapped = run(maker, [&](std::size_t) { return rgba_frame(8, pixels); }, 1);
  const sheet_palette& p = maker.palette();
  EXPECT_EQ(p.source, palette_source::quantized);
  EXPECT_LE(p.colors.size(), 8u);
  EXPECT_EQ(p.distinct, 56u);  // 64 pixels, 8 of them transparent
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    SCOPED_TRACE(k);
    if (pixels[k] == 0) {
      EXPECT_EQ(mapped[0][k], 0);
      continue;
    }
    ASSERT_NE(mapped[0][k], 0);
    // Within the spacing of 7 levels over 256 of the pixel's red.
    EXPECT_NEAR(p.colors[static_cast<std::size_t>(mapped[0][k])].red, pixels[k] & 0xFF, 24);
  }
}

TEST(PaletteMaker, FixedPaletteTakesTheNearestEntryAfterEntryZero) {
  colour_settings s;
  // opaque(200, 10, 10) is at squared distance 2700 from entry 1 against 40100 and 40200 from
  // entries 2 and 3, so it takes entry 1; (0, 0, 10) matches entry 2 exactly.
  s.fixed = {{0, 0, 0, 0}, {250, 0, 0, 0}, {0, 0, 10, 0}, {0, 0, 0, 0}};
  palette_maker maker(s);
  const auto pixels =
      run(maker, [&](std::size_t) { return rgba_frame(4, {opaque(200, 10, 10), opaque(0, 0, 0), clear, opaque(0, 0, 10)}); }, 1);
  EXPECT_EQ(maker.palette().source, palette_source::file);
  // Black is entry 3 exactly (entry 0, also black, is the transparent one).
  EXPECT_EQ(pixels, (std::vector<std::vector<int>>{{1, 3, 0, 2}}));
}

TEST(PaletteMaker, GroupedCounts) {
  // Cases on both sides of 1000 check where the first comma appears.
  const std::map<std::uint64_t, std::string> cases = {{0, "0"}, {999, "999"}, {1000, "1,000"},
                                                      {4812, "4,812"}, {1234567, "1,234,567"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(grouped(n), text);
}

}  // namespace
}  // namespace brinzel
