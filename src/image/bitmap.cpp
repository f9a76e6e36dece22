#include "image/bitmap.h"

#include <cstring>

#include "image/alloc.h"
#include "image/report.h"

namespace brinzel {

void release_rows(std::uint8_t** rows, std::uint32_t height) noexcept {
  if (rows == nullptr) return;
  for (std::uint32_t y = 0; y < height; ++y) release(rows[y]);
  release(rows);
}

void destroy_bmp(bitmap* image) noexcept {
  if (image == nullptr) return;
  release_rows(image->rows, image->info.height);
  release(image->color_info);
  release(image);
}

color_entry* copy_color_info(const bitmap& image) {
  const std::uint32_t n = color_count(image.info.bit_count);
  color_entry* copy = allocate<color_entry>(n);
  if (copy == nullptr) {
    to_both("-E- Could not allocate memory for color info");
    return nullptr;
  }
  std::memcpy(copy, image.color_info, n * sizeof(color_entry));
  return copy;
}

int compare_color_info(const bitmap& image, const color_entry* table) {
  const std::uint32_t n = color_count(image.info.bit_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& a = image.color_info[i];
    const color_entry& b = table[i];
    if (a.red != b.red || a.green != b.green || a.blue != b.blue || a.reserved != b.reserved) {
      to_both("  Entry #%d  ", static_cast<int>(i));
      return 0;
    }
  }
  return 1;
}

void color_table_deleter::operator()(color_entry* table) const noexcept { release(table); }

}  // namespace brinzel
