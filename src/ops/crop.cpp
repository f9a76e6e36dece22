#include "ops/crop.h"

#include <charconv>
#include <cstring>
#include <string>

#include "image/alloc.h"
#include "base/report.h"
#include "ops/compact.h"

namespace brinzel {

// Fits `rect` to an image of width x height, each axis on its own. A
// reversed axis keeps the whole axis. Then, independently, a bound outside
// the image takes its default: a first bound falls back to 0 (not to the far
// edge), a second bound to the last line. All comparisons are unsigned.
kept_area normalise_rect(const crop_rect& rect, std::uint32_t width, std::uint32_t height) {
  kept_area area{rect.x1, rect.x2, rect.y1, rect.y2};
  if (area.right < area.left) {
    area.left = 0;
    area.right = width - 1;
  }
  if (area.bottom < area.top) {
    area.top = 0;
    area.bottom = height - 1;
  }
  if (area.left >= width) area.left = 0;
  if (area.right >= width) area.right = width - 1;
  if (area.top >= height) area.top = 0;
  if (area.bottom >= height) area.bottom = height - 1;
  return area;
}

namespace {

// Prints a removal's progress number over the previous one (console
// only): "%4d\b\b\b\b", the number as a signed int right-aligned in four
// places. Written without a format pass, as there is one per removed line.
void show_progress(std::uint32_t number, reporter& out) {
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(number));
  const auto length = static_cast<std::size_t>(end.ptr - digits);
  std::string text(length < 4 ? 4 - length : 0, ' ');
  text.append(digits, length);
  text.append("\b\b\b\b");
  out.console(text);
}

}  // namespace

int crop_bmp(bitmap& image, const crop_rect& rect) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  const kept_area area = normalise_rect(rect, width, height);
  const std::uint32_t new_width = area.right - area.left + 1;
  const std::uint32_t new_height = area.bottom - area.top + 1;

  // Silent: the caller falls back to the in-place crop.
  std::uint8_t** new_rows = allocate_rows(new_height, new_width, allocation_messages{});
  if (new_rows == nullptr) return 1;
  for (std::uint32_t y = 0; y < new_height; ++y) {
    std::memcpy(new_rows[y], image.rows[area.top + y] + area.left, new_width);
  }
  image.replace_rows(new_rows, new_width, new_height, new_width);
  return 0;
}

int crop_in_place(bitmap& image, const crop_rect& rect, reporter& out) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  const kept_area area = normalise_rect(rect, width, height);
  // Counts in unsigned arithmetic: an empty axis gives 0 removals.
  const std::uint32_t rows_below = height - 1 - area.bottom;
  const std::uint32_t cols_right = width - 1 - area.right;

  // The progress shows the removals one by one, as remove_bmp_row and
  // remove_bmp_col would take them: bottom rows from the last upward, then
  // the top rows, each then at index 0; the same for the columns. They are
  // carried out at once, in place, without obtaining memory.
  out.to_both("  Row ");
  for (std::uint32_t k = 0; k < rows_below; ++k) show_progress(height - 1 - k, out);
  for (std::uint32_t k = 0; k < area.top; ++k) show_progress(k, out);
  keep_row_range(image, area.top, area.bottom - area.top + 1);

  out.to_both("Done...Col ");
  for (std::uint32_t k = 0; k < cols_right; ++k) show_progress(width - 1 - k, out);
  for (std::uint32_t k = 0; k < area.left; ++k) show_progress(k, out);
  keep_column_range(image, area.left, area.right - area.left + 1);

  out.to_both("Done...");
  return 0;
}

}  // namespace brinzel
