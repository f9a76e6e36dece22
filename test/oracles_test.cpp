#include "oracles.h"

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

using test::art_of;
using test::capture;
using test::make_bitmap;
using art = std::vector<std::string>;

// Everything a join may not change on a failure (or, for the source, ever):
// every header field, the owning pointers, each row pointer, the pixels and
// the colours.
struct snapshot {
  std::uint16_t bit_count;
  std::vector<std::uint8_t> alpha;
  std::uint32_t width;
  std::uint32_t height;
  const void* color_table;
  const void* rows;
  std::vector<const void*> row_pointers;
  art pixels;
  std::vector<std::uint8_t> palette;

  explicit snapshot(const bitmap& b)
      : bit_count(b.bit_count),
        alpha(b.colors.alpha),
        width(b.width),
        height(b.height),
        color_table(b.colors.entries),
        rows(b.rows),
        row_pointers(b.rows, b.rows + b.height),
        pixels(art_of(b)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(b.colors.entries);
    palette.assign(bytes, bytes + 4 * color_count(b.bit_count));
  }
  bool operator==(const snapshot&) const = default;
};

// Gives the target's palette alpha values of its own, so that a join that
// rewrote or dropped them would show.
void mark_palette(bitmap& b) { b.colors.alpha = {11, 12, 13, 0}; }

TEST(CatBmp, JoinsAlignedWithUncoveredPixelsZero) {
  struct join_case {
    const char* name;
    art target;
    art source;
    int cat_type;
    art joined;
  };
  const join_case cases[] = {
      {"side by side, source taller (3x2 + 2x4)", {"123", "456"}, {"ab", "cd", "ef", "gh"}, 0,
       {"123ab", "456cd", "000ef", "000gh"}},
      {"side by side, target taller", {"12", "34", "56"}, {"ab"}, 0, {"12ab", "3400", "5600"}},
      {"side by side, equal sizes", {"12", "34"}, {"ab", "cd"}, 0, {"12ab", "34cd"}},
      {"side by side, empty target", {}, {"ab", "cd"}, 0, {"ab", "cd"}},
      {"side by side, source 0 wide and 3 high", {"12"}, {"", "", ""}, 0, {"12", "00", "00"}},
      {"below, source wider (4x2 + 6x3)", {"1234", "5678"}, {"abcdef", "ghijkl", "mnopqr"}, 1,
       {"123400", "567800", "abcdef", "ghijkl", "mnopqr"}},
      {"below, target wider", {"123", "456"}, {"a"}, 1, {"123", "456", "a00"}},
      {"below, equal sizes", {"12", "34"}, {"ab", "cd"}, 1, {"12", "34", "ab", "cd"}},
      {"below, empty source", {"12"}, {}, 1, {"12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Different depths and palettes: the target's table and header must win.
    bitmap_ptr target = make_bitmap(4, c.target, test::numbered_palette(16));
    bitmap_ptr source = make_bitmap(8, c.source, {color_entry{9, 9, 9, 9}});
    mark_palette(*target);
    const snapshot source_before(*source);
    snapshot target_expected(*target);
    capture out;

    alloc_faults::reset();
    ASSERT_EQ(test::cat_bmp(*source, *target, c.cat_type), 0);
    const auto allocations = alloc_faults::calls();

    EXPECT_EQ(art_of(*target), c.joined);
    EXPECT_EQ(allocations, 1 + c.joined.size());  // the row table, then one per row
    EXPECT_NE(target->rows, target_expected.rows);
    // Apart from the picture, the target is as it was, colour table included.
    target_expected.width = static_cast<std::uint32_t>(c.joined.empty() ? 0 : c.joined[0].size());
    target_expected.height = static_cast<std::uint32_t>(c.joined.size());
    target_expected.rows = target->rows;
    target_expected.row_pointers.assign(target->rows, target->rows + target->height);
    target_expected.pixels = c.joined;
    EXPECT_EQ(snapshot(*target), target_expected);
    // The source still owns all its storage, unchanged.
    EXPECT_EQ(snapshot(*source), source_before);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(out.log(), "");
  }
}

TEST(CatBmp, UnknownTypeIsRefusedWithoutAllocating) {
  for (int cat_type : {2, -1, INT_MIN}) {
    SCOPED_TRACE(cat_type);
    bitmap_ptr target = make_bitmap(8, {"12", "34"});
    bitmap_ptr source = make_bitmap(8, {"ab"});
    const snapshot target_before(*target);
    const snapshot source_before(*source);
    capture out;
    alloc_faults::reset();
    EXPECT_EQ(test::cat_bmp(*source, *target, cat_type), 1);
    EXPECT_EQ(alloc_faults::calls(), 0u);
    const std::string message = "-E- Unknown concatenation type " + std::to_string(cat_type);
    EXPECT_EQ(out.console(), message);
    EXPECT_EQ(out.log(), message);
    EXPECT_EQ(snapshot(*target), target_before);
    EXPECT_EQ(snapshot(*source), source_before);
  }
}

// Allocation k = 1 is the row table, k = 2 .. 1 + height the rows from row 0
// down. Whichever fails, everything allocated so far is released (the
// sanitizer build reports any leak) and both images are as before.
TEST(CatBmp, EveryAllocationFailureLeavesBothImagesAsBefore) {
  for (int cat_type : {0, 1}) {
    bitmap_ptr target = make_bitmap(8, {"123", "456"});
    bitmap_ptr source = make_bitmap(8, {"ab", "cd", "ef"});
    const std::uint64_t joined_height = cat_type == 0 ? 3 : 5;
    const snapshot target_before(*target);
    const snapshot source_before(*source);
    for (std::uint64_t k = 1; k <= 1 + joined_height; ++k) {
      SCOPED_TRACE("cat_type " + std::to_string(cat_type) + ", allocation " + std::to_string(k));
      capture out;
      alloc_faults::fail_at(k);
      const int result = test::cat_bmp(*source, *target, cat_type);
      alloc_faults::reset();
      EXPECT_EQ(result, 1);
      const std::string message =
          k == 1 ? "\n-E- Could not allocate new pixel row array (cat_bmp)"
                 : "\n-E- NULL pointer returned for row " + std::to_string(k - 2) + " (cat_bmp)";
      EXPECT_EQ(out.console(), message);
      EXPECT_EQ(out.log(), message);
      EXPECT_EQ(snapshot(*target), target_before);
      EXPECT_EQ(snapshot(*source), source_before);
    }
  }
}

TEST(CatBmp, JoinedWidthBeyond32BitsIsRefused) {
  // No rows, so the widths cost nothing; the sum would wrap to 0.
  bitmap_ptr target = test::make_filled(8, 0xFFFFFFFFu, 0, 0);
  bitmap_ptr source = test::make_filled(8, 1, 0, 0);
  const snapshot target_before(*target);
  capture out;
  EXPECT_EQ(test::cat_bmp(*source, *target, 0), 1);
  EXPECT_EQ(out.console(), "\n-E- Could not allocate new pixel row array (cat_bmp)");
  EXPECT_EQ(out.log(), "\n-E- Could not allocate new pixel row array (cat_bmp)");
  EXPECT_EQ(snapshot(*target), target_before);
}

}  // namespace
}  // namespace brinzel
