#include "ops/resize.h"

#include <climits>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "ops/crop.h"
#include "oracles.h"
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
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const int value = image.rows[y][0];
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (image.rows[y][x] != value) return {-1};
    }
    held.push_back(value);
  }
  return held;
}

// The old column indices, for images whose pixels in column x are all x.
lines columns_held(const bitmap& image) {
  lines held;
  for (std::uint32_t x = 0; x < image.width; ++x) {
    const int value = image.rows[0][x];
    for (std::uint32_t y = 0; y < image.height; ++y) {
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
      ASSERT_EQ(resize_bmp(*image, c.target, -1), 0);
      EXPECT_EQ(rows_held(*image), c.kept);
      EXPECT_EQ(image->width, 3u);
    }
    {
      SCOPED_TRACE(std::string(c.name) + " / columns");
      bitmap_ptr image =
          test::make_bitmap_by(8, n, 3, [](std::uint32_t x, std::uint32_t) { return x; });
      ASSERT_EQ(resize_bmp(*image, -1, c.target), 0);
      EXPECT_EQ(columns_held(*image), c.kept);
      EXPECT_EQ(image->height, 3u);
    }
  }
}

// The removal sequence as single-line removals, one call of remove_bmp_row
// or remove_bmp_col each: the definition that resize_bmp's one-pass
// compaction must reproduce line for line.
int resize_by_single_removals(bitmap& image, std::int32_t height_target, std::int32_t width_target) {
  using remover = int (*)(bitmap&, std::int32_t);
  auto reduce = [&image](std::uint32_t& lines, std::uint32_t target, remover remove) {
    if (target == 1) {
      while (lines > 1)
        if (remove(image, static_cast<std::int32_t>(lines - 1)) != 0) return 1;
      return 0;
    }
    while (target <= lines / 2) {
      for (std::uint32_t i = 1; i < lines - 1; ++i)
        if (remove(image, static_cast<std::int32_t>(i)) != 0) return 1;
    }
    const std::uint32_t n = lines;
    if (target >= n) return 0;
    const float step = static_cast<float>(static_cast<double>(n - 2) / static_cast<double>(n - target + 1));
    float position = static_cast<float>(static_cast<double>(n - 1) - static_cast<double>(step));
    while (target < lines) {
      if (remove(image, static_cast<std::int32_t>(position)) != 0) return 1;
      position = static_cast<float>(position - step);
    }
    return 0;
  };
  if (height_target > 0 && static_cast<std::uint32_t>(height_target) <= image.height &&
      reduce(image.height, static_cast<std::uint32_t>(height_target), test::remove_bmp_row) != 0)
    return 1;
  if (width_target > 0 && static_cast<std::uint32_t>(width_target) <= image.width &&
      reduce(image.width, static_cast<std::uint32_t>(width_target), test::remove_bmp_col) != 0)
    return 1;
  return 0;
}

using test::pixel_rows;
using test::pixels_of;


