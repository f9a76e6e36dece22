#include "ops/resize.h"

#include "ops/compact.h"

namespace brinzel {

namespace {

// The number of halving passes that bring `lines` down until the target is
// more than half of what is left; each pass turns n lines into n / 2 + 1.
std::uint32_t halving_passes(std::uint32_t lines, std::uint32_t target) {
  std::uint32_t passes = 0;
  while (target <= lines / 2) {
    lines = lines / 2 + 1;
    ++passes;
  }
  return passes;
}

// Removes n - target lines spread evenly, from just below the last line
// toward line 0. The spacing and position are single-precision values,
// rounded after every operation: which lines survive depends on it. Each
// index counts the lines as they stand after the removals before it.
void remove_spaced(bitmap& image, axis which, std::uint32_t target) {
  line_remover remover(image, which);
  const std::uint32_t n = remover.lines();
  if (target < n) {
    const float step =
        static_cast<float>(static_cast<double>(n - 2) / static_cast<double>(n - target + 1));
    float position = static_cast<float>(static_cast<double>(n - 1) - static_cast<double>(step));
    while (target < remover.lines()) {
      // On long axes the rounding drifts and the last position can fall
      // just below 0: that removal takes line 0.
      const std::int32_t index = static_cast<std::int32_t>(position);
      remover.remove(index < 0 ? 0u : static_cast<std::uint32_t>(index));
      position = static_cast<float>(position - step);
    }
  }
  remover.finish();
}

// Brings one axis down to `target` lines (1 <= target <= lines): halving
// passes while the target is at most half the lines, then one spaced pass.
void reduce_axis(bitmap& image, axis which, std::uint32_t target) {
  const std::uint32_t lines = which == axis::rows ? image.height : image.width;
  if (target == 1) {
    // Halving never goes below two lines; keep only line 0.
    if (which == axis::rows)
      keep_row_range(image, 0, 1);
    else
      keep_column_range(image, 0, 1);
    return;
  }
  const std::uint32_t passes = halving_passes(lines, target);
  if (which == axis::rows)
    halve_rows(image, passes);
  else
    halve_columns(image, passes);
  remove_spaced(image, which, target);
}

// A target takes effect only when it is at least 1 and no larger than the
// axis; anything else (-1 included, as unsigned it exceeds every size)
// leaves the axis alone.
bool applies(std::int32_t target, std::uint32_t lines) {
  return target > 0 && static_cast<std::uint32_t>(target) <= lines;
}

}  // namespace

int resize_bmp(bitmap& image, std::int32_t height_target, std::int32_t width_target) {
  const bool rows = applies(height_target, image.height);
  const bool cols = applies(width_target, image.width);
  // Rows first, so the columns are moved in the reduced number of rows.
  if (rows) reduce_axis(image, axis::rows, static_cast<std::uint32_t>(height_target));
  if (cols) reduce_axis(image, axis::columns, static_cast<std::uint32_t>(width_target));
  return 0;
}

}  // namespace brinzel
