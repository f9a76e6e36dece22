/*
 * Tests colour distance, the rounding of shown distances, the tolerance rule, and get_crop_rect on
 * images drawn as character art over a ten-entry palette. The expected rectangles show that each
 * character is read as a palette index. Crop types are plain ints cast to background: 1 measures
 * from the pixel at (x, y), 2 from black, and 0 from entry 0. Each get_crop_rect case checks the
 * bounds and the lines sent to console and log. Where counted, it also checks that only the
 * rectangle was allocated, and that the image is unchanged.
 */
#include "ops/detect.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::make_bitmap;

// Entry 0 is the usual background. Distances from entry 0: 1 is 5 (3, 4, 0),
// 2 is sqrt 2, 3 is sqrt 3, 4 is sqrt 6, 9 is 0 (same colour, other
// reserved byte). 5 and 6 are black; 7 is sqrt 3 from black. 8 is far from
// both: 134.6 from entry 0, 207.7 from black.
std::vector<color_entry> test_palette() {
  // Entry 3 (101, 101, 101) lies sqrt 3 ≈ 1.73 from entry 0: within tolerance 2 but not 1, and
  // shown as 2.
  return {
      {100, 100, 100, 0}, {103, 104, 100, 1}, {101, 101, 100, 2}, {101, 101, 101, 3},
      {102, 101, 101, 4}, {0, 0, 0, 5},       {0, 0, 0, 7},       {1, 1, 1, 7},
      {200, 50, 25, 8},   {100, 100, 100, 9},
  };
}

// The reserved byte is zeroed, so these distance checks vary only red, green and blue.
color_entry rgb(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
          static_cast<std::uint8_t>(b), 0};
}

// Nearest integer to sqrt(n): k, or k + 1 once n reaches k^2 + k + 1.
std::int64_t nearest_root(std::int64_t n) {
  // (k + 0.5)^2 is k^2 + k + 0.25, so an integer n is nearer k + 1 once it reaches k^2 + k + 1,
  // and no integer lands on a half. For n = 7: k = 2, and 7 >= 7 gives 3 (sqrt 7 ≈ 2.65); for n =
  // 6 the result stays 2.
  std::int64_t k = 0;
  while ((k + 1) * (k + 1) <= n) ++k;
  return n >= k * k + k + 1 ? k + 1 : k;
}

TEST(ColorDistance, MeasuresRedGreenBlueOnly) {
  // Differences (3, 4, 0) give 5 in either order; the next two checks show that the fourth byte is
  // ignored.
  EXPECT_EQ(color_distance(rgb(13, 24, 30), rgb(10, 20, 30)), 5.0f);
  EXPECT_EQ(color_distance(rgb(10, 20, 30), rgb(13, 24, 30)), 5.0f);
  EXPECT_EQ(color_distance(rgb(0, 4, 3)), 5.0f);
  EXPECT_EQ(color_distance({7, 7, 7, 0}, {7, 7, 7, 200}), 0.0f);
  EXPECT_EQ(color_distance({0, 0, 0, 255}), 0.0f);
  // White against black gives the largest sum, 3 * 255^2 = 195075.
  EXPECT_EQ(color_distance(rgb(255, 255, 255), rgb(0, 0, 0)),
            static_cast<float>(std::sqrt(195075.0)));
  EXPECT_EQ(color_distance(rgb(0, 255, 0), rgb(255, 0, 255)),
            color_distance(rgb(255, 255, 255)));
}

