// How a TIM sheet is to sit in the console's video memory, set by the run
// for the TIM writer when the placement or keying options are given. An
// image without it is written as always: colour table and image at (0, 0),
// every colour as its 15-bit value.
#pragma once

#include <array>
#include <cstdint>

namespace brinzel {

struct tim_fields {
  // Positions in video memory (units, rows), as given; check_tim_placement
  // (image/tim.h) tells whether they fit the 16-bit fields and the console.
  std::uint32_t image_x = 0;
  std::uint32_t image_y = 0;
  std::uint32_t clut_x = 0;
  std::uint32_t clut_y = 0;
  // Entries that would be written as 0x0000 get the semi-transparency bit
  // instead, except those marked in `background`, which stay transparent.
  bool keep_black = false;
  std::array<bool, 256> background{};
  // A 4-bit sheet of several colour tables (-cluts): 0 for the usual form.
  // Otherwise the image is an 8-bit record whose pixel 16 * t + e is entry
  // e of table t and whose colour table holds the tables one after another;
  // the file holds `clut_tables` tables of 16 entries, one row each, and
  // every pixel as its 4-bit entry.
  std::uint32_t clut_tables = 0;

  // The keep-black rule: entry `entry` (below 256) gets the
  // semi-transparency bit where it would be 0x0000.
  [[nodiscard]] bool keeps_black(std::uint32_t entry) const {
    return keep_black && !background[entry];
  }
};

}  // namespace brinzel
