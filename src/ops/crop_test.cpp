/*
 * Checks the two crop forms and the single row and column removals on images whose pixel values
 * encode their own position, so any kept area can be predicted with numbered_area. Each test
 * builds a fresh numbered_image and records its state, either as a snapshot or as the fields that
 * must not change. It then runs one operation, sometimes under alloc_faults, which counts
 * allocations and fails the ones chosen. Finally it compares size, pixels, row pointers, palette
 * and the text gathered by capture or a kept_report. alloc_faults is reset straight after each
 * faulted call, so later allocations are neither failed nor counted.
 */
#include "ops/crop.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "oracles.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::pixel_rows;
using test::pixels_of;

// An 8-bit image whose pixel (x, y) is y * width + x: with at most 256
// pixels every value names the one place it came from. The palette, which
// cropping must not touch, gets alpha values of its own.
bitmap_ptr numbered_image(std::uint32_t width, std::uint32_t height) {
  // Pixel (x, y) gets y * width + x. For a 10 x 8 image the values run from 0 to 79, so each one
  // fits an 8-bit pixel and names one place.
  bitmap_ptr image = test::make_bitmap_by(
      8, width, height, [width](std::uint32_t x, std::uint32_t y) { return y * width + x; });
  // other_fields records these five alpha values, so any change to the palette's alpha list after
  // a crop shows up as a mismatch.
  image->colors.alpha = {0, 64, 128, 255, 7};
  return image;
}


// What numbered_image(width, ...) holds in columns left..right of rows top..bottom.
pixel_rows numbered_area(std::uint32_t width, std::uint32_t left, std::uint32_t right,
                         std::uint32_t top, std::uint32_t bottom) {
  // Example: numbered_area(10, 2, 5, 1, 3) gives {12..15}, {22..25} and {32..35}, which is what a
  // crop to columns 2..5 of rows 1..3 must leave.
  pixel_rows rows;
  for (std::uint32_t y = top; y <= bottom; ++y) {
    rows.emplace_back();
    for (std::uint32_t x = left; x <= right; ++x)
      rows.back().push_back(static_cast<std::uint8_t>(y * width + x));
  }
  return rows;
}

// Every field but width, height and rows, which the operations may change.
std::vector<std::uint64_t> other_fields(const bitmap& image) {
  // bit_count and the palette pointer are stored as integers, then each alpha value is appended.
  // Equal vectors therefore mean the same palette block was kept, not only equal contents.
  std::vector<std::uint64_t> fields{image.bit_count,
                                    reinterpret_cast<std::uintptr_t>(image.colors.entries)};
  fields.insert(fields.end(), image.colors.alpha.begin(), image.colors.alpha.end());
  return fields;
}

// The whole state of a record, to show that a failed operation left it alone.
struct snapshot {
  // Both the row table pointer and each row pointer are copied, as well as the pixel values. A
  // test can then tell whether rows were moved, copied or reallocated, not only whether the values
  // still match.
  explicit snapshot(const bitmap& image)
      : width(image.width),
        height(image.height),
        rows(image.rows),
        row_pointers(image.rows, image.rows + image.height),
        pixels(pixels_of(image)),
        fields(other_fields(image)),
        palette(test::palette_of(image)) {}

  std::uint32_t width;
  std::uint32_t height;
  std::uint8_t** rows;
  std::vector<std::uint8_t*> row_pointers;
  pixel_rows pixels;
  std::vector<std::uint64_t> fields;
  std::vector<color_entry> palette;
};

void expect_unchanged(const snapshot& before, const bitmap& image) {
  EXPECT_EQ(image.width, before.width);
  // A height mismatch returns from the helper at once, so the row-pointer comparison below only
  // runs over a row count that both records share.
  ASSERT_EQ(image.height, before.height);
  EXPECT_EQ(image.rows, before.rows);
  EXPECT_EQ(std::vector<std::uint8_t*>(image.rows, image.rows + image.height),
            before.row_pointers);
  EXPECT_EQ(pixels_of(image), before.pixels);
  EXPECT_EQ(other_fields(image), before.fields);
  // The palette now at colors.entries is compared byte for byte with the copy taken before, over
  // the snapshot's entry count.
  EXPECT_EQ(0, std::memcmp(image.colors.entries, before.palette.data(),
                           before.palette.size() * sizeof(color_entry)));
}

