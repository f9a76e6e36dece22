// The rows of the sheet while it is assembled, and their stacking.
//
// The picture is the one that joining every image to the right of its row
// with cat_bmp (cat_type 0) and stacking the rows with cat_bmp (cat_type 1)
// gives: images aligned at the top of their row, rows aligned at the left,
// index 0 wherever no image lies. The messages are cat_bmp's. What differs
// is the cost: cat_bmp copies the whole growing row for every image and the
// whole growing sheet for every row. Here every row keeps room to spare at
// the end of its row table and of its pixel rows, doubling it when it runs
// out, so that each placed pixel is copied a bounded number of times; and
// the rows are stacked at once by moving their pixel rows into one table.
//
// Memory: a row holds less than twice its pixels; stacking adds one row
// table for the sheet and one pixel row at a time, for a row whose room is
// narrower than the sheet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/bitmap.h"

namespace brinzel {

class sheet_rows {
 public:
  sheet_rows() = default;
  sheet_rows(const sheet_rows&) = delete;
  sheet_rows& operator=(const sheet_rows&) = delete;
  ~sheet_rows();

  // Makes room for one more row, which is empty until adopt_last. False
  // after printing "\n-E- Could not allocate memory for row table"
  // (console, then log); the rows are then as before.
  [[nodiscard]] bool grow();

  // Moves the record into the last row: the row takes its palette and
  // pixel rows, and the record's own block is released.
  void adopt_last(bitmap_ptr image);

  // Places `image` to the right of the last row, aligned at the top (the
  // row's picture and size as cat_bmp(image, row, 0) leaves them). The
  // image is only read. 0 on success; 1 after printing, as cat_bmp does,
  // "\n-E- Could not allocate new pixel row array (cat_bmp)" when the row
  // table must grow and cannot (or the joined size does not fit in 32
  // bits), or "\n-E- NULL pointer returned for row %d (cat_bmp)" when a
  // pixel row of the joined row (numbered from its top) cannot be had. On
  // failure the row shows the picture and size it had before.
  [[nodiscard]] int append_to_last(const bitmap& image);

  // Stacks rows 1, 2, ... below row 0, aligned at the left; row 0 then
  // holds the sheet and keeps its palette (colour table and alpha), and the
  // other rows are released. Nothing to do with one row. 0 on success; 1
  // after printing "\n-E- Could not allocate new pixel row array (cat_bmp)"
  // when the sheet's row table cannot be had (or its height does not fit in
  // 32 bits), or "\n-E- NULL pointer returned for row %d (cat_bmp)" when a
  // pixel row that must widen to the sheet's width cannot (numbered from
  // the sheet's top). On failure the rows show the pictures they had.
  [[nodiscard]] int stack();

  // Row k (0 <= k < count()); after stack(), row 0 is the sheet.
  [[nodiscard]] const bitmap& row(std::size_t k) const { return entries_[k]; }
  [[nodiscard]] bitmap& row(std::size_t k) { return entries_[k]; }
  [[nodiscard]] std::size_t count() const { return count_; }

 private:
  // Each row's table_room and row_room count the room it has to spare; the
  // bytes of a pixel row from the width up to row_room are 0.
  bitmap* entries_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace brinzel
