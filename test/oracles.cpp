#include "oracles.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "base/report.h"
#include "image/alloc.h"

namespace brinzel::test {

namespace {

constexpr int cat_side_by_side = 0;
constexpr int cat_below = 1;

// Copies `count` bytes of `from` to `to`, or zeroes them when `from` is null.
void copy_or_clear(std::uint8_t* to, const std::uint8_t* from, std::uint32_t count) {
  if (count == 0) return;
  if (from != nullptr)
    std::memcpy(to, from, count);
  else
    std::memset(to, 0, count);
}

}  // namespace

int cat_bmp(const bitmap& source, bitmap& target, int cat_type) {
  const std::uint64_t ws = source.width;
  const std::uint64_t hs = source.height;
  const std::uint64_t wd = target.width;
  const std::uint64_t hd = target.height;

  std::uint64_t width = 0;
  std::uint64_t height = 0;
  if (cat_type == cat_side_by_side) {
    width = wd + ws;
    height = hd > hs ? hd : hs;
  } else if (cat_type == cat_below) {
    width = wd > ws ? wd : ws;
    height = hd + hs;
  } else {
    to_both("-E- Unknown concatenation type %d", cat_type);
    return 1;
  }

  // A joined size beyond 32 bits cannot be held by the record, let alone
  // allocated: refuse it like a row table that cannot be had.
  allocation_messages messages;
  messages.table = [] { to_both("\n-E- Could not allocate new pixel row array (cat_bmp)"); };
  messages.row = [](std::uint32_t row, std::uint64_t) {
    to_both("\n-E- NULL pointer returned for row %d (cat_bmp)", static_cast<int>(row));
  };
  constexpr std::uint64_t max_size = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t** rows = allocate_rows(width > max_size ? max_size + 1 : height,
                                      static_cast<std::uint32_t>(width), messages);
  if (rows == nullptr) return 1;

  const auto wd32 = static_cast<std::uint32_t>(wd);
  const auto ws32 = static_cast<std::uint32_t>(ws);
  const auto width32 = static_cast<std::uint32_t>(width);
  if (cat_type == cat_side_by_side) {
    // Aligned at the top: target on the left, source on the right.
    for (std::uint64_t y = 0; y < height; ++y) {
      copy_or_clear(rows[y], y < hd ? target.rows[y] : nullptr, wd32);
      copy_or_clear(rows[y] + wd32, y < hs ? source.rows[y] : nullptr, ws32);
    }
  } else {
    // Aligned at the left: target on top, source below. Filled row by row,
    // which gives the same picture as a fill column by column.
    for (std::uint64_t y = 0; y < hd; ++y) {
      copy_or_clear(rows[y], target.rows[y], wd32);
      copy_or_clear(rows[y] + wd32, nullptr, width32 - wd32);
    }
    for (std::uint64_t y = 0; y < hs; ++y) {
      copy_or_clear(rows[hd + y], source.rows[y], ws32);
      copy_or_clear(rows[hd + y] + ws32, nullptr, width32 - ws32);
    }
  }

  target.replace_rows(rows, width32, static_cast<std::uint32_t>(height), width32);
  return 0;
}


int remove_bmp_row(bitmap& image, std::int32_t index) {
  const std::uint32_t height = image.height;
  const auto removed = static_cast<std::uint32_t>(index);

  std::uint8_t** new_rows = allocate<std::uint8_t*>(height - 1);
  if (new_rows == nullptr) {
    to_both("\n-E- Could not allocate new pixel row array");
    return 1;
  }
  // The rows themselves move over as they are; only their pointers are copied.
  for (std::uint32_t y = 0, to = 0; y < height; ++y) {
    if (y != removed) new_rows[to++] = image.rows[y];
  }
  release(image.rows[removed]);
  release(image.rows);
  image.rows = new_rows;
  image.height = height - 1;
  image.table_room = height - 1;
  return 0;
}

int remove_bmp_col(bitmap& image, std::int32_t index) {
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  const auto removed = static_cast<std::uint32_t>(index);

  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* new_row = allocate<std::uint8_t>(width - 1);
    if (new_row == nullptr) {
      // Rows above y are already narrower while width is not: the record is
      // now fit only for release_bitmap, which needs no row lengths.
      to_both("\n-E- NULL pointer returned for row %d", static_cast<int>(y));
      return 1;
    }
    std::uint8_t* old_row = image.rows[y];
    std::memcpy(new_row, old_row, removed);
    std::memcpy(new_row + removed, old_row + removed + 1, width - 1 - removed);
    image.rows[y] = new_row;
    release(old_row);
  }
  image.width = width - 1;
  image.row_room = width - 1;
  return 0;
}

}  // namespace brinzel::test
