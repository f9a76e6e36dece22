#include "ops/resize.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using lines = std::vector<int>;

lines all_lines(int n) {
  lines all;
  for (int i = 0; i < n; ++i) all.push_back(i);
  return all;
}

// The old row indices an image holds, for images whose pixels in row y are
// all y (checked across the whole row, so a shifted column would show).
lines rows_held(const bitmap& image) {
  lines held;
  for (std::uint32_t y = 0; y < image.info.height; ++y) {
    const int value = image.rows[y][0];
    for (std::uint32_t x = 0; x < image.info.width; ++x) {
      if (image.rows[y][x] != value) return {-1};
    }
    held.push_back(value);
  }
  return held;
}

// The old column indices, for images whose pixels in column x are all x.
lines columns_held(const bitmap& image) {
  lines held;
  for (std::uint32_t x = 0; x < image.info.width; ++x) {
    const int value = image.rows[0][x];
    for (std::uint32_t y = 0; y < image.info.height; ++y) {
      if (image.rows[y][x] != value) return {-1};
    }
    held.push_back(value);
  }
  return held;
}

TEST(Resize, KeepsTheSameLinesOnEitherAxis) {
  struct resize_case {
    const char* name;
    int n;
    std::int32_t target;
    lines kept;
  };
  const resize_case cases[] = {
      {"10 to 6: one spaced pass, step 1.6", 10, 6, {0, 1, 3, 6, 8, 9}},
      {"10 to 4: halving, then step 4/3", 10, 4, {0, 2, 8, 9}},
      {"10 to 5: exactly half still halves", 10, 5, {0, 2, 4, 8, 9}},
      {"11 to 6: just over half, spaced only", 11, 6, {0, 1, 3, 6, 9, 10}},
      {"8 to 5", 8, 5, {0, 1, 3, 6, 7}},
      {"7 to 3", 7, 3, {0, 2, 6}},
      {"100 to 2: halving down to 3 lines", 100, 2, {0, 99}},
      {"3 to 2", 3, 2, {0, 2}},
      // Here the kept lines differ from what double precision would keep:
      // 17 -> 9 if the position were not rounded after each step, 23 -> 15
      // also if the step were not rounded.
      {"17 to 9: rounded positions", 17, 9, {0, 1, 3, 6, 8, 11, 13, 15, 16}},
      {"23 to 15: rounded step and positions",
       23,
       15,
       {0, 1, 2, 4, 6, 7, 9, 11, 13, 15, 16, 18, 20, 21, 22}},
      {"10 to 1 keeps line 0", 10, 1, {0}},
      {"3 to 1", 3, 1, {0}},
      {"2 to 1", 2, 1, {0}},
      {"1 to 1", 1, 1, {0}},
      {"target equal to the size", 10, 10, all_lines(10)},
      {"target one larger", 10, 11, all_lines(10)},
      {"target -1", 10, -1, all_lines(10)},
      {"target 0", 10, 0, all_lines(10)},
      {"most negative target", 10, INT32_MIN, all_lines(10)},
  };
  for (const auto& c : cases) {
    const auto n = static_cast<std::uint32_t>(c.n);
    {
      SCOPED_TRACE(std::string(c.name) + " / rows");
      bitmap_ptr image =
          test::make_bitmap_by(8, 3, n, [](std::uint32_t, std::uint32_t y) { return y; });
      ASSERT_EQ(resize_bmp(*image, c.target, -1, 0), 0);
      EXPECT_EQ(rows_held(*image), c.kept);
      EXPECT_EQ(image->info.width, 3u);
    }
    {
      SCOPED_TRACE(std::string(c.name) + " / columns");
      bitmap_ptr image =
          test::make_bitmap_by(8, n, 3, [](std::uint32_t x, std::uint32_t) { return x; });
      ASSERT_EQ(resize_bmp(*image, -1, c.target, 0), 0);
      EXPECT_EQ(columns_held(*image), c.kept);
      EXPECT_EQ(image->info.height, 3u);
    }
  }
}

TEST(Resize, ReducesRowsBeforeColumnsInOneCall) {
  for (int mode : {0, 7}) {  // a nonzero mode resizes like mode 0
    SCOPED_TRACE("mode " + std::to_string(mode));
    bitmap_ptr image = test::make_bitmap_by(
        8, 10, 10, [](std::uint32_t x, std::uint32_t y) { return y * 16 + x; });
    alloc_faults::reset();
    ASSERT_EQ(resize_bmp(*image, 6, 4, mode), 0);
    // 4 row removals (one table each), then 6 column removals over the 6
    // remaining rows; columns first would take 6 * 10 + 4.
    EXPECT_EQ(alloc_faults::calls(), 4u + 6u * 6u);
    const lines kept_rows{0, 1, 3, 6, 8, 9};
    const lines kept_cols{0, 2, 8, 9};
    ASSERT_EQ(image->info.height, kept_rows.size());
    ASSERT_EQ(image->info.width, kept_cols.size());
    for (std::size_t y = 0; y < kept_rows.size(); ++y)
      for (std::size_t x = 0; x < kept_cols.size(); ++x)
        EXPECT_EQ(image->rows[y][x], kept_rows[y] * 16 + kept_cols[x]) << y << "," << x;
  }
}

TEST(Resize, StopsAtTheFirstFailedRemoval) {
  const std::string row_error = "\n-E- Could not allocate new pixel row array";
  struct failure_case {
    const char* name;
    std::uint32_t width, height;
    std::int32_t height_target, width_target;
    std::uint64_t failing;
    std::string message;
  };
  const failure_case cases[] = {
      {"first row of a spaced pass", 3, 10, 6, -1, 1, row_error},
      {"third row of a halving pass", 3, 100, 2, -1, 3, row_error},
      {"down to one row", 3, 5, 1, -1, 2, row_error},
      {"first column, row 1", 10, 3, -1, 6, 2, "\n-E- NULL pointer returned for row 1"},
      // Rows take allocations 1-4, each column 6 more: 13 is row 2 of the
      // second column.
      {"columns after rows", 10, 10, 6, 4, 13, "\n-E- NULL pointer returned for row 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = test::make_filled(8, c.width, c.height, 1);
    capture out;
    alloc_faults::fail_at(c.failing);
    const int result = resize_bmp(*image, c.height_target, c.width_target, 0);
    const std::uint64_t calls = alloc_faults::calls();
    alloc_faults::reset();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, c.failing);
    EXPECT_EQ(out.console(), c.message);
    EXPECT_EQ(out.log(), c.message);
    image.reset();  // only release is allowed now; the leak checker watches it
  }
}

}  // namespace
}  // namespace brinzel
