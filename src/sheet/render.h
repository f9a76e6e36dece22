// Pass 2 for layouts that place frames only once every size is known: the
// frames, held as their stages left them, are copied into one new sheet at
// the cells of the plan. (Rows of N place each frame while the next one is
// read, into the rows of sheet/rows.h, and need none of this.)
#pragma once

#include <vector>

#include "image/bitmap.h"
#include "sheet/plan.h"

namespace brinzel {

// A new sheet of plan.width x plan.height at the depth of the first frame,
// with its palette (colour table and alpha), each frame k of the plan copied
// from images[k] to its cell with its edge pixels repeated frame.extrusion
// times outward, corners too (a frame whose duplicate_of is set shares
// another's cell and needs no image), index 0 everywhere else. The cells,
// grown by their extrusion, lie inside the sheet. Each image is released once
// copied. Null after printing "\n-E- Could not allocate memory for row
// table" (the record or its colour table), "\n-E- Could not allocate new
// pixel row array (cat_bmp)" or "\n-E- NULL pointer returned for row %d
// (cat_bmp)" (console, then log); the images are then all released.
[[nodiscard]] bitmap_ptr render_cells(const sheet_plan& plan, std::vector<bitmap_ptr>& images);

}  // namespace brinzel
