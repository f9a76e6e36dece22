// Shrinking by deleting whole rows and columns.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel {

// Reduces the height to `height_target` rows, then the width to
// `width_target` columns. A target of 0 or less, or larger than the axis
// (compared unsigned, so -1 never changes anything), leaves that axis alone.
// A target of 1 on an axis of two or more lines keeps only line 0.
// Only mode 0 exists; any other mode is treated as 0. 0 when done; 1 when
// a removal failed (its message printed; the image may then only be
// destroyed).
[[nodiscard]] int resize_bmp(bitmap& image, std::int32_t height_target,
                             std::int32_t width_target, int mode);

}  // namespace brinzel
