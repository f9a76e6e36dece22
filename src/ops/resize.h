// Shrinking by deleting whole rows and columns.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel {

// Reduces the height to `height_target` rows, then the width to
// `width_target` columns. A target of 0 or less, or larger than the axis
// (compared unsigned, so -1 never changes anything), leaves that axis alone.
// A target of 1 on an axis of two or more lines keeps only line 0.
// The lines removed are
// those that removing one line at a time would remove (halving passes, then
// one spaced pass); they are removed together, in place and in time linear
// in the pixels, without obtaining memory, so the result is always 0.
// Removed rows are released; kept rows keep their blocks and their room
// (image/bitmap.h).
[[nodiscard]] int resize_bmp(bitmap& image, std::int32_t height_target,
                             std::int32_t width_target);

}  // namespace brinzel
