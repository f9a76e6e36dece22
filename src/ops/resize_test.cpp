#include "ops/resize.h"

#include <climits>
#include <cstdio>
#include <iterator>
#include <list>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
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

// Removals whose position the reference below found below 0.
int positions_below_zero = 0;

// The removal sequence of one axis of `lines` lines down to `target` (at
// least 1, at most `lines`), one line at a time: remove(i) takes line i of
// the lines as they stand, lowers `lines` by one and returns 0, or returns
// 1 on failure.
template <class Remove>
int reduce_one_line_at_a_time(std::uint32_t& lines, std::uint32_t target, Remove remove) {
  if (target == 1) {
    while (lines > 1)
      if (remove(static_cast<std::int32_t>(lines - 1)) != 0) return 1;
    return 0;
  }
  while (target <= lines / 2) {
    for (std::uint32_t i = 1; i < lines - 1; ++i)
      if (remove(static_cast<std::int32_t>(i)) != 0) return 1;
  }
  const std::uint32_t n = lines;
  if (target >= n) return 0;
  const float step = static_cast<float>(static_cast<double>(n - 2) / static_cast<double>(n - target + 1));
  float position = static_cast<float>(static_cast<double>(n - 1) - static_cast<double>(step));
  while (target < lines) {
    // A position that drifted below 0 on a long axis removes line 0.
    const auto index = static_cast<std::int32_t>(position);
    if (index < 0) ++positions_below_zero;
    if (remove(index < 0 ? 0 : index) != 0) return 1;
    position = static_cast<float>(position - step);
  }
  return 0;
}

// The removal sequence as single-line removals, one call of remove_bmp_row
// or remove_bmp_col each: the definition that resize_bmp's one-pass
// compaction must reproduce line for line.
int resize_by_single_removals(bitmap& image, std::int32_t height_target, std::int32_t width_target) {
  if (height_target > 0 && static_cast<std::uint32_t>(height_target) <= image.height &&
      reduce_one_line_at_a_time(image.height, static_cast<std::uint32_t>(height_target),
                                [&image](std::int32_t i) { return test::remove_bmp_row(image, i); }) != 0)
    return 1;
  if (width_target > 0 && static_cast<std::uint32_t>(width_target) <= image.width &&
      reduce_one_line_at_a_time(image.width, static_cast<std::uint32_t>(width_target),
                                [&image](std::int32_t i) { return test::remove_bmp_col(image, i); }) != 0)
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

// Above about 12,000 lines the single-precision position drifts, and on
// some axes the last removal's position truncates to -1: 24,993 columns to
// 12,532 wrote before the row table. Such a removal takes line 0; every
// other removal is the one single removals make. Axes of many sizes are
// checked against line indices removed one at a time (the picture-level
// reference above is too slow for them), the named cases also against it.
TEST(Resize, ALongAxisWhosePositionDriftsBelowZeroRemovesLineZero) {
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> named = {
      {24993, 12532}, {27952, 14026}, {35928, 18064}, {38919, 19509}, {39916, 20058}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cases = named;
  for (std::uint32_t n = 12000; n <= 60000; n += 1999)
    for (std::uint32_t t : {n / 2 + 1, n / 2 + 2, n / 2 + 100, n * 3 / 4}) cases.emplace_back(n, t);
  positions_below_zero = 0;
  auto pixel = [](std::uint32_t x, std::uint32_t y) { return y == 0 ? x & 0xFF : x >> 8; };
  for (const auto& [n, t] : cases) {
    SCOPED_TRACE(std::to_string(n) + " columns to " + std::to_string(t));
    // The lines left, as a list walked from the last removal's place: the
    // removals go down the axis, so the walks add up to about one pass.
    std::list<std::uint32_t> left;
    for (std::uint32_t i = 0; i < n; ++i) left.push_back(i);
    auto at = left.begin();
    std::int32_t at_index = 0;
    std::uint32_t lines = n;
    ASSERT_EQ(reduce_one_line_at_a_time(lines, t, [&](std::int32_t i) {
                std::advance(at, i - at_index);
                at = left.erase(at);
                at_index = i;
                --lines;
                return 0;
              }),
              0);
    const std::vector<std::uint32_t> kept(left.begin(), left.end());
    bitmap_ptr image = test::make_bitmap_by(8, n, 2, pixel);
    ASSERT_EQ(resize_bmp(*image, -1, static_cast<std::int32_t>(t)), 0);
    ASSERT_EQ(image->width, t);
    std::vector<std::uint32_t> held(t);
    for (std::uint32_t x = 0; x < t; ++x) held[x] = image->rows[0][x] | std::uint32_t{image->rows[1][x]} << 8;
    ASSERT_EQ(held, kept);
  }
  std::printf("[ resize   ] %zu long axes, %d with a position below 0\n", cases.size(), positions_below_zero);
  EXPECT_EQ(positions_below_zero, 25);  // the five named axes and 20 of the sweep
  // The crash case on the row axis against the picture-level reference.
  for (const auto& [n, t] : {named[0]}) {
    SCOPED_TRACE(std::to_string(n) + " rows to " + std::to_string(t));
    auto by_row = [&](std::uint32_t x, std::uint32_t y) { return pixel(y, x); };
    bitmap_ptr tall = test::make_bitmap_by(8, 2, n, by_row);
    bitmap_ptr expected = test::make_bitmap_by(8, 2, n, by_row);
    ASSERT_EQ(resize_bmp(*tall, static_cast<std::int32_t>(t), -1), 0);
    ASSERT_EQ(resize_by_single_removals(*expected, static_cast<std::int32_t>(t), -1), 0);
    EXPECT_EQ(tall->height, t);
    EXPECT_EQ(pixels_of(*tall), pixels_of(*expected));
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