// Builds the console progress text the in-place crop writes for each removal: each number is
// right-aligned in four characters and followed by four backspaces. For example, progress({9, 8})
// gives "   9\b\b\b\b   8\b\b\b\b". Sixteen bytes hold even -2147483648 (11 characters) plus the
// four backspaces and the terminator.
std::string progress(std::initializer_list<int> numbers) {
  std::string text;
  char field[16];
  for (int n : numbers) {
    std::snprintf(field, sizeof field, "%4d\b\b\b\b", n);
    text += field;
  }
  return text;
}

// The largest uint32 value, used to push every bound out of range at once.
constexpr std::uint32_t largest = 0xFFFFFFFFu;

TEST(Crop, BothFormsKeepTheNormalisedArea) {
  struct crop_case {
    const char* name;
    std::uint32_t width, height;
    crop_rect rect;
    std::uint32_t left, right, top, bottom;  // the area that must remain
  };
  // Rectangles are given as {x1, x2, y1, y2}, followed by the area that must remain. In the
  // "reversed wins" case, x1 150 is greater than x2 50, so the axis counts as reversed and keeps
  // all of 0..99. It does not take the out-of-range default 0 and keep 0..50.
  const crop_case cases[] = {
      {"inside", 10, 8, {2, 5, 1, 3}, 2, 5, 1, 3},
      {"reversed columns keep every column", 10, 8, {5, 3, 1, 3}, 0, 9, 1, 3},
      {"reversed rows keep every row", 10, 8, {2, 5, 6, 2}, 2, 5, 0, 7},
      {"both axes reversed", 10, 8, {9, 0, 7, 0}, 0, 9, 0, 7},
      {"x2 beyond the width", 100, 2, {10, 1000, 0, 1}, 10, 99, 0, 1},
      {"x1 and x2 beyond the width", 100, 2, {150, 200, 0, 1}, 0, 99, 0, 1},
      {"x1 beyond and x2 inside: reversed wins", 100, 2, {150, 50, 0, 1}, 0, 99, 0, 1},
      {"y1 and y2 beyond the height", 10, 8, {1, 2, 20, 30}, 1, 2, 0, 7},
      {"y2 beyond the height", 10, 8, {0, 9, 3, 50}, 0, 9, 3, 7},
      {"reversed columns, rows out of range", 10, 8, {5, 3, 2, 1000}, 0, 9, 2, 7},
      {"largest unsigned bounds", 10, 8, {largest, largest, largest, largest}, 0, 9, 0, 7},
      {"whole image", 10, 8, {0, 9, 0, 7}, 0, 9, 0, 7},
      {"single pixel", 10, 8, {4, 4, 6, 6}, 4, 4, 6, 6},
      {"last column and last row", 10, 8, {9, 9, 7, 7}, 9, 9, 7, 7},
      {"rows 2 to 6 of 10", 3, 10, {0, 2, 2, 6}, 0, 2, 2, 6},
      {"one row high", 12, 1, {3, 8, 0, 0}, 3, 8, 0, 0},
  };
  using crop_form = int (*)(bitmap&, const crop_rect&);
  // The captureless lambda converts to the same function pointer type as crop_bmp, which lets both
  // forms share one loop. Each call gets its own run_reporter, and its output lands in the capture
  // made before the call.
  const std::pair<const char*, crop_form> forms[] = {{"crop_bmp", crop_bmp},
                                                     {"crop_in_place", [](bitmap& image, const crop_rect& rect) {
                                                        run_reporter out;
                                                        return crop_in_place(image, rect, out);
                                                      }}};
  for (const auto& c : cases) {
    for (const auto& [form_name, form] : forms) {
      SCOPED_TRACE(std::string(c.name) + " / " + form_name);
      bitmap_ptr image = numbered_image(c.width, c.height);
      // The fields are read before the crop, so the comparison afterwards shows that neither form
      // replaced the palette or changed bit_count.
      const std::vector<std::uint64_t> fields = other_fields(*image);
      capture out;
      ASSERT_EQ(form(*image, c.rect), 0);
      // Sizes follow from the inclusive bounds: the "inside" case keeps 5 - 2 + 1 = 4 columns and
      // 3 - 1 + 1 = 3 rows.
      EXPECT_EQ(image->width, c.right - c.left + 1);
      EXPECT_EQ(image->height, c.bottom - c.top + 1);
      EXPECT_EQ(pixels_of(*image), numbered_area(c.width, c.left, c.right, c.top, c.bottom));
      EXPECT_EQ(other_fields(*image), fields);
    }
  }
}

