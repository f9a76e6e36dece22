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
#include "sheet/plan.h"

namespace brinzel {

constexpr std::uint8_t checker_light[3] = {0xCC, 0xCC, 0xCC};
constexpr std::uint8_t checker_dark[3] = {0x88, 0x88, 0x88};
constexpr std::uint8_t cell_border[3] = {0xFF, 0x00, 0xFF};

class preview_source {
 public:
  // The sheet `plan` describes: its cells, its format (a TIM sheet shows
  // the console's colours, plan.tim telling which entries -k keeps) and the
  // width its file stores. The sheet and the plan must outlive this object.
  preview_source(const bitmap& sheet, const sheet_plan& plan, std::uint32_t scale);

  [[nodiscard]] std::uint64_t width() const { return columns_ * scale_; }
  [[nodiscard]] std::uint64_t height() const { return std::uint64_t{sheet_.height} * scale_; }

  // Fills `rgb` (3 * width() bytes) with preview row `y` (below height()).
  void row(std::uint32_t y, std::uint8_t* rgb) const;

 private:
  const bitmap& sheet_;
  const std::vector<planned_frame>& frames_;
  std::uint32_t scale_;
  std::uint64_t columns_;  // the sheet's width; for TIM padded to whole units
  // Per colour-table entry: its colour, or transparent.
  std::uint8_t colors_[256][3] = {};
  bool transparent_[256] = {};
};

}  // namespace brinzel
