// Cropping to a rectangle.
//
// The rectangle is normalised per axis first: a reversed axis keeps the
// whole axis; a bound outside the image takes its default (x1, y1: 0;
// x2: width - 1; y2: height - 1).
#pragma once

#include <cstdint>

#include "image/bitmap.h"
#include "ops/detect.h"

namespace brinzel {

// The inclusive area a rectangle keeps once it is fitted to the image.
struct kept_area {
  std::uint32_t left;
  std::uint32_t right;
  std::uint32_t top;
  std::uint32_t bottom;
};

// Fits `rect` to an image of width x height as both crops do (see above).
[[nodiscard]] kept_area normalise_rect(const crop_rect& rect, std::uint32_t width,
                                       std::uint32_t height);

// Fast form: builds a copy of the kept area, then releases the old picture.
// 0 on success; 1, silently and with the image unchanged, when the copy's
// storage cannot be had.
[[nodiscard]] int crop_bmp(bitmap& image, const crop_rect& rect);

// In-place form, linear in the pixels: removes rows from the bottom, then
// from the top, then columns from the right, then from the left, printing
// through `out` "  Row ", "Done...Col " and "Done..." (console and log) and
// "%4d\b\b\b\b" progress for each removal (console only). The removals are carried out together, in place
// and in time linear in the pixels; they obtain no memory, so the result is
// always 0. Removed rows are released; kept rows keep their blocks and
// their room (image/bitmap.h).
[[nodiscard]] int crop_in_place(bitmap& image, const crop_rect& rect, reporter& out);

}  // namespace brinzel
