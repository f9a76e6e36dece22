#include "sheet/rows.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/alloc.h"
#include "base/report.h"

namespace brinzel {

namespace {

constexpr std::uint64_t largest_size = std::numeric_limits<std::uint32_t>::max();

// Room for `needed` when `room` is too small: twice the room, or what is
// needed if that is more, within 32 bits (needed itself always fits).
std::uint32_t grown_room(std::uint32_t room, std::uint64_t needed) {
  const std::uint64_t doubled = std::min<std::uint64_t>(std::uint64_t{room} * 2, largest_size);
  return static_cast<std::uint32_t>(std::max(doubled, needed));
}

void report_table_failure() { to_both("\n-E- Could not allocate new pixel row array (cat_bmp)"); }

void report_row_failure(std::uint64_t row) {
  to_both("\n-E- NULL pointer returned for row %d (cat_bmp)", static_cast<int>(row));
}

// Replaces pixel row `row` by a block of `room` bytes holding its first
// `width` bytes, the rest 0. False when the block cannot be had (the row
// is then as it was).
bool widen_row(std::uint8_t*& row, std::uint32_t width, std::uint32_t room) {
  std::uint8_t* wider = allocate<std::uint8_t>(room);
  if (wider == nullptr) return false;
  if (width > 0) std::memcpy(wider, row, width);
  release(row);
  row = wider;
  return true;
}

}  // namespace

sheet_rows::~sheet_rows() { release(entries_); }

bool sheet_rows::grow() {
  bitmap* larger = allocate<bitmap>(count_ + 1);
  if (larger == nullptr) {
    to_both("\n-E- Could not allocate memory for row table");
    return false;
  }
  std::move(entries_, entries_ + count_, larger);
  release(entries_);
  entries_ = larger;
  ++count_;
  return true;
}

void sheet_rows::adopt_last(bitmap_ptr image) {
  bitmap& row = entries_[count_ - 1];
  row = std::move(*image);
  // The record's blocks may be longer than its width, with other bytes past
  // it (after an in-place crop or resize): the room counted is the width.
  row.table_room = row.height;
  row.row_room = row.width;
}

int sheet_rows::append_to_last(const bitmap& image) {
  bitmap& target = entries_[count_ - 1];
  const std::uint32_t wd = target.width;
  const std::uint32_t hd = target.height;
  const std::uint32_t ws = image.width;
  const std::uint32_t hs = image.height;
  const std::uint64_t width = std::uint64_t{wd} + ws;
  const std::uint32_t height = std::max(hd, hs);
  if (width > largest_size) {
    report_table_failure();
    return 1;
  }

  // The row table first, as cat_bmp allocates it first. A larger table
  // changes nothing in the picture, so it replaces the old one at once.
  if (height > target.table_room) {
    const std::uint32_t room = grown_room(target.table_room, height);
    std::uint8_t** table = allocate<std::uint8_t*>(room);
    if (table == nullptr) {
      report_table_failure();
      return 1;
    }
    std::copy(target.rows, target.rows + hd, table);
    release(target.rows);
    target.rows = table;
    target.table_room = room;
  }

  // Then the pixel rows, from the top: wider blocks for the rows there are,
  // one at a time, and new blocks for rows below them. A row already widened
  // when a later one fails keeps its wider block, which shows nothing new.
  if (width > target.row_room) {
    const std::uint32_t room = grown_room(target.row_room, width);
    for (std::uint32_t y = 0; y < hd; ++y) {
      if (!widen_row(target.rows[y], wd, room)) {
        report_row_failure(y);
        return 1;
      }
    }
    target.row_room = room;
  }
  allocation_messages messages;
  messages.row = [](std::uint32_t y, std::uint64_t) { report_row_failure(y); };
  if (!allocate_row_range(target.rows, hd, height, target.row_room, messages)) return 1;

  // Rows below the image keep their zeros past the old width.
  for (std::uint32_t y = 0; y < hs; ++y) {
    if (ws > 0) std::memcpy(target.rows[y] + wd, image.rows[y], ws);
  }
  target.width = static_cast<std::uint32_t>(width);
  target.height = height;
  return 0;
}

int sheet_rows::stack() {
  if (count_ < 2) return 0;
  std::uint64_t height = 0;
  std::uint32_t width = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    height += entries_[k].height;
    width = std::max(width, entries_[k].width);
  }
  std::uint8_t** table = height > largest_size ? nullptr : allocate<std::uint8_t*>(height);
  if (table == nullptr) {
    report_table_failure();
    return 1;
  }

  // Rows whose room is narrower than the sheet widen, one pixel row at a
  // time; the others hand over their pixel rows as they are.
  std::uint64_t top = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    bitmap& record = entries_[k];
    if (record.row_room < width) {
      for (std::uint32_t y = 0; y < record.height; ++y) {
        if (!widen_row(record.rows[y], record.width, width)) {
          report_row_failure(top + y);
          release(table);
          return 1;
        }
      }
      record.row_room = width;
    }
    top += record.height;
  }

  top = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    bitmap& record = entries_[k];
    std::copy(record.rows, record.rows + record.height, table + top);
    top += record.height;
    release(record.rows);
    record.rows = nullptr;
    record.height = 0;
    if (k > 0) {
      release(record.colors.entries);
      record.colors.entries = nullptr;
    }
  }
  // The rows now belong to the table: record k holds none.
  entries_[0].replace_rows(table, width, static_cast<std::uint32_t>(height), width);
  return 0;
}

}  // namespace brinzel
