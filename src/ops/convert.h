// Tolerance colour conversion: pixels close to the background colour become
// exactly the background colour.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel {

// In place, one pass, no memory obtained, nothing printed. crop_type 0: the
// background is entry 0; 1: the entry of the top-left pixel; 2: black (the
// first black entry, or the entry of the first pixel within tolerance of
// black, which is then blackened; at most one entry changes). An image
// without pixels is left unchanged.
void convert_tolerance(bitmap& image, int crop_type, std::int32_t tolerance);

}  // namespace brinzel
