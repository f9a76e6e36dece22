#include "sheet/rows.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "oracles.h"
#include "ops/crop.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::pixel_rows;
using test::pixels_of;


struct frame_size {
  std::uint32_t width, height;
};

// Frame i of a layout: every pixel non-zero and telling where it came from,
// so a misplaced byte or a missing 0 shows. Each frame has its own palette
// (colours and alpha); the sheet must keep the first frame's.
bitmap_ptr frame(std::size_t i, frame_size size) {
  std::vector<color_entry> palette = test::numbered_palette(256);
  palette[1].red = static_cast<std::uint8_t>(i);
  bitmap_ptr image = test::make_bitmap_by(
      8, size.width, size.height,
      [i](std::uint32_t x, std::uint32_t y) { return 1 + (i * 37 + x * 5 + y * 11) % 255; }, palette);
  image->colors.alpha = {static_cast<std::uint8_t>(100 + i), 255};
  return image;
}

// The sheet the driver once built: each frame joined to its row with
// cat_bmp (0), the rows stacked with cat_bmp (1).
bitmap_ptr joined_by_cat_bmp(const std::vector<frame_size>& sizes, std::size_t per_row) {
  std::vector<bitmap_ptr> rows;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    bitmap_ptr image = frame(i, sizes[i]);
    if (i % per_row == 0)
      rows.push_back(std::move(image));
    else if (test::cat_bmp(*image, *rows.back(), 0) != 0)
      return nullptr;
  }
  for (std::size_t k = 1; k < rows.size(); ++k)
    if (test::cat_bmp(*rows[k], *rows[0], 1) != 0) return nullptr;
  return std::move(rows[0]);
}

// The same layout through sheet_rows, as the driver places frames now.
// With `ragged`, every frame that starts a row was first cropped in place,
// so its blocks hold other bytes past its width.
int assemble(sheet_rows& sheet, const std::vector<frame_size>& sizes, std::size_t per_row, bool ragged = false) {
  if (!sheet.grow()) return 1;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    bitmap_ptr image;
    if (ragged && i % per_row == 0) {
      // Three more columns, cropped away in place: they stay behind in the
      // blocks past the width (the pattern does not depend on the width).
      image = frame(i, {sizes[i].width + 3, sizes[i].height});
      test::kept_report progress;
      if (crop_in_place(*image, crop_rect{0, sizes[i].width - 1, 0, sizes[i].height - 1}, progress) != 0)
        return 1;
    } else {
      image = frame(i, sizes[i]);
    }
    if (i == 0) {
      sheet.adopt_last(std::move(image));
    } else if (i % per_row == 0) {
      if (!sheet.grow()) return 1;
      sheet.adopt_last(std::move(image));
    } else if (sheet.append_to_last(*image) != 0) {
      return 1;
    }
  }
  return sheet.stack();
}

struct layout {
  const char* name;
  std::vector<frame_size> sizes;
  std::size_t per_row;
};

std::vector<layout> layouts() {
  std::vector<frame_size> many(40, frame_size{3, 2});
  std::vector<frame_size> mixed;
  for (std::uint32_t i = 0; i < 23; ++i) mixed.push_back({1 + (i * 7) % 9, 1 + (i * 5) % 6});
  return {
      {"one frame", {{5, 4}}, 1},
      {"taller frames later", {{3, 2}, {2, 4}, {4, 7}}, 8},
      {"shorter frames later", {{3, 6}, {2, 4}, {4, 1}}, 8},
      {"a column of frames", {{3, 2}, {5, 1}, {2, 3}}, 1},
      {"a wider row below", {{2, 2}, {2, 2}, {9, 3}, {4, 1}}, 2},
      {"the widest row on top", {{9, 3}, {4, 1}, {2, 2}, {1, 5}, {3, 3}}, 2},
      {"forty equal frames, rows of 8", many, 8},
      {"forty equal frames in one row", many, 100},
      {"mixed sizes, rows of 5", mixed, 5},
      {"zero-width frames", {{0, 3}, {2, 2}, {0, 5}, {3, 1}}, 3},
  };
}