TEST(ColorDistance, ShownValueIsTheNearestIntegerForEverySum) {
  // Every sum of squares 0 .. 3 * 255^2: distances of real entries go
  // through color_distance; sums that no three squares make (such as 7)
  // are rounded from the same float the program would form.
  constexpr int max_sum = 3 * 255 * 255;
  // For each sum this holds the first triple with r <= g <= b that makes it, packed into one int,
  // or -1 if no such triple exists. Sorting the channels loses nothing, since their order does not
  // change the sum.
  std::vector<int> triple(max_sum + 1, -1);  // r << 16 | g << 8 | b
  for (int r = 0; r < 256; ++r)
    for (int g = r; g < 256; ++g)
      for (int b = g; b < 256; ++b) {
        int& slot = triple[r * r + g * g + b * b];
        if (slot < 0) slot = r << 16 | g << 8 | b;
      }
  int mismatches = 0;
  for (int n = 0; n <= max_sum; ++n) {
    // The default narrows the double root to float, the same steps distance_of_sum takes.
    float distance = static_cast<float>(std::sqrt(static_cast<double>(n)));
    if (triple[n] >= 0) {
      const int t = triple[n];
      distance = color_distance(rgb(t >> 16, (t >> 8) & 255, t & 255));
    }
    // Only the first five mismatches are reported, so a broken rule cannot flood the output.
    if (round_half_down(distance) != nearest_root(n) && ++mismatches <= 5)
      ADD_FAILURE() << "sum " << n << " shows " << round_half_down(distance)
                    << ", nearest is " << nearest_root(n);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(triple[7], -1);  // sqrt 7 is covered by the float path alone
}

TEST(RoundHalfDown, ExactHalvesRoundDown) {
  struct item {
    double value;
    std::int64_t expected;
  };
  // 2.5 goes down to 2 while the next double above it goes up to 3. The float roots are rounded as
  // they would be when shown, so sqrt 3 ≈ 1.732 shows as 2. -1.7 is only truncated to -1, because
  // its negative fraction never exceeds 0.5.
  const item cases[] = {
      {0.0, 0},
      {0.5, 0},
      {2.5, 2},
      {std::nextafter(2.5, 3.0), 3},
      {std::nextafter(2.5, 2.0), 2},
      {3.0, 3},
      {441.67295593, 442},
      {static_cast<float>(std::sqrt(2.0)), 1},
      {static_cast<float>(std::sqrt(3.0)), 2},
      {static_cast<float>(std::sqrt(6.0)), 2},
      {static_cast<float>(std::sqrt(7.0)), 3},
      {-1.7, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(round_half_down(c.value), c.expected);
  }
}

TEST(WithinTolerance, EqualIsWithinAndNegativeAdmitsNothing) {
  struct item {
    float distance;
    std::int32_t tolerance;
    bool expected;
  };
  // Only a distance no greater than the tolerance passes: the next float above 5 fails against 5.
  // Any negative tolerance, down to the smallest int32, admits even distance 0.
  const item cases[] = {
      {5.0f, 5, true},
      {5.0f, 4, false},
      {std::nextafter(5.0f, 6.0f), 5, false},
      {0.0f, 0, true},
      {0.0f, -1, false},
      {441.7f, std::numeric_limits<std::int32_t>::max(), true},
      {0.0f, std::numeric_limits<std::int32_t>::min(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " vs " << c.tolerance);
    EXPECT_EQ(within_tolerance(c.distance, c.tolerance), c.expected);
  }
}

// crop_type is cast to background in the test; expected is in x1, x2, y1, y2 order.
struct rect_case {
  const char* name;
  std::vector<std::string> art;
  int crop_type;
  std::int32_t tolerance;
  std::int32_t x;
  std::int32_t y;
  crop_rect expected;  // x1, x2, y1, y2
};

TEST(GetCropRect, ScansFindTheRectangle) {
  // "content in one row": the top scan passes background row 0 and stops at row 1, so y1 = 1. The
  // bottom scan removes row 3 but may not go past row y1 + 1 = 2, so y2 = 2 even though row 2 is
  // background. "background throughout" (3 x 4) leaves y1 = 3 and x1 = 2, after which the bottom
  // and right scans cannot start. The result is the last row and column rather than an empty area.
  // A single row or column gives reversed bounds, as in {2, 2, 1, 0}.
  const rect_case cases[] = {
      {"content in one row", {"0000", "0080", "0000", "0000"}, 1, 0, 0, 0, {2, 3, 1, 2}},
      {"content in two rows",
       {"00000", "08000", "00080", "00000", "00000"}, 1, 0, 0, 0, {1, 3, 1, 2}},
      {"content in the last row only", {"000", "000", "800"}, 1, 0, 0, 0, {0, 1, 2, 2}},
      {"content in the last column only", {"000", "008", "000"}, 1, 0, 0, 0, {2, 2, 1, 2}},
      {"background throughout", {"000", "000", "000", "000"}, 1, 0, 0, 0, {2, 2, 3, 3}},
      {"background throughout, 2x2", {"00", "00"}, 1, 0, 0, 0, {1, 1, 1, 1}},
      {"one background row", {"000"}, 1, 0, 0, 0, {2, 2, 1, 0}},
      {"one row with content", {"0800"}, 1, 0, 0, 0, {1, 2, 0, 0}},
      {"one background column", {"0", "0", "0"}, 1, 0, 0, 0, {1, 0, 2, 2}},
      {"one column with content", {"0", "8", "0", "0"}, 1, 0, 0, 0, {0, 0, 1, 2}},
      {"one background pixel", {"0"}, 1, 0, 0, 0, {1, 0, 1, 0}},
      {"two rows", {"000", "080"}, 1, 0, 0, 0, {1, 2, 1, 1}},
      {"negative tolerance", {"000", "000", "000"}, 1, -1, 0, 0, {0, 2, 0, 2}},
      {"same colour under another index at tolerance 0",
       {"0909", "0090", "9080"}, 1, 0, 0, 0, {2, 3, 2, 2}},
      {"(3, 4, 0) at tolerance 5", {"000", "010", "000"}, 1, 5, 0, 0, {2, 2, 2, 2}},
      {"(3, 4, 0) at tolerance 4", {"000", "010", "000"}, 1, 4, 0, 0, {1, 2, 1, 2}},
      {"reference pixel away from the top left",
       {"8000", "0000", "0090"}, 1, 0, 2, 1, {0, 1, 0, 1}},
      {"reference pixel of a content colour",
       {"8000", "0000", "0090"}, 1, 0, 0, 0, {0, 3, 0, 2}},
      {"black with several black entries", {"565", "686", "656", "565"}, 2, 0, 0, 0,
       {1, 2, 1, 2}},
      {"black: sqrt 3 at tolerance 1", {"575", "585", "555"}, 2, 1, 0, 0, {1, 2, 0, 1}},
      {"black: sqrt 3 at tolerance 2", {"575", "585", "555"}, 2, 2, 0, 0, {1, 2, 1, 2}},
      {"black ignores coordinates outside", {"58"}, 2, 0, 7, -3, {1, 1, 0, 0}},
      {"entry 0 as background", {"8002", "0000"}, 0, 2, 0, 0, {0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_bitmap(8, c.art, test_palette());
    test::kept_report out;
    alloc_faults::reset();
    crop_rect_ptr rect = get_crop_rect(*image, static_cast<background>(c.crop_type), c.tolerance, c.x, c.y, out);
    ASSERT_NE(rect, nullptr) << out.console_text;
    // Exactly one allocation, the rectangle; the scans allocate nothing.
    EXPECT_EQ(alloc_faults::calls(), 1u);
    EXPECT_EQ(rect->x1, c.expected.x1);
    EXPECT_EQ(rect->x2, c.expected.x2);
    EXPECT_EQ(rect->y1, c.expected.y1);
    EXPECT_EQ(rect->y2, c.expected.y2);
    EXPECT_EQ(test::art_of(*image), c.art);
  }
}

// The background-colour line for entry 0, printed with three-wide fields.
const char* const ref_line = "\n      > Cropping color  - #  0 (R=100, G=100, B=100)";

struct output_case {
  const char* name;
  std::vector<std::string> art;
  int crop_type;
  std::int32_t tolerance;
  std::int32_t x;
  std::int32_t y;
  std::string expected;
};

TEST(GetCropRect, ReportsTheBackgroundAndThePixelWhereEachScanStopped) {
  const output_case cases[] = {
      // Every scan stops at its first pixel, even one of the reference index.
      {"negative tolerance",
       {"0002", "0000", "4000"}, 1, -1, 1, 1,
       std::string(ref_line) +
           "\n      > ROW Low-to-High - #  0 (R=100, G=100, B=100) - Tolerance   0"
           "\n      > ROW High-to-Low - #  4 (R=102, G=101, B=101) - Tolerance   2"
           "\n      > COL Low-to-High - #  0 (R=100, G=100, B=100) - Tolerance   0"
           "\n      > COL High-to-Low - #  2 (R=101, G=101, B=100) - Tolerance   1"},
      // Scans 2 and 4 test nothing and repeat the line before them.
      {"two rows",
       {"0003", "0080"}, 1, 2, 0, 0,
       std::string(ref_line) +
           "\n      > ROW Low-to-High - #  3 (R=101, G=101, B=101) - Tolerance   2"
           "\n      > ROW High-to-Low - #  3 (R=101, G=101, B=101) - Tolerance   2"
           "\n      > COL Low-to-High - #  8 (R=200, G= 50, B= 25) - Tolerance 135"
           "\n      > COL High-to-Low - #  8 (R=200, G= 50, B= 25) - Tolerance 135"},
      // Black: no background-colour line; a scan that reaches its limit shows
      // the last pixel it tested.
      {"black, one background row",
       {"5675"}, 2, 2, 0, 0,
       "\n      > ROW Low-to-High - #  5 (R=  0, G=  0, B=  0) - Tolerance   0"
       "\n      > ROW High-to-Low - #  5 (R=  0, G=  0, B=  0) - Tolerance   0"
       "\n      > COL Low-to-High - #  7 (R=  1, G=  1, B=  1) - Tolerance   2"
       "\n      > COL High-to-Low - #  7 (R=  1, G=  1, B=  1) - Tolerance   2"},
      {"black, content inside",
       {"555", "585", "555", "555"}, 2, 0, 0, 0,
       "\n      > ROW Low-to-High - #  8 (R=200, G= 50, B= 25) - Tolerance 208"
       "\n      > ROW High-to-Low - #  5 (R=  0, G=  0, B=  0) - Tolerance   0"
       "\n      > COL Low-to-High - #  8 (R=200, G= 50, B= 25) - Tolerance 208"
       "\n      > COL High-to-Low - #  8 (R=200, G= 50, B= 25) - Tolerance 208"},
      {"reference pixel inside, scans run to their limits",
       {"99", "91"}, 1, 5, 1, 1,
       "\n      > Cropping color  - #  1 (R=103, G=104, B=100)"
       "\n      > ROW Low-to-High - #  9 (R=100, G=100, B=100) - Tolerance   5"
       "\n      > ROW High-to-Low - #  9 (R=100, G=100, B=100) - Tolerance   5"
       "\n      > COL Low-to-High - #  9 (R=100, G=100, B=100) - Tolerance   5"
       "\n      > COL High-to-Low - #  9 (R=100, G=100, B=100) - Tolerance   5"},
  };
  // Each case sends the same text to console and log, since every line goes out through to_both.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_bitmap(8, c.art, test_palette());
    test::kept_report out;
    crop_rect_ptr rect = get_crop_rect(*image, static_cast<background>(c.crop_type), c.tolerance, c.x, c.y, out);
    EXPECT_NE(rect, nullptr);
    EXPECT_EQ(out.console_text, c.expected);
    EXPECT_EQ(out.log_text, c.expected);
  }
}

TEST(GetCropRect, RefusesWhatItCannotScan) {
  struct refusal {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    int crop_type;
    std::int32_t x;
    std::int32_t y;
    std::string message;
  };
  // Both checks run before the allocation, so calls stays 0. An image with no pixels is refused
  // before its coordinates are looked at. Negative coordinates fail the unsigned comparison and
  // are printed with %d, so INT_MIN shows as -2147483648.
  const refusal cases[] = {
      {"no rows", 3, 0, 2, 0, 0, "\n-E- Bitmap has no pixels to crop"},
      {"no columns", 0, 3, 1, 0, 0, "\n-E- Bitmap has no pixels to crop"},
      {"no pixels and coordinates outside", 0, 0, 1, 5, 5, "\n-E- Bitmap has no pixels to crop"},
      {"column at the width", 4, 3, 1, 4, 0, "\n-E- Crop coordinates 4,0 lie outside the 4x3 bitmap"},
      {"row at the height", 4, 3, 1, 3, 3, "\n-E- Crop coordinates 3,3 lie outside the 4x3 bitmap"},
      {"negative column", 4, 3, 1, -1, 2, "\n-E- Crop coordinates -1,2 lie outside the 4x3 bitmap"},
      {"negative row", 4, 3, 1, 0, -2147483647 - 1,
       "\n-E- Crop coordinates 0,-2147483648 lie outside the 4x3 bitmap"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = test::make_filled(8, c.width, c.height, 0, test_palette());
    test::kept_report out;
    alloc_faults::reset();
    crop_rect_ptr rect = get_crop_rect(*image, static_cast<background>(c.crop_type), 0, c.x, c.y, out);
    EXPECT_EQ(alloc_faults::calls(), 0u);
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(out.console_text, c.message);
    EXPECT_EQ(out.log_text, c.message);
  }
}

TEST(GetCropRect, AllocationFailureRunsNoScan) {
  // Types 1 and 2 both allocate the rectangle before printing anything else. A failure therefore
  // prints only its message, with no background-colour line and no scan lines.
  for (int crop_type : {1, 2}) {
    SCOPED_TRACE(crop_type);
    bitmap_ptr image = make_bitmap(8, {"000", "080"}, test_palette());
    test::kept_report out;
    alloc_faults::fail_at(1);
    crop_rect_ptr rect = get_crop_rect(*image, static_cast<background>(crop_type), 0, 0, 0, out);
    const auto calls = alloc_faults::calls();
    alloc_faults::reset();
    EXPECT_EQ(rect, nullptr);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(out.console_text, "\n-E- Could not allocate memory for crop rectangle");
    EXPECT_EQ(out.log_text, "\n-E- Could not allocate memory for crop rectangle");
  }
}

}  // namespace
}  // namespace brinzel
