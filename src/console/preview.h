// The preview: a picture of the sheet as it will look, for a person to check
// before the sheet goes anywhere, in the colours its format gives (a TIM
// sheet's are those the console shows, console/tim_sheet.h; other formats
// show the sheet's own), transparent entries as a grey checkerboard (one
// square per sheet pixel), at the width the file holds (a TIM sheet's is
// padded to whole units with index 0).
// The frame cells are outlined in magenta, one preview pixel wide, along
// their inner edge; the whole is enlarged `scale` times, nearest neighbour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/bitmap.h"
#include "sheet/plan.h"

namespace brinzel {

// The colour a preview shows for each colour-table entry, or that the entry
// is transparent (a grey checkerboard). Entries are numbered as in the
// sheet's file: one table, or the 16-entry tables of a sheet of several one
// after another. With `by_frame_table`, a pixel is an entry within its
// frame's table: a pixel of a frame's extruded cell shows entry
// 16 * table + pixel, and a pixel outside every cell table 0's.
struct preview_palette {
  static constexpr std::size_t most_entries = 256 * 16;
  std::uint8_t rgb[most_entries][3] = {};
  bool transparent[most_entries] = {};
  bool by_frame_table = false;
};

constexpr std::uint8_t checker_light[3] = {0xCC, 0xCC, 0xCC};
constexpr std::uint8_t checker_dark[3] = {0x88, 0x88, 0x88};
constexpr std::uint8_t cell_border[3] = {0xFF, 0x00, 0xFF};

class preview_source {
 public:
  // The sheet `plan` describes, its cells outlined, at the width its file
  // stores (columns past the picture show entry 0), in `colors` (the
  // format's: sheet/formats.h). The sheet and the plan must outlive this
  // object.
  preview_source(const bitmap& sheet, const sheet_plan& plan, const preview_palette& colors,
                 std::uint32_t scale);

  [[nodiscard]] std::uint64_t width() const { return columns_ * scale_; }
  [[nodiscard]] std::uint64_t height() const { return std::uint64_t{sheet_.height} * scale_; }

  // Fills `rgb` (3 * width() bytes) with preview row `y` (below height()).
  void row(std::uint32_t y, std::uint8_t* rgb) const;

 private:
  // Columns [from, to) of sheet row `sheet_y`, each pixel shown as entry
  // `first` + pixel, into `rgb` (the preview row).
  void draw(std::uint32_t sheet_y, std::uint64_t from, std::uint64_t to, std::size_t first,
            std::uint8_t* rgb) const;

  const bitmap& sheet_;
  const std::vector<planned_frame>& frames_;
  std::uint32_t scale_;
  std::uint64_t columns_;  // the sheet's width; for TIM padded to whole units
  preview_palette colors_;
};

}  // namespace brinzel