TEST(SheetRows, GivesTheSheetThatJoiningWithCatBmpGives) {
  for (const layout& l : layouts()) {
    for (bool ragged : {false, true}) {
      if (ragged && l.name == std::string("zero-width frames")) continue;  // nothing to crop to
      SCOPED_TRACE(std::string(l.name) + (ragged ? ", rows start with in-place-cropped frames" : ""));
      const bitmap_ptr expected = joined_by_cat_bmp(l.sizes, l.per_row);
      ASSERT_TRUE(expected);
      sheet_rows sheet;
      capture out;
      ASSERT_EQ(assemble(sheet, l.sizes, l.per_row, ragged), 0);
      const bitmap& result = sheet.row(0);
      ASSERT_EQ(result.width, expected->width);
      ASSERT_EQ(result.height, expected->height);
      EXPECT_EQ(pixels_of(result), pixels_of(*expected));
      EXPECT_EQ(0, std::memcmp(result.colors.entries, expected->colors.entries, 256 * sizeof(color_entry)));
      EXPECT_EQ(result.colors.alpha, (std::vector<std::uint8_t>{100, 255}));
    }
  }
}

TEST(SheetRows, CopiesEachPixelABoundedNumberOfTimes) {
  // 64 frames of 4 x 3 in one row. Joining with cat_bmp takes a table and
  // 3 rows for each of the 63 joins (252 allocations), copying the whole
  // row each time. Here the row's room doubles, 4 -> 8 -> ... -> 256
  // columns: six times three wider rows, and the table never grows.
  std::vector<bitmap_ptr> frames;
  for (std::size_t i = 0; i < 64; ++i) frames.push_back(frame(i, {4, 3}));
  sheet_rows sheet;
  alloc_faults::reset();
  ASSERT_TRUE(sheet.grow());
  sheet.adopt_last(std::move(frames[0]));
  for (std::size_t i = 1; i < 64; ++i) ASSERT_EQ(sheet.append_to_last(*frames[i]), 0);
  ASSERT_EQ(sheet.stack(), 0);
  const std::uint64_t calls = alloc_faults::calls();
  EXPECT_EQ(calls, 1u + 6u * 3u);  // the row entry, then the widenings
  EXPECT_EQ(sheet.row(0).width, 256u);
}

// Rows of frames as a sheet_rows (frames numbered across the rows) and as
// cat_bmp builds them.
void fill_rows(sheet_rows& sheet, const std::vector<std::vector<frame_size>>& rows, std::size_t& next) {
  for (const auto& row : rows) {
    ASSERT_TRUE(sheet.grow());
    for (std::size_t i = 0; i < row.size(); ++i, ++next) {
      if (i == 0) {
        sheet.adopt_last(frame(next, row[i]));
      } else {
        ASSERT_EQ(sheet.append_to_last(*frame(next, row[i])), 0);
      }
    }
  }
}

bitmap_ptr rows_by_cat_bmp(const std::vector<std::vector<frame_size>>& rows, bool stacked) {
  std::vector<bitmap_ptr> joined;
  std::size_t next = 0;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i, ++next) {
      if (i == 0) {
        joined.push_back(frame(next, row[i]));
      } else {
        EXPECT_EQ(test::cat_bmp(*frame(next, row[i]), *joined.back(), 0), 0);
      }
    }
  }
  if (stacked) {
    for (std::size_t k = 1; k < joined.size(); ++k) EXPECT_EQ(test::cat_bmp(*joined[k], *joined[0], 1), 0);
  }
  return std::move(stacked ? joined[0] : joined.back());
}

