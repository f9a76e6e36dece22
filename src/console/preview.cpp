/*
 * Builds the preview one output row at a time. row finds the sheet row and draws it in table 0's
 * colours, redraws each frame's extruded cell in its own table when asked, and lays the cell
 * outlines over the result. draw repeats each sheet pixel `scale` times across the row.
 */
#include "console/preview.h"

#include <cstring>


namespace brinzel {

preview_source::preview_source(const bitmap& sheet, const sheet_plan& plan,
                               const preview_palette& colors, std::uint32_t scale)
    : sheet_(sheet), frames_(plan.frames), scale_(scale), columns_(plan.stored_width),
      colors_(colors) {}

void preview_source::draw(std::uint32_t sheet_y, std::uint64_t from, std::uint64_t to,
                          std::size_t first, std::uint8_t* rgb) const {
  const std::uint8_t* pixels = sheet_.rows[sheet_y];
  std::uint8_t* out = rgb + from * scale_ * 3;
  for (std::uint64_t x = from; x < to; ++x) {
    // Columns past the sheet's width (a TIM sheet's padding) show entry first + 0.
    const std::size_t index = first + (x < sheet_.width ? pixels[x] : 0);
    const std::uint8_t* color = colors_.rgb[index];
    // The checker alternates on the parity of sheet column plus sheet row, so each square covers
    // one sheet pixel at any scale.
    if (colors_.transparent[index]) color = (x + sheet_y) % 2 == 0 ? checker_light : checker_dark;
    for (std::uint32_t k = 0; k < scale_; ++k, out += 3) std::memcpy(out, color, 3);
  }
}

void preview_source::row(std::uint32_t y, std::uint8_t* rgb) const {
  const std::uint32_t sheet_y = y / scale_;
  draw(sheet_y, 0, columns_, 0, rgb);
  // Each frame's pixels again in its own table's colours.
  if (colors_.by_frame_table) {
    for (const planned_frame& frame : frames_) {
      const plan_rect area = frame.extruded_cell();
      // The subtraction is only reached once sheet_y >= area.y, so it cannot wrap.
      if (frame.duplicate_of || sheet_y < area.y || sheet_y - area.y >= area.height) continue;
      draw(sheet_y, area.x, std::uint64_t{area.x} + area.width, 16 * frame.color_table, rgb);
    }
  }
  // Outlines: the first and last preview row of a cell all along its width;
  // the first and last preview column on the rows between.
  for (const planned_frame& frame : frames_) {
    const plan_rect& cell = frame.cell;
    if (cell.width == 0 || cell.height == 0) continue;
    // Example: a cell at y 2 that is 3 rows high, at scale 4, covers preview rows 8 to 19. Empty
    // cells are skipped above because their bottom would fall before their top.
    const std::uint64_t top = std::uint64_t{cell.y} * scale_;
    const std::uint64_t bottom = (std::uint64_t{cell.y} + cell.height) * scale_ - 1;
    if (y < top || y > bottom) continue;
    const std::uint64_t left = std::uint64_t{cell.x} * scale_;
    const std::uint64_t right = (std::uint64_t{cell.x} + cell.width) * scale_ - 1;
    if (y == top || y == bottom) {
      for (std::uint64_t x = left; x <= right; ++x) std::memcpy(rgb + 3 * x, cell_border, 3);
    } else {
      std::memcpy(rgb + 3 * left, cell_border, 3);
      std::memcpy(rgb + 3 * right, cell_border, 3);
    }
  }
}

}  // namespace brinzel
