/*
 * Finds an earlier frame with the same size, pixels and colour table as a new one. add files each
 * frame's input position and table under a digest of its size and rows. find takes the digest's
 * bucket and confirms each candidate pixel by pixel. It keeps the lowest matching position, so
 * callers should find before adding each frame.
 */
#include "sheet/duplicates.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace brinzel {

namespace {

std::uint64_t digest(const bitmap& image) {
  // Seeding with the size keeps images whose rows hash alike but whose sizes differ apart.
  std::uint64_t h = (std::uint64_t{image.width} << 32) ^ image.height;
  const std::hash<std::string_view> hash;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Hashes `width` bytes per row, one byte per pixel.
    const std::string_view row(reinterpret_cast<const char*>(image.rows[y]), image.width);
    h = (h ^ hash(row)) * 0x100000001B3ull;
  }
  return h;
}

bool same_pixels(const bitmap& a, const bitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (std::uint32_t y = 0; y < a.height; ++y)
    if (a.width > 0 && std::memcmp(a.rows[y], b.rows[y], a.width) != 0) return false;
  return true;
}

}  // namespace

std::optional<std::size_t> duplicate_finder::find(const bitmap& image,
                                                  const std::vector<bitmap_ptr>& held,
                                                  std::size_t table) const {
  const auto [first, last] = by_digest_.equal_range(digest(image));
  std::optional<std::size_t> found;
  for (auto it = first; it != last; ++it) {
    const auto [index, its_table] = it->second;
    // Equal digests can collide, so pixels decide. The lowest index wins whatever order the
    // multimap yields.
    if ((!found || index < *found) && its_table == table && same_pixels(*held[index], image))
      found = index;
  }
  return found;
}

void duplicate_finder::add(std::size_t index, const bitmap& image, std::size_t table) {
  by_digest_.emplace(digest(image), std::pair{index, table});
}

}  // namespace brinzel
