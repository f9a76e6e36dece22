// Background detection: colour distance, the tolerance rule, and the crop
// rectangle that remains when background lines are stripped from the edges.
#pragma once

#include <cstdint>
#include <memory>

#include "image/bitmap.h"

namespace brinzel {

// Inclusive bounds; columns from the left, rows from the top, from 0.
struct crop_rect {
  std::uint32_t x1;
  std::uint32_t x2;
  std::uint32_t y1;
  std::uint32_t y2;
};

struct crop_rect_deleter {
  void operator()(crop_rect* rect) const noexcept;
};
using crop_rect_ptr = std::unique_ptr<crop_rect, crop_rect_deleter>;

// Euclidean distance over red, green and blue, as a 32-bit float
// (square root taken in double precision).
[[nodiscard]] float color_distance(const color_entry& a, const color_entry& b);
// Distance of an entry from black.
[[nodiscard]] float color_distance(const color_entry& a);

// A distance is within tolerance when it is <= tolerance; a negative
// tolerance admits nothing.
[[nodiscard]] bool within_tolerance(float distance, std::int32_t tolerance);

// Integer part plus 1 when the fraction is greater than 0.5 (an exact half
// rounds down). Used for shown distances and aspect-ratio targets.
[[nodiscard]] std::int64_t round_half_down(double value);

// Finds the rectangle left when background rows and columns are stripped
// from the edges. crop_type: 1 = colour of pixel (x, y), 2 = black,
// 0 = colour-table entry 0. Prints the background-colour line (types 0 and
// 1) and one line per scan, console then log. Returns a new rectangle owned
// by the caller, or null after printing "\n-E- Could not allocate memory for
// crop rectangle", "\n-E- Crop coordinates %d,%d lie outside the %dx%d
// bitmap" or "\n-E- Bitmap has no pixels to crop". The image is only read.
[[nodiscard]] crop_rect_ptr get_crop_rect(const bitmap& image, int crop_type,
                                          std::int32_t tolerance, std::int32_t x,
                                          std::int32_t y);

}  // namespace brinzel