TEST(Crop, FastFormCopiesEvenTheWholeImage) {
  bitmap_ptr image = numbered_image(10, 8);
  const snapshot before(*image);
  // The rectangle keeps the whole image, yet a new row table and new rows must come back with the
  // same pixels.
  ASSERT_EQ(crop_bmp(*image, crop_rect{0, 9, 0, 7}), 0);
  EXPECT_NE(image->rows, before.rows);
  EXPECT_NE(image->rows[0], before.row_pointers[0]);
  EXPECT_EQ(pixels_of(*image), before.pixels);
}

TEST(Crop, FastFormFailsSilentlyAndLeavesTheImage) {
  const crop_rect rect{2, 5, 1, 3};  // 4 x 3 kept: a row table and three rows
  {
    bitmap_ptr image = numbered_image(10, 8);
    alloc_faults::reset();
    // This first run only counts: four allocations, the row table plus one block for each of the
    // three kept rows. The loop below then fails each of them in turn.
    ASSERT_EQ(crop_bmp(*image, rect), 0);
    ASSERT_EQ(alloc_faults::calls(), 4u);
  }
  // Each run fails exactly one of the four allocations. Whichever it is, the result is 1, nothing
  // is printed, and the row table, row pointers, pixels and palette are all unchanged.
  for (std::uint64_t failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing));
    bitmap_ptr image = numbered_image(10, 8);
    const snapshot before(*image);
    capture out;
    alloc_faults::fail_at(failing);
    const int result = crop_bmp(*image, rect);
    alloc_faults::reset();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(out.log(), "");
    expect_unchanged(before, *image);
  }
}

TEST(Crop, InPlaceFormShowsProgressOnTheConsoleOnlyThroughItsReporter) {
  struct output_case {
    const char* name;
    std::uint32_t width, height;
    crop_rect rect;
    std::string console;
  };
  // Row counters show the index of each bottom row removed (9, 8, 7) and then a count for the top
  // rows (0, 1). Columns follow the same pattern: 11, 10, 9, then 0, 1, 2. In the last case the
  // removed column 1000 fills the four-character field with no leading spaces.
  const output_case cases[] = {
      {"rows 2 to 6 of 10: bottom rows by index, then row 0 counted", 3, 10, {0, 2, 2, 6},
       "  Row " + progress({9, 8, 7, 0, 1}) + "Done...Col Done..."},
      {"columns 3 to 8 of 12", 12, 2, {3, 8, 0, 1},
       "  Row Done...Col " + progress({11, 10, 9, 0, 1, 2}) + "Done..."},
      {"rows and columns", 4, 4, {1, 2, 1, 2},
       "  Row " + progress({3, 0}) + "Done...Col " + progress({3, 0}) + "Done..."},
      {"whole image removes nothing", 10, 8, {0, 9, 0, 7}, "  Row Done...Col Done..."},
      {"a four-digit column index fills the field", 1001, 1, {0, 999, 0, 0},
       "  Row Done...Col 1000\b\b\b\bDone..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = numbered_image(c.width, c.height);
    capture global;
    test::kept_report out;
    ASSERT_EQ(crop_in_place(*image, c.rect, out), 0);
    EXPECT_EQ(out.console_text, c.console);
    // The log receives only the stage words; the counters go to the console alone.
    EXPECT_EQ(out.log_text, "  Row Done...Col Done...");
    EXPECT_EQ(global.console(), "");  // nothing goes past the reporter
    EXPECT_EQ(global.log(), "");
  }
}

TEST(Crop, InPlaceFormWorksWithoutMemory) {
  // 3 x 10 cropped to column 1 of rows 2..6. Removing one line at a time
  // took a row table per row (5) and a row per column and kept row (10),
  // and stopped with "Could not allocate new pixel row array" or "NULL
  // pointer returned for row %d" when one failed. The in-place form now
  // moves what stays within the image's own blocks: with every allocation
  // failing it completes, with the same progress, and the kept rows are the
  // very blocks they were (the removed ones are released; the leak checker
  // watches).
  const crop_rect rect{1, 1, 2, 6};
  bitmap_ptr image = numbered_image(3, 10);
  const snapshot before(*image);
  capture out;
  run_reporter console_and_log;
  // fail_from(1) fails every allocation from the first one on. The crop must still return 0, make
  // no allocation call and print the full progress.
  alloc_faults::fail_from(1);
  const int result = crop_in_place(*image, rect, console_and_log);
  const std::uint64_t calls = alloc_faults::calls();
  alloc_faults::reset();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(calls, 0u);
  EXPECT_EQ(out.console(), "  Row " + progress({9, 8, 7, 0, 1}) + "Done...Col " + progress({2, 0}) + "Done...");
  EXPECT_EQ(out.log(), "  Row Done...Col Done...");
  EXPECT_EQ(pixels_of(*image), numbered_area(3, 1, 1, 2, 6));
  // The kept rows are original rows 2..6, still at their old addresses, now at the front of the
  // row table.
  EXPECT_EQ(std::vector<std::uint8_t*>(image->rows, image->rows + image->height),
            std::vector<std::uint8_t*>(before.row_pointers.begin() + 2, before.row_pointers.begin() + 7));
  EXPECT_EQ(other_fields(*image), before.fields);
}

TEST(RemoveRow, KeepsTheOtherRowsAndMovesThemUncopied) {
  struct row_case {
    std::uint32_t height;
    std::int32_t index;
  };
  // The cases remove the first, a middle and the last row, plus the only row of a one-row image,
  // which leaves height 0.
  const row_case cases[] = {{5, 0}, {5, 2}, {5, 4}, {2, 1}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("height " + std::to_string(c.height) + ", row " + std::to_string(c.index));
    bitmap_ptr image = numbered_image(3, c.height);
    const snapshot before(*image);
    pixel_rows expected_pixels = before.pixels;
    std::vector<std::uint8_t*> expected_pointers = before.row_pointers;
    expected_pixels.erase(expected_pixels.begin() + c.index);
    // The expected result is the snapshot with one row erased from both the pixels and the
    // pointers. The other rows must keep their blocks, only shifted up in the table.
    expected_pointers.erase(expected_pointers.begin() + c.index);

    ASSERT_EQ(test::remove_bmp_row(*image, c.index), 0);
    EXPECT_EQ(image->height, c.height - 1);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(pixels_of(*image), expected_pixels);
    EXPECT_EQ(std::vector<std::uint8_t*>(image->rows, image->rows + image->height),
              expected_pointers);
    EXPECT_EQ(other_fields(*image), before.fields);
  }
}

TEST(RemoveRow, FailureReportsAndLeavesTheImage) {
  bitmap_ptr image = numbered_image(3, 5);
  const snapshot before(*image);
  capture out;
  // The first allocation is the new row table. Failing it must print the message to both outputs
  // and leave every pointer and pixel as before.
  alloc_faults::fail_at(1);
  const int result = test::remove_bmp_row(*image, 2);
  alloc_faults::reset();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out.console(), "\n-E- Could not allocate new pixel row array");
  EXPECT_EQ(out.log(), "\n-E- Could not allocate new pixel row array");
  expect_unchanged(before, *image);
}

