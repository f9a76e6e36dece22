#include "ops/concat.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "image/alloc.h"
#include "base/report.h"

namespace brinzel {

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

}  // namespace brinzel