TEST(SheetRows, FailuresReportLikeCatBmpAndLeaveThePictures) {
  const std::string table = "\n-E- Could not allocate new pixel row array (cat_bmp)";
  auto row_message = [](int row) { return "\n-E- NULL pointer returned for row " + std::to_string(row) + " (cat_bmp)"; };
  constexpr frame_size stack_all{0xFFFFFFFFu, 0};
  struct failure_case {
    const char* name;
    std::vector<std::vector<frame_size>> rows;  // built before the operation
    frame_size appended;                        // stack_all: stack the rows
    std::uint64_t failing;                      // allocation within the operation
    std::string message;
  };
  const failure_case cases[] = {
      {"append, taller: the row table", {{{3, 2}}}, {2, 4}, 1, table},
      {"append, taller: widening row 0", {{{3, 2}}}, {2, 4}, 2, row_message(0)},
      {"append, taller: widening row 1", {{{3, 2}}}, {2, 4}, 3, row_message(1)},
      {"append, taller: new row 2", {{{3, 2}}}, {2, 4}, 4, row_message(2)},
      {"append, taller: new row 3", {{{3, 2}}}, {2, 4}, 5, row_message(3)},
      {"append, shorter: widening row 0", {{{3, 4}}}, {2, 2}, 1, row_message(0)},
      {"append, shorter: widening row 3", {{{3, 4}}}, {2, 2}, 4, row_message(3)},
      {"append within the room: nothing to allocate", {{{4, 2}, {4, 2}, {4, 2}}}, {4, 1}, 1, ""},
      {"append, taller, within the room: new row 2", {{{4, 2}, {4, 2}, {4, 2}}}, {4, 3}, 2, row_message(2)},
      {"stack: the sheet's table", {{{3, 2}}, {{5, 1}}}, stack_all, 1, table},
      {"stack: widening sheet row 1", {{{3, 2}}, {{5, 1}}}, stack_all, 3, row_message(1)},
      {"stack: widening in a lower row", {{{5, 1}}, {{3, 2}}, {{2, 2}}}, stack_all, 4, row_message(3)},
      {"stack: widening the last row", {{{5, 1}}, {{3, 2}}, {{2, 2}}}, stack_all, 5, row_message(4)},
      {"stack: rows that fit take no new row", {{{2, 3}, {2, 3}}, {{4, 1}}}, stack_all, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool stacking = c.appended.width == stack_all.width;
    sheet_rows sheet;
    std::size_t next = 0;
    fill_rows(sheet, c.rows, next);
    std::vector<pixel_rows> before;
    for (std::size_t k = 0; k < sheet.count(); ++k) before.push_back(pixels_of(sheet.row(k)));
    const bitmap_ptr appended = stacking ? nullptr : frame(next, c.appended);

    capture out;
    alloc_faults::fail_at(c.failing);
    const int result = stacking ? sheet.stack() : sheet.append_to_last(*appended);
    alloc_faults::reset();
    if (c.message.empty()) {
      // The failing allocation is never asked for: the operation completes.
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out.console(), "");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(out.console(), c.message);
      EXPECT_EQ(out.log(), c.message);
      for (std::size_t k = 0; k < sheet.count(); ++k) EXPECT_EQ(pixels_of(sheet.row(k)), before[k]) << "row " << k;
      // What is left is sound: the same operation now completes.
      ASSERT_EQ(stacking ? sheet.stack() : sheet.append_to_last(*appended), 0);
    }
    std::vector<std::vector<frame_size>> after = c.rows;
    if (!stacking) after.back().push_back(c.appended);
    const bitmap_ptr expected = rows_by_cat_bmp(after, stacking);
    const bitmap& result_row = sheet.row(stacking ? 0 : sheet.count() - 1);
    ASSERT_EQ(result_row.width, expected->width);
    EXPECT_EQ(pixels_of(result_row), pixels_of(*expected));
  }
}

TEST(SheetRows, ARowThatCannotBeAddedIsReported) {
  sheet_rows sheet;
  ASSERT_TRUE(sheet.grow());
  sheet.adopt_last(frame(0, {2, 2}));
  capture out;
  alloc_faults::fail_at(1);
  const bool grown = sheet.grow();
  alloc_faults::reset();
  EXPECT_FALSE(grown);
  EXPECT_EQ(out.console(), "\n-E- Could not allocate memory for row table");
  EXPECT_EQ(out.log(), "\n-E- Could not allocate memory for row table");
  ASSERT_EQ(sheet.count(), 1u);
  EXPECT_EQ(pixels_of(sheet.row(0)), pixels_of(*frame(0, {2, 2})));
}

}  // namespace
}  // namespace brinzel
