/*
 * Places frames in rows of a fixed count. add gives each frame its row, column and x at once,
 * widening the last row and raising its height to the tallest frame. finish stacks the rows by
 * summing their heights to set every cell's y and the sheet's size.
 */
#include "sheet/layout.h"

#include <algorithm>

#include "sheet/packed_layout.h"

namespace brinzel {

bool rows_layout::add(planned_frame& frame) {
  bool new_row = false;
  // With per_row_ 0 this never holds, so every frame stays in the first row; rows_ begins with one
  // empty row, so back() always exists.
  if (per_row_ != 0 && fill_ == per_row_) {
    rows_.emplace_back();
    fill_ = 0;
    new_row = true;
  }
  row_extent& row = rows_.back();
  frame.row = static_cast<std::uint32_t>(rows_.size() - 1);
  frame.column = fill_++;
  // A row wider than 32 bits cannot be rendered; the renderer reports it.
  frame.cell.x = static_cast<std::uint32_t>(row.width);
  frame.cell.width = frame.width;
  frame.cell.height = frame.height;
  row.width += frame.width;
  row.height = std::max(row.height, frame.height);
  return new_row;
}

bool rows_layout::finish(sheet_plan& plan, reporter&) {
  std::vector<std::uint32_t> tops(rows_.size(), 0);
  std::uint64_t width = 0;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    // Each top is the row above's top plus its height: heights 7 and 3 give tops 0 and 7, and a
    // sheet 10 high.
    if (r > 0) tops[r] = tops[r - 1] + rows_[r - 1].height;
    width = std::max(width, rows_[r].width);
  }
  for (planned_frame& frame : plan.frames) frame.cell.y = tops[frame.row];
  plan.width = static_cast<std::uint32_t>(width);
  plan.height = tops.back() + rows_.back().height;
  plan.rows = static_cast<std::uint32_t>(rows_.size());
  return true;
}

std::unique_ptr<layout> make_layout(const run_options& options) {
  if (options.pack) return std::make_unique<packed_layout>(options);
  const std::int32_t per_row = options.per_row_given ? options.per_row : 0;
  return std::make_unique<rows_layout>(static_cast<std::uint32_t>(per_row));
}

}  // namespace brinzel
