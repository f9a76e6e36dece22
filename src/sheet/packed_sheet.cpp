#include "sheet/packed_sheet.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

#include "base/report.h"
#include "image/bmp.h"

namespace brinzel {

namespace {

// A digest of the frame's size and pixels, to find candidates quickly;
// equality is then checked pixel by pixel.
std::uint64_t digest(const bitmap& image) {
  std::uint64_t h = (std::uint64_t{image.width} << 32) ^ image.height;
  const std::hash<std::string_view> hash;
  for (std::uint32_t y = 0; y < image.height; ++y) {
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

// Copies `frame` into `sheet` with its top-left pixel at (x, y), each
// edge pixel repeated `e` times outward (corners too).
void place(const bitmap& frame, bitmap& sheet, std::uint32_t x, std::uint32_t y, std::uint32_t e) {
  if (frame.width == 0 || frame.height == 0) return;
  for (std::uint32_t row = 0; row < frame.height + 2 * e; ++row) {
    const std::uint32_t from = std::min(row > e ? row - e : 0, frame.height - 1);
    const std::uint8_t* source = frame.rows[from];
    std::uint8_t* target = sheet.rows[y - e + row] + x - e;
    std::memset(target, source[0], e);
    std::memcpy(target + e, source, frame.width);
    std::memset(target + e + frame.width, source[frame.width - 1], e);
  }
}

}  // namespace

std::optional<std::size_t> packed_frames::same_as(const bitmap& image) const {
  const auto [first, last] = by_hash_.equal_range(digest(image));
  std::optional<std::size_t> found;
  for (auto it = first; it != last; ++it)
    if (same_pixels(*frames_[it->second], image) && (!found || it->second < *found)) found = it->second;
  return found;
}

void packed_frames::keep(std::size_t index, bitmap_ptr image) {
  if (frames_.size() <= index) frames_.resize(index + 1);
  by_hash_.emplace(digest(*image), index);
  frames_[index] = std::move(image);
}

bitmap_ptr packed_frames::render(const sheet_plan& plan) {
  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for bitmap structure"); };
  messages.colors = [] { to_both("-E- Could not allocate memory for color info"); };
  messages.table = [] { to_both("\n-E- Could not allocate new pixel row array"); };
  messages.row = report_row_failure;
  bitmap_ptr sheet = create_bitmap(plan.width, plan.height, plan.bit_count, messages);
  if (!sheet) return nullptr;
  // The sheet keeps the first frame's colour table and codec data, as a
  // sheet in rows does.
  const bitmap& first = *frames_.front();
  std::copy(first.color_info, first.color_info + color_count(first.bit_count), sheet->color_info);
  sheet->codec = first.codec;
  for (std::size_t k = 0; k < frames_.size(); ++k) {
    if (!frames_[k]) continue;
    const planned_frame& f = plan.frames[k];
    place(*frames_[k], *sheet, f.cell.x, f.cell.y, f.extrusion);
    frames_[k].reset();
  }
  by_hash_.clear();
  return sheet;
}

}  // namespace brinzel
