// Background detection: colour distance, the tolerance rule, and the crop
// rectangle that remains when background lines are stripped from the edges.
#pragma once

#include <cstdint>
#include <memory>

#include "base/report.h"
#include "image/bitmap.h"
#include "ops/background.h"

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
// rounds down; a negative value is only truncated). Used for shown distances
// and aspect-ratio targets; `value` must lie within the range of int64.
[[nodiscard]] std::int64_t round_half_down(double value);

// Finds the rectangle left when background rows and columns are stripped
// from the edges, measured from the background `source`: the colour of pixel
// (x, y) (column x, row y), black, or colour-table entry 0. Prints, through
// `out`, the background-colour line (all sources but black) and one line per
// scan, each for the console and the log. Returns a new rectangle owned by the
// caller (a one-line background image gives reversed bounds on that axis).
// Failures, checked in this order, print one message and return null:
//   no rows or no columns: "\n-E- Bitmap has no pixels to crop";
//   background::pixel with x >= width or y >= height (compared as unsigned, so a
//   negative coordinate is outside): "\n-E- Crop coordinates %d,%d lie
//   outside the %dx%d bitmap" (x, y, width, height);
//   no memory for the rectangle: "\n-E- Could not allocate memory for crop
//   rectangle".
// The first two obtain no memory. The image is only read.
[[nodiscard]] crop_rect_ptr get_crop_rect(const bitmap& image, background source,
                                          std::int32_t tolerance, std::int32_t x,
                                          std::int32_t y, reporter& out);

}  // namespace brinzel
