#include "cli/sheet.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "image/alloc.h"
#include "image/report.h"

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

sheet_rows::~sheet_rows() {
  for (std::size_t k = 0; k < count_; ++k) {
    release_rows(entries_[k].record.rows, entries_[k].record.info.height);
    release(entries_[k].record.color_info);
  }
  release(entries_);
}

bool sheet_rows::grow() {
  entry* larger = allocate<entry>(count_ + 1);
  if (larger == nullptr) {
    to_both("\n-E- Could not allocate memory for row table");
    return false;
  }
  std::copy(entries_, entries_ + count_, larger);
  release(entries_);
  entries_ = larger;
  ++count_;
  return true;
}

void sheet_rows::adopt_last(bitmap_ptr image) {
  bitmap* record = image.release();
  // The record's blocks may be longer than its width, with other bytes past
  // it (after an in-place crop or resize): the room counted is the width.
  entries_[count_ - 1] = entry{*record, record->info.height, record->info.width};
  release(record);
}

int sheet_rows::append_to_last(const bitmap& image) {
  entry& row = entries_[count_ - 1];
  bitmap& target = row.record;
  const std::uint32_t wd = target.info.width;
  const std::uint32_t hd = target.info.height;
  const std::uint32_t ws = image.info.width;
  const std::uint32_t hs = image.info.height;
  const std::uint64_t width = std::uint64_t{wd} + ws;
  const std::uint32_t height = std::max(hd, hs);
  if (width > largest_size) {
    report_table_failure();
    return 1;
  }

  // The row table first, as cat_bmp allocates it first. A larger table
  // changes nothing in the picture, so it replaces the old one at once.
  if (height > row.table_room) {
    const std::uint32_t room = grown_room(row.table_room, height);
    std::uint8_t** table = allocate<std::uint8_t*>(room);
    if (table == nullptr) {
      report_table_failure();
      return 1;
    }
    std::copy(target.rows, target.rows + hd, table);
    release(target.rows);
    target.rows = table;
    row.table_room = room;
  }

  // Then the pixel rows, from the top: wider blocks for the rows there are,
  // one at a time, and new blocks for rows below them. A row already widened
  // when a later one fails keeps its wider block, which shows nothing new.
  if (width > row.pixel_room) {
    const std::uint32_t room = grown_room(row.pixel_room, width);
    for (std::uint32_t y = 0; y < hd; ++y) {
      if (!widen_row(target.rows[y], wd, room)) {
        report_row_failure(y);
        return 1;
      }
    }
    row.pixel_room = room;
  }
  for (std::uint32_t y = hd; y < height; ++y) {
    target.rows[y] = allocate<std::uint8_t>(row.pixel_room);
    if (target.rows[y] == nullptr) {
      report_row_failure(y);
      for (std::uint32_t k = y; k > hd; --k) release(target.rows[k - 1]);
      return 1;
    }
  }

  // Rows below the image keep their zeros past the old width.
  for (std::uint32_t y = 0; y < hs; ++y) {
    if (ws > 0) std::memcpy(target.rows[y] + wd, image.rows[y], ws);
  }
  target.info.width = static_cast<std::uint32_t>(width);
  target.info.height = height;
  return 0;
}

int sheet_rows::stack() {
  if (count_ < 2) return 0;
  std::uint64_t height = 0;
  std::uint32_t width = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    height += entries_[k].record.info.height;
    width = std::max(width, entries_[k].record.info.width);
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
    entry& row = entries_[k];
    bitmap& record = row.record;
    if (row.pixel_room < width) {
      for (std::uint32_t y = 0; y < record.info.height; ++y) {
        if (!widen_row(record.rows[y], record.info.width, width)) {
          report_row_failure(top + y);
          release(table);
          return 1;
        }
      }
      row.pixel_room = width;
    }
    top += record.info.height;
  }

  top = 0;
  for (std::size_t k = 0; k < count_; ++k) {
    bitmap& record = entries_[k].record;
    std::copy(record.rows, record.rows + record.info.height, table + top);
    top += record.info.height;
    release(record.rows);
    record.rows = nullptr;
    record.info.height = 0;
    if (k > 0) {
      release(record.color_info);
      record.color_info = nullptr;
    }
  }
  entry& sheet = entries_[0];
  sheet.record.rows = table;
  sheet.record.info.width = width;
  sheet.record.info.height = static_cast<std::uint32_t>(height);
  sheet.table_room = static_cast<std::uint32_t>(height);
  sheet.pixel_room = width;
  return 0;
}

}  // namespace brinzel
