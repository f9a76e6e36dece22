/*
 * Builds one sheet bitmap from a plan whose cells are already set, copying each non-duplicate
 * frame's image into its cell with edge extrusion. The caller passes images indexed like
 * plan.frames and must have at least one; the sheet takes the first image's bit depth, palette and
 * alpha.
 */
#include "sheet/render.h"

#include <algorithm>
#include <cstring>

#include "base/report.h"

namespace brinzel {

namespace {

// Copies `image` into its cell of `sheet`, each edge pixel repeated
// frame.extrusion times outward.
void place(const bitmap& image, const planned_frame& frame, bitmap& sheet) {
  const std::uint32_t e = frame.extrusion;
  const std::uint32_t w = frame.cell.width;
  const std::uint32_t h = frame.cell.height;
  // An empty cell draws nothing; this also keeps h - 1 below from wrapping.
  if (w == 0 || h == 0) return;
  for (std::uint32_t row = 0; row < h + 2 * e; ++row) {
    // Rows inside the extrusion band repeat the nearest edge row: with e = 2 and h = 3, rows 0 to
    // 6 read source rows 0,0,0,1,2,2,2.
    const std::uint8_t* source = image.rows[std::min(row > e ? row - e : 0, h - 1)];
    // The cell must lie at least e pixels inside the sheet on every side.
    std::uint8_t* target = sheet.rows[frame.cell.y - e + row] + (frame.cell.x - e);
    std::memset(target, source[0], e);
    std::memcpy(target + e, source, w);
    std::memset(target + e + w, source[w - 1], e);
  }
}

}  // namespace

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
    // On failure every held image is released too, not only the sheet.
    images.clear();
    return nullptr;
  }
  // As a sheet in rows, it keeps its first frame's palette.
  std::copy(first.colors.entries, first.colors.entries + color_count(first.bit_count), sheet->colors.entries);
  sheet->colors.alpha = first.colors.alpha;
  for (std::size_t k = 0; k < plan.frames.size(); ++k) {
    const planned_frame& frame = plan.frames[k];
    // A duplicate has no image of its own; its cell repeats one that is already drawn.
    if (frame.duplicate_of) continue;
    place(*images[k], frame, *sheet);
    // Each image is freed once copied, so peak memory stays near the sheet plus the images not yet
    // placed.
    images[k].reset();
  }
  return sheet;
}

}  // namespace brinzel