TEST(RemoveCol, KeepsTheOtherColumnsInOrder) {
  struct col_case {
    std::uint32_t width;
    std::int32_t index;
  };
  const col_case cases[] = {{5, 0}, {5, 2}, {5, 4}, {2, 1}, {1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", column " + std::to_string(c.index));
    bitmap_ptr image = numbered_image(c.width, 3);
    const snapshot before(*image);
    pixel_rows expected = before.pixels;
    // Erasing the index from each expected row shifts the later values one place left. Case {1, 0}
    // leaves three empty rows.
    for (auto& row : expected) row.erase(row.begin() + c.index);

    ASSERT_EQ(test::remove_bmp_col(*image, c.index), 0);
    EXPECT_EQ(image->width, c.width - 1);
    EXPECT_EQ(image->height, 3u);
    EXPECT_EQ(pixels_of(*image), expected);
    EXPECT_EQ(other_fields(*image), before.fields);
  }
}

TEST(RemoveCol, FailureNamesTheRowAndLeavesAnImageThatCanBeDestroyed) {
  for (std::uint64_t failing = 1; failing <= 3; ++failing) {
    SCOPED_TRACE("allocation " + std::to_string(failing));
    bitmap_ptr image = numbered_image(4, 3);
    capture out;
    // Allocation n is the new block for row n - 1: the message names that row, the call stops
    // there, so calls equals failing, and width is still 4.
    alloc_faults::fail_at(failing);
    const int result = test::remove_bmp_col(*image, 1);
    const std::uint64_t calls = alloc_faults::calls();
    alloc_faults::reset();
    const std::string message =
        "\n-E- NULL pointer returned for row " + std::to_string(failing - 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(calls, failing);
    EXPECT_EQ(out.console(), message);
    EXPECT_EQ(out.log(), message);
    EXPECT_EQ(image->width, 4u);
    // Rows before the failing one are narrower, the rest are not; release_bitmap
    // must release each exactly once (the sanitizer build checks both ways).
    image.reset();
  }
}

}  // namespace
}  // namespace brinzel
