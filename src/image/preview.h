// The preview: a picture of the sheet as it will look, for a person to check
// before the sheet goes anywhere. For a TIM sheet the colours are those the
// console shows: each entry's 15-bit value (as written, -k included) with
// its five-bit channels expanded back to eight bits, and the entries written
// as 0x0000, which the console leaves transparent, as a grey checkerboard
// (one square per sheet pixel), at the width the TIM file holds (padded to
// whole units with index 0). For other formats the sheet's own colours.
// The frame cells are outlined in magenta, one preview pixel wide, along
// their inner edge; the whole is enlarged `scale` times, nearest neighbour.
#pragma once

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace brinzel {

// A frame's cell on the sheet, in pixels.
struct preview_cell {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

constexpr std::uint8_t checker_light[3] = {0xCC, 0xCC, 0xCC};
constexpr std::uint8_t checker_dark[3] = {0x88, 0x88, 0x88};
constexpr std::uint8_t cell_border[3] = {0xFF, 0x00, 0xFF};

class preview_source {
 public:
  // `as_tim`: show the console's colours (the sheet's codec.tim, when set,
  // tells which entries -k keeps). The sheet and the cells must outlive
  // this object.
  preview_source(const bitmap& sheet, const std::vector<preview_cell>& cells, bool as_tim,
                 std::uint32_t scale);

  [[nodiscard]] std::uint64_t width() const { return columns_ * scale_; }
  [[nodiscard]] std::uint64_t height() const { return std::uint64_t{sheet_.height} * scale_; }

  // Fills `rgb` (3 * width() bytes) with preview row `y` (below height()).
  void row(std::uint32_t y, std::uint8_t* rgb) const;

 private:
  const bitmap& sheet_;
  const std::vector<preview_cell>& cells_;
  std::uint32_t scale_;
  std::uint64_t columns_;  // the sheet's width; for TIM padded to whole units
  // Per colour-table entry: its colour, or transparent.
  std::uint8_t colors_[256][3] = {};
  bool transparent_[256] = {};
};

}  // namespace brinzel
