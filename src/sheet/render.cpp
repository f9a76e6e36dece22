#include "sheet/render.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"

namespace brinzel {

bitmap_ptr render_cells(const sheet_plan& plan, std::vector<bitmap_ptr>& images) {
  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for row table"); };
  messages.colors = messages.record;
  messages.table = [] { to_both("\n-E- Could not allocate new pixel row array (cat_bmp)"); };
  messages.row = [](std::uint32_t row, std::uint64_t) {
    to_both("\n-E- NULL pointer returned for row %d (cat_bmp)", static_cast<int>(row));
  };
  const bitmap& first = *images.front();
  bitmap_ptr sheet = create_bitmap(plan.width, plan.height, first.bit_count, messages);
  if (!sheet) {
    images.clear();
    return nullptr;
  }
  std::copy(first.color_info, first.color_info + color_count(first.bit_count), sheet->color_info);
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    const planned_frame& frame = plan.frames[k];
    if (frame.duplicate_of) continue;
    const bitmap& image = *images[k];
    for (std::uint32_t y = 0; y < frame.cell.height; ++y)
      std::memcpy(sheet->rows[frame.cell.y + y] + frame.cell.x, image.rows[y], frame.cell.width);
    images[k].reset();
  }
  return sheet;
}

}  // namespace brinzel
