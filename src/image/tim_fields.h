// How a TIM sheet is to sit in the console's video memory, set by the run
// for the TIM writer when the placement or keying options are given. An
// image without it is written as always: colour table and image at (0, 0),
// every colour as its 15-bit value.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/color_entry.h"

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
  // Entries are numbered as the file holds them: one table of up to 256,
  // or entry e of table t of several as 16 * t + e.
  static constexpr std::size_t most_entries = 256 * 16;
  bool keep_black = false;
  std::bitset<most_entries> background{};
  // A 4-bit sheet of several colour tables (-cluts): 0 for the usual form.
  // Otherwise the file holds `clut_tables` tables of 16 entries, one row
  // each, from `clut_colors` (the tables one after another), and every
  // pixel of the image (an 8-bit record) as its entry within its frame's
  // table (the pixel's low 4 bits).
  std::uint32_t clut_tables = 0;
  std::vector<color_entry> clut_colors;

  // The keep-black rule: entry `entry` (below most_entries) gets the
  // semi-transparency bit where it would be 0x0000.
  [[nodiscard]] bool keeps_black(std::uint32_t entry) const {
    return keep_black && !background[entry];
  }
};

}  // namespace brinzel
