// Test oracles: the straightforward forms of what the program does faster.
// Joining with cat_bmp copies the whole growing picture for every join, and
// removing one row or column at a time reallocates for every removal; the
// sheet rows (sheet/rows.h) and the in-place compaction (ops/compact.h) must
// give the same pictures, and the messages they print are cat_bmp's.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel::test {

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

// Removes row `index` (0 <= index < height). All-or-nothing: on failure
// prints "\n-E- Could not allocate new pixel row array" and returns 1 with
// the image unchanged.
[[nodiscard]] int remove_bmp_row(bitmap& image, std::int32_t index);

// Removes column `index` (0 <= index < width). On failure prints
// "\n-E- NULL pointer returned for row %d" and returns 1; the image may then
// only be destroyed.
[[nodiscard]] int remove_bmp_col(bitmap& image, std::int32_t index);

}  // namespace brinzel::test
