// Joining two images.
#pragma once

#include "image/bitmap.h"

namespace brinzel {

// Places `source` to the right of `target` (cat_type 0, aligned at the top)
// or below it (cat_type 1, aligned at the left); pixels neither covers are
// index 0. The target takes the joined picture in a new row table with new
// rows (its old ones are released after the copy) and keeps its other fields
// and colour table; the source is only read and keeps all of its storage.
// 0 on success; 1 after printing (console, then log)
// "-E- Unknown concatenation type %d", "\n-E- Could not allocate new pixel
// row array (cat_bmp)" (also when the joined width or height does not fit in
// 32 bits) or "\n-E- NULL pointer returned for row %d (cat_bmp)", with both
// images exactly as before and nothing left allocated.
[[nodiscard]] int cat_bmp(const bitmap& source, bitmap& target, int cat_type);

}  // namespace brinzel
