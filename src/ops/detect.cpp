#include "ops/detect.h"

#include <cmath>

#include "image/alloc.h"
#include "base/report.h"

namespace brinzel {

void crop_rect_deleter::operator()(crop_rect* rect) const noexcept { release(rect); }

namespace {

// The distance for a sum of squared differences: the sum is exact, the root
// is taken in double precision and kept as a float.
float distance_of_sum(std::int32_t sum_of_squares) {
  return static_cast<float>(std::sqrt(static_cast<double>(sum_of_squares)));
}

std::int32_t square(std::int32_t v) { return v * v; }

// Walks lines of one image, measuring each pixel against the background
// colour, and remembers the pixel examined last for the scan reports.
class line_tester {
 public:
  line_tester(const bitmap& image, background source, std::int32_t tolerance,
              std::uint8_t reference_index)
      : image_(image),
        tolerance_(tolerance),
        against_black_(source == background::black),
        reference_index_(reference_index),
        reference_(image.colors.entries[reference_index]) {}

  // True when every pixel of `row` lies within tolerance; stops at the
  // first pixel that does not.
  bool row_is_background(std::uint32_t row) {
    const std::uint8_t* pixels = image_.rows[row];
    for (std::uint32_t x = 0; x < image_.width; ++x)
      if (!examine(pixels[x])) return false;
    return true;
  }

  // The same for `column`, always over the whole height.
  bool column_is_background(std::uint32_t column) {
    for (std::uint32_t y = 0; y < image_.height; ++y)
      if (!examine(image_.rows[y][column])) return false;
    return true;
  }

  // One report line: the pixel examined last, its colour and its distance.
  void report(const char* scan, reporter& out) const {
    const color_entry& entry = image_.colors.entries[last_index_];
    out.to_both("\n      > %s - #%3d (R=%3d, G=%3d, B=%3d) - Tolerance %3d", scan,
            static_cast<int>(last_index_), entry.red, entry.green, entry.blue,
            static_cast<int>(round_half_down(last_distance_)));
  }

 private:
  bool examine(std::uint8_t index) {
    float distance = 0.0f;
    if (against_black_)
      distance = color_distance(image_.colors.entries[index]);
    else if (index != reference_index_)
      distance = color_distance(image_.colors.entries[index], reference_);
    last_index_ = index;
    last_distance_ = distance;
    return within_tolerance(distance, tolerance_);
  }

  const bitmap& image_;
  std::int32_t tolerance_;
  bool against_black_;
  std::uint8_t reference_index_;
  color_entry reference_;
  std::uint8_t last_index_ = 0;
  float last_distance_ = 0.0f;
};

}  // namespace

float color_distance(const color_entry& a, const color_entry& b) {
  return distance_of_sum(square(a.red - b.red) + square(a.green - b.green) +
                         square(a.blue - b.blue));
}

float color_distance(const color_entry& a) {
  return distance_of_sum(square(a.red) + square(a.green) + square(a.blue));
}

bool within_tolerance(float distance, std::int32_t tolerance) {
  if (tolerance < 0) return false;
  return static_cast<double>(distance) <= static_cast<double>(tolerance);
}

std::int64_t round_half_down(double value) {
  auto whole = static_cast<std::int64_t>(value);
  if (value - static_cast<double>(whole) > 0.5) ++whole;
  return whole;
}

namespace {

// The rectangle before detection: the whole image. Null after the message
// when the image has no pixels, the point of -crX,Y lies outside it, or the
// rectangle cannot be had; both checks come before the allocation, so a
// refused image costs no memory.
crop_rect_ptr whole_image_rect(const bitmap& image, background source, std::int32_t x,
                               std::int32_t y, reporter& out) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  if (width == 0 || height == 0) {
    out.to_both("\n-E- Bitmap has no pixels to crop");
    return nullptr;
  }
  // Compared as unsigned: a negative coordinate lies outside as well.
  if (source == background::pixel &&
      (static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height)) {
    out.to_both("\n-E- Crop coordinates %d,%d lie outside the %dx%d bitmap", x, y,
            static_cast<int>(width), static_cast<int>(height));
    return nullptr;
  }
  crop_rect_ptr rect(allocate<crop_rect>(1));
  if (!rect) {
    out.to_both("\n-E- Could not allocate memory for crop rectangle");
    return nullptr;
  }
  rect->x1 = 0;
  rect->x2 = width - 1;
  rect->y1 = 0;
  rect->y2 = height - 1;
  return rect;
}

// Moves the rectangle's edges inwards past the background lines, rows from
// the top and the bottom, then columns from the left and the right, each
// scan followed by its report line. A scan keeps at least one line beyond
// the bound the one before it left.
void shrink_to_content(line_tester& lines, std::uint32_t width, std::uint32_t height,
                       crop_rect& rect, reporter& out) {
  // Rows from the top: row 0 always, then on up to row height - 2.
  const std::uint32_t last_row = height >= 2 ? height - 2 : 0;
  for (std::uint32_t row = 0; row <= last_row && lines.row_is_background(row); ++row) ++rect.y1;
  lines.report("ROW Low-to-High", out);

  // Rows from the bottom, never reaching row y1 + 1.
  for (std::uint64_t row = height - 1; row > std::uint64_t{rect.y1} + 1; --row) {
    if (!lines.row_is_background(static_cast<std::uint32_t>(row))) break;
    --rect.y2;
  }
  lines.report("ROW High-to-Low", out);

  const std::uint32_t last_column = width >= 2 ? width - 2 : 0;
  for (std::uint32_t column = 0; column <= last_column && lines.column_is_background(column);
       ++column)
    ++rect.x1;
  lines.report("COL Low-to-High", out);

  for (std::uint64_t column = width - 1; column > std::uint64_t{rect.x1} + 1; --column) {
    if (!lines.column_is_background(static_cast<std::uint32_t>(column))) break;
    --rect.x2;
  }
  lines.report("COL High-to-Low", out);
}

}  // namespace

crop_rect_ptr get_crop_rect(const bitmap& image, background source, std::int32_t tolerance,
                            std::int32_t x, std::int32_t y, reporter& out) {
  crop_rect_ptr rect = whole_image_rect(image, source, x, y, out);
  if (!rect) return nullptr;
  // Type 2 measures from black and has no reference index; type 1 takes the
  // pixel at (x, y); anything else takes entry 0.
  std::uint8_t reference_index = 0;
  if (source == background::pixel) reference_index = image.rows[y][x];
  if (source != background::black) {
    const color_entry& entry = image.colors.entries[reference_index];
    out.to_both("\n      > Cropping color  - #%3d (R=%3d, G=%3d, B=%3d)",
            static_cast<int>(reference_index), entry.red, entry.green, entry.blue);
  }
  line_tester lines(image, source, tolerance, reference_index);
  shrink_to_content(lines, image.width, image.height, *rect, out);
  return rect;
}

}  // namespace brinzel
