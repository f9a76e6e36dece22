// Tolerance colour conversion: pixels close to the background colour become
// exactly the background colour.
#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "ops/background.h"

namespace brinzel {

// In place, one pass, no memory obtained, nothing printed. background::pixel:
// the background is the entry of the top-left pixel; background::black: black
// (the first black entry, or the entry of the first pixel within tolerance of
// black, which is then blackened with its reserved byte kept; at most one
// entry changes); background::entry_zero: entry `default_entry` (0 unless
// the run found another default background). A negative tolerance changes
// nothing. An image without pixels is left unchanged.
// Returns the entry that served as the background (also with a negative
// tolerance), or -1 when there was none: an image without pixels, or
// background::black without a black entry and without a pixel within
// tolerance of black.
int convert_tolerance(bitmap& image, background source, std::int32_t tolerance,
                      std::uint8_t default_entry = 0);

}  // namespace brinzel
