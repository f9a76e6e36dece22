// What the console does with a TIM file, in one place for the TIM writer,
// the placement checks and the frame table:
//
// - Video memory is 1024 x 512 units of 16 bits. A TIM's colour table
//   (one row of 16 or 256 entries) and its image are loaded to positions
//   there, counted in units: an 8-bit row of w pixels is w / 2 units, a
//   4-bit row w / 4. A colour table's X must be a multiple of 16.
// - Textures are sampled through texture pages. A page starts at a multiple
//   of 64 units in X and of 256 rows in Y and covers 256 x 256 texels: 64
//   units for 4-bit pixels, 128 for 8-bit. u and v are texel coordinates
//   within the page. The draw mode names a page by its number, X / 64 in
//   bits 0-3 and Y / 256 in bit 4.
// - Polygons name their colour table by its position, Y in bits 6-14 and
//   X / 16 in bits 0-5.
// - A colour of value 0x0000 is drawn as transparent. Every channel below 8
//   loses all its bits in 15-bit colour, so every dark enough entry becomes
//   0x0000; with the semi-transparency bit (0x8000) set instead, the same
//   black is drawn opaque.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel::vram {

constexpr std::uint32_t vram_width = 1024;  // units
constexpr std::uint32_t vram_height = 512;  // rows
constexpr std::uint32_t clut_x_step = 16;
constexpr std::uint32_t page_x_step = 64;   // units
constexpr std::uint32_t page_y_step = 256;  // rows
constexpr std::uint32_t page_texels = 256;  // a page's width and height in texels
constexpr std::uint16_t transparent = 0x0000;
constexpr std::uint16_t semi_transparent_bit = 0x8000;

// Pixels in one 16-bit unit: 4 at 4 bits, 2 otherwise.
constexpr std::uint32_t pixels_per_unit(std::uint16_t bit_count) { return bit_count == 4 ? 4 : 2; }

// Units a row of `width` pixels takes, rounded up.
constexpr std::uint64_t units_for(std::uint64_t width, std::uint16_t bit_count) {
  return (width + pixels_per_unit(bit_count) - 1) / pixels_per_unit(bit_count);
}

// The 15-bit colour of an entry: the top five bits of each channel, red in
// bits 0-4, green 5-9, blue 10-14, bit 15 clear. No rounding.
constexpr std::uint16_t color_value(const color_entry& c) {
  return static_cast<std::uint16_t>((c.red >> 3) | ((c.green >> 3) << 5) | ((c.blue >> 3) << 10));
}

// The value written for an entry: color_value, or the semi-transparency bit
// alone when `keep_black` is set and the colour would be 0x0000.
constexpr std::uint16_t written_value(const color_entry& c, bool keep_black) {
  const std::uint16_t value = color_value(c);
  return value == transparent && keep_black ? semi_transparent_bit : value;
}

// A five-bit channel back to eight bits, as the console's display shows it:
// the value moved to the top, its top three bits repeated below.
constexpr std::uint8_t expand_channel(std::uint32_t five_bits) {
  return static_cast<std::uint8_t>((five_bits << 3) | (five_bits >> 2));
}

// The draw mode's number of the page that starts at (x, y).
constexpr std::uint16_t page_number(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>((x / page_x_step) | ((y / page_y_step) << 4));
}

// A colour table at (x, y) as polygons name it.
constexpr std::uint16_t clut_id(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint16_t>((y << 6) | ((x / clut_x_step) & 0x3F));
}

// A rectangle of video memory, in units and rows.
struct area {
  std::uint64_t x;
  std::uint64_t y;
  std::uint64_t width;
  std::uint64_t height;
};

constexpr bool inside_vram(const area& a) {
  return a.x + a.width <= vram_width && a.y + a.height <= vram_height;
}

// True when the two areas share a unit; an empty area shares none.
constexpr bool overlap(const area& a, const area& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Where a cell of an image is sampled from: the page that starts at or
// before the cell's first unit and row (the nearest one, which leaves the
// most room), and the cell's top-left texel within it.
struct texture_spot {
  std::uint32_t page_x;  // units
  std::uint32_t page_y;  // rows
  std::uint16_t page;    // page_number(page_x, page_y)
  std::uint32_t u;
  std::uint32_t v;
  bool fits;             // the whole cell lies within that page
};

// The spot of the cell at pixel (x, y), `width` x `height` pixels, of an
// image of depth `bit_count` whose origin is at (origin_x, origin_y).
[[nodiscard]] texture_spot spot_of(std::uint32_t origin_x, std::uint32_t origin_y,
                                   std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                   std::uint32_t height, std::uint16_t bit_count);

}  // namespace brinzel::vram