TEST(Resize, RemovesWhatSingleRemovalsWouldForEverySizeAndTarget) {
  // Every target of every size up to 70 lines, and the targets near the
  // edges of the passes for some larger sizes. Each line carries its index
  // in two bytes across the other axis, so a line taken from a wrong place
  // shows.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cases;
  for (std::uint32_t n = 1; n <= 70; ++n)
    for (std::uint32_t t = 1; t <= n; ++t) cases.emplace_back(n, t);
  for (std::uint32_t n : {255u, 256u, 257u, 1000u, 1025u, 4097u})
    for (std::uint32_t t : {1u, 2u, 3u, n / 4, n / 4 + 1, n / 2, n / 2 + 1, n / 2 + 2, n * 3 / 4, n - 1, n})
      cases.emplace_back(n, t);
  auto line_byte = [](std::uint32_t line, std::uint32_t which) { return which == 0 ? line & 0xFF : line >> 8; };
  for (const auto& [n, t] : cases) {
    SCOPED_TRACE(std::to_string(n) + " lines to " + std::to_string(t));
    const auto target = static_cast<std::int32_t>(t);
    {
      auto pixel = [&](std::uint32_t x, std::uint32_t y) { return line_byte(x, y); };
      bitmap_ptr image = test::make_bitmap_by(8, n, 2, pixel);
      bitmap_ptr expected = test::make_bitmap_by(8, n, 2, pixel);
      ASSERT_EQ(resize_bmp(*image, -1, target), 0);
      ASSERT_EQ(resize_by_single_removals(*expected, -1, target), 0);
      ASSERT_EQ(image->width, t);
      ASSERT_EQ(pixels_of(*image), pixels_of(*expected));
    }
    {
      auto pixel = [&](std::uint32_t x, std::uint32_t y) { return line_byte(y, x); };
      bitmap_ptr image = test::make_bitmap_by(8, 2, n, pixel);
      bitmap_ptr expected = test::make_bitmap_by(8, 2, n, pixel);
      ASSERT_EQ(resize_bmp(*image, target, -1), 0);
      ASSERT_EQ(resize_by_single_removals(*expected, target, -1), 0);
      ASSERT_EQ(image->height, t);
      ASSERT_EQ(pixels_of(*image), pixels_of(*expected));
    }
  }
}

TEST(Resize, ReducesBothAxesInOneCallWithoutMemory) {
  // Removing lines one at a time took a row table per removed row and a new
  // row per removed column and row (40 allocations here, any of which could
  // fail); the compaction moves what stays within the blocks the image has.
  {
    bitmap_ptr image = test::make_bitmap_by(
        8, 10, 10, [](std::uint32_t x, std::uint32_t y) { return y * 16 + x; });
    capture out;
    alloc_faults::fail_from(1);
    const int result = resize_bmp(*image, 6, 4);
    const std::uint64_t calls = alloc_faults::calls();
    alloc_faults::reset();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(out.log(), "");
    const lines kept_rows{0, 1, 3, 6, 8, 9};
    const lines kept_cols{0, 2, 8, 9};
    ASSERT_EQ(image->height, kept_rows.size());
    ASSERT_EQ(image->width, kept_cols.size());
    for (std::size_t y = 0; y < kept_rows.size(); ++y)
      for (std::size_t x = 0; x < kept_cols.size(); ++x)
        EXPECT_EQ(image->rows[y][x], kept_rows[y] * 16 + kept_cols[x]) << y << "," << x;
  }
}

TEST(Resize, CannotFailWhereSingleRemovalsCould) {
  // The cases where a removal's allocation once failed part-way ("Could not
  // allocate new pixel row array", "NULL pointer returned for row %d"): with
  // every allocation failing, each now completes silently, and the removed
  // rows are released (the leak checker watches).
  struct resize_case {
    const char* name;
    std::uint32_t width, height;
    std::int32_t height_target, width_target;
  };
  const resize_case cases[] = {
      {"spaced pass on rows", 3, 10, 6, -1},
      {"halving passes on rows", 3, 100, 2, -1},
      {"down to one row", 3, 5, 1, -1},
      {"spaced pass on columns", 10, 3, -1, 6},
      {"columns after rows", 10, 10, 6, 4},
      {"down to one column", 9, 4, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = test::make_filled(8, c.width, c.height, 1);
    capture out;
    alloc_faults::fail_from(1);
    const int result = resize_bmp(*image, c.height_target, c.width_target);
    const std::uint64_t calls = alloc_faults::calls();
    alloc_faults::reset();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(calls, 0u);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(out.log(), "");
    EXPECT_EQ(image->height, c.height_target > 0 ? static_cast<std::uint32_t>(c.height_target) : c.height);
    EXPECT_EQ(image->width, c.width_target > 0 ? static_cast<std::uint32_t>(c.width_target) : c.width);
  }
}

}  // namespace
}  // namespace brinzel
