#include "ops/resize.h"

#include "ops/crop.h"

namespace brinzel {

namespace {

// Removes one line of an axis: remove_bmp_row or remove_bmp_col.
using remove_line = int (*)(bitmap&, std::int32_t);

// One halving pass: removes every line at an odd position of the axis as it
// stands, keeping the even positions and the last line (n lines become
// n / 2 + 1). `lines` is the axis' size field, re-read after each removal.
int halve(bitmap& image, const std::uint32_t& lines, remove_line remove) {
  for (std::uint32_t i = 1; i < lines - 1; ++i) {
    if (remove(image, static_cast<std::int32_t>(i)) != 0) return 1;
  }
  return 0;
}

// Removes n - target lines spread evenly, from just below the last line
// toward line 0. The spacing and position are single-precision values,
// rounded after every operation: which lines survive depends on it.
// Each removed index is below the one before, so later indices never shift.
int remove_spaced(bitmap& image, const std::uint32_t& lines, std::uint32_t target,
                  remove_line remove) {
  const std::uint32_t n = lines;
  if (target >= n) return 0;
  const float step =
      static_cast<float>(static_cast<double>(n - 2) / static_cast<double>(n - target + 1));
  float position = static_cast<float>(static_cast<double>(n - 1) - static_cast<double>(step));
  while (target < lines) {
    if (remove(image, static_cast<std::int32_t>(position)) != 0) return 1;
    position = static_cast<float>(position - step);
  }
  return 0;
}

// Brings one axis down to `target` lines (1 <= target <= lines).
int reduce_axis(bitmap& image, const std::uint32_t& lines, std::uint32_t target,
                remove_line remove) {
  if (target == 1) {
    // Halving never goes below two lines; keep only line 0.
    while (lines > 1) {
      if (remove(image, static_cast<std::int32_t>(lines - 1)) != 0) return 1;
    }
    return 0;
  }
  while (target <= lines / 2) {
    if (halve(image, lines, remove) != 0) return 1;
  }
  return remove_spaced(image, lines, target, remove);
}

// A target takes effect only when it is at least 1 and no larger than the
// axis; anything else (-1 included, as unsigned it exceeds every size)
// leaves the axis alone.
bool applies(std::int32_t target, std::uint32_t lines) {
  return target > 0 && static_cast<std::uint32_t>(target) <= lines;
}

}  // namespace

int resize_bmp(bitmap& image, std::int32_t height_target, std::int32_t width_target,
               int mode) {
  static_cast<void>(mode);  // only one way of resizing exists; every mode means it
  const bool rows = applies(height_target, image.info.height);
  const bool cols = applies(width_target, image.info.width);
  // Rows first, so the column removals run over the reduced number of rows.
  if (rows && reduce_axis(image, image.info.height, static_cast<std::uint32_t>(height_target),
                          remove_bmp_row) != 0) {
    return 1;
  }
  if (cols && reduce_axis(image, image.info.width, static_cast<std::uint32_t>(width_target),
                          remove_bmp_col) != 0) {
    return 1;
  }
  return 0;
}

}  // namespace brinzel
