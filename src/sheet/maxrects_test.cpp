#include "sheet/maxrects.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brinzel::pack {
namespace {

struct placed_case {
  const char* name;
  std::uint32_t bin_w, bin_h;
  std::optional<page_rule> pages;
  std::vector<item_size> items;  // inserted in this order
  std::vector<std::optional<spot>> expected;  // nullopt: does not fit
};

TEST(MaxrectsBin, PlacesByBestShortSideFitAtTheTopLeftOfTheChosenSpace) {
  const placed_case cases[] = {
      // Free after 4x4: right (4,0,6,10) and below (0,4,10,6). 6x4 fits
      // the right space exactly in width: short side 0.
      {"exact width wins", 10, 10, {}, {{4, 4}, {6, 4}, {10, 6}, {1, 1}},
       {spot{0, 0}, spot{4, 0}, spot{0, 4}, std::nullopt}},
      // 3x5 leaves 1 beside it in the right space and 1 below it in the
      // lower one; the longer leftovers (5 and 7) decide: right.
      {"long side breaks a tie", 10, 10, {}, {{6, 4}, {3, 5}}, {spot{0, 0}, spot{6, 0}}},
      // After 20x180: right space 5x200, lower space 25x20. 4x4 leaves 1
      // beside it on the right and 16 in the lower one: right, though the
      // lower space is the smaller.
      {"short side, not area", 25, 200, {}, {{20, 180}, {4, 4}}, {spot{0, 0}, spot{20, 0}}},
      // Equal short and long sides in two spaces: the topmost.
      {"tie goes up", 8, 8, {}, {{4, 4}, {4, 4}, {4, 4}, {4, 4}, {1, 1}},
       {spot{0, 0}, spot{4, 0}, spot{0, 4}, spot{4, 4}, std::nullopt}},
      {"too wide", 5, 5, {}, {{6, 1}}, {std::nullopt}},
      {"too high", 5, 5, {}, {{1, 6}}, {std::nullopt}},
      {"empty item takes no room", 2, 2, {}, {{0, 0}, {2, 2}}, {spot{0, 0}, spot{0, 0}}},
      // Pages 256 wide, one every 256: 100 wide after 200 would cross at
      // 256 and moves there.
      {"page edge", 600, 5, page_rule{256, 256, 0, 0, 0}, {{200, 5}, {100, 5}},
       {spot{0, 0}, spot{256, 0}}},
      // The last 4 columns (padding) may pass the page.
      {"spill passes the edge", 600, 5, page_rule{256, 256, 0, 0, 0, 4}, {{200, 5}, {60, 5}},
       {spot{0, 0}, spot{200, 0}}},
      {"spill counted", 600, 5, page_rule{256, 256, 0, 0, 0, 4}, {{200, 5}, {61, 5}},
       {spot{0, 0}, spot{256, 0}}},
      // The first 2 and last 2 columns (extrusion and padding) may pass:
      // the held part of the second item starts at 206 and would cross 256;
      // it moves so that it starts there.
      {"lead and spill", 600, 5, page_rule{256, 256, 0, 0, 2, 2}, {{204, 5}, {60, 5}},
       {spot{0, 0}, spot{254, 0}}},
      // Pages every 128, 256 wide (they overlap): 100 after 200 stays
      // within the page at 128; 250 after 300 moves to the page at 384.
      {"overlapping pages", 700, 5, page_rule{256, 128, 0, 0, 0}, {{200, 5}, {100, 5}, {250, 5}},
       {spot{0, 0}, spot{200, 0}, spot{384, 0}}},
      // A page edge at 56 (the sheet starts 200 into a page).
      {"phase", 600, 5, page_rule{256, 256, 56, 0, 0}, {{40, 5}, {40, 5}},
       {spot{0, 0}, spot{56, 0}}},
      {"pages downwards", 5, 600, page_rule{256, 256, 0, 0, 0}, {{5, 200}, {5, 100}},
       {spot{0, 0}, spot{0, 256}}},
      {"larger than a page", 600, 600, page_rule{256, 256, 0, 0, 0}, {{257, 1}}, {std::nullopt}},
      // The next page's edge lies past the free space: no room.
      {"no page edge inside", 300, 5, page_rule{256, 256, 0, 0, 0}, {{200, 5}, {60, 5}},
       {spot{0, 0}, std::nullopt}},
  };
  for (const placed_case& c : cases) {
    SCOPED_TRACE(c.name);
    maxrects_bin bin(c.bin_w, c.bin_h, c.pages);
    for (std::size_t k = 0; k < c.items.size(); ++k) {
      SCOPED_TRACE(k);
      spot at{99, 99};
      const bool fits = bin.insert(c.items[k], at);
      ASSERT_EQ(fits, c.expected[k].has_value());
      if (fits) {
        EXPECT_EQ(at.x, c.expected[k]->x);
        EXPECT_EQ(at.y, c.expected[k]->y);
      }
    }
  }
}

TEST(MaxrectsBin, PackingOrderIsLongerSideThenShorterSideThenPosition) {
  const std::vector<item_size> items = {{10, 20}, {20, 10}, {5, 30}, {30, 5}, {20, 20}, {20, 11}, {1, 1}};
  // Longer sides 20 20 30 30 20 20 1; shorter 10 10 5 5 20 11 1.
  const std::vector<std::size_t> expected = {2, 3, 4, 5, 0, 1, 6};
  EXPECT_EQ(packing_order(items), expected);
}

// Sizes drawn with a fixed seed.
std::vector<item_size> random_sizes(std::size_t n, std::uint32_t low, std::uint32_t high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint32_t> side(low, high);
  std::vector<item_size> items;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t w = side(random);
    items.push_back({w, side(random)});
  }
  return items;
}

bool in_one_page(std::uint64_t at, std::uint64_t length, const page_rule& p, std::uint32_t step,
                 std::uint32_t phase) {
  if (length <= p.lead + p.spill) return true;
  at += p.lead;
  length -= p.lead;
  // The last page edge at or before `at`, counted independently of the packer.
  std::int64_t edge = phase;
  while (edge > static_cast<std::int64_t>(at)) edge -= step;
  while (edge + step <= static_cast<std::int64_t>(at)) edge += step;
  return static_cast<std::int64_t>(at + length - p.spill) <= edge + p.page;
}

// Checks what every packing must be: every item inside the sheet, none
// overlapping another, the sheet no larger than its items' extent (or the
// powers of two holding it), within the limits, each item within a page.
void expect_sound(const std::vector<item_size>& items, const sheet_limits& limits, const packing& p) {
  ASSERT_TRUE(p.fits);
  ASSERT_EQ(p.spots.size(), items.size());
  std::uint64_t extent_w = 0, extent_h = 0;
  for (std::size_t a = 0; a < items.size(); ++a) {
    const spot& s = p.spots[a];
    EXPECT_GE(s.x, limits.margin) << a;
    EXPECT_GE(s.y, limits.margin) << a;
    EXPECT_LE(std::uint64_t{s.x} + items[a].width, p.width) << a;
    EXPECT_LE(std::uint64_t{s.y} + items[a].height, p.height) << a;
    extent_w = std::max<std::uint64_t>(extent_w, std::uint64_t{s.x} + items[a].width);
    extent_h = std::max<std::uint64_t>(extent_h, std::uint64_t{s.y} + items[a].height);
    if (limits.pages) {
      EXPECT_TRUE(in_one_page(s.x, items[a].width, *limits.pages, limits.pages->step_x,
                              limits.pages->phase_x)) << a;
      EXPECT_TRUE(in_one_page(s.y, items[a].height, *limits.pages, limits.pages->page,
                              limits.pages->phase_y)) << a;
    }
    for (std::size_t b = a + 1; b < items.size(); ++b) {
      const spot& t = p.spots[b];
      const bool apart = s.x + items[a].width <= t.x || t.x + items[b].width <= s.x ||
                         s.y + items[a].height <= t.y || t.y + items[b].height <= s.y ||
                         items[a].width == 0 || items[a].height == 0 || items[b].width == 0 ||
                         items[b].height == 0;
      EXPECT_TRUE(apart) << a << " and " << b;
    }
  }
  EXPECT_LE(p.width, limits.max_width);
  EXPECT_LE(p.height, limits.max_height);
  if (limits.power_of_two) {
    EXPECT_EQ(p.width & (p.width - 1), 0u);
    EXPECT_EQ(p.height & (p.height - 1), 0u);
    EXPECT_LT(p.width / 2, std::max<std::uint64_t>(extent_w, 1) * 2);
  } else {
    EXPECT_EQ(p.width, extent_w);
    EXPECT_EQ(p.height, extent_h);
  }
}

TEST(PackItems, EveryPackingIsInsideTheSheetWithoutOverlapsAndWithinItsLimits) {
  struct limits_case {
    const char* name;
    std::vector<item_size> items;
    sheet_limits limits;
  };
  const std::vector<item_size> mixed = random_sizes(120, 1, 90, 7);
  std::vector<item_size> tiny_and_large = random_sizes(200, 2, 8, 9);
  for (const item_size s : {item_size{300, 40}, item_size{40, 300}, item_size{200, 200},
                            item_size{120, 260}, item_size{500, 20}})
    tiny_and_large.push_back(s);
  const limits_case cases[] = {
      {"mixed", mixed, {}},
      {"mixed, powers of two", mixed, {largest_side, largest_side, true, 0, {}}},
      {"mixed, at most 400 wide", mixed, {400, largest_side, false, 0, {}}},
      {"mixed, at most 300 high", mixed, {largest_side, 300, false, 0, {}}},
      {"mixed, 8-bit pages", mixed, {largest_side, largest_side, false, 0, page_rule{256, 128, 0, 0, 0}}},
      {"mixed, 4-bit pages from 200,100 with spill",
       mixed, {largest_side, largest_side, false, 0, page_rule{256, 256, 56, 156, 1, 2}}},
      {"mixed, pages and powers of two", mixed, {1024, 1024, true, 0, page_rule{256, 256, 0, 0, 0}}},
      {"mixed, margin 3", mixed, {largest_side, largest_side, false, 3, {}}},
      {"mixed, margin 3, powers of two", mixed, {largest_side, largest_side, true, 3, {}}},
      {"tiny and large", tiny_and_large, {}},
      {"one item", {{17, 3}}, {}},
      {"empty items among others", {{0, 0}, {5, 0}, {3, 4}}, {}},
  };
  for (const limits_case& c : cases) {
    SCOPED_TRACE(c.name);
    const packing p = pack_items(c.items, c.limits);
    expect_sound(c.items, c.limits, p);
    // The same items give the same sheet.
    const packing again = pack_items(c.items, c.limits);
    EXPECT_EQ(again.width, p.width);
    EXPECT_EQ(again.height, p.height);
    for (std::size_t k = 0; k < p.spots.size(); ++k) {
      EXPECT_EQ(again.spots[k].x, p.spots[k].x);
      EXPECT_EQ(again.spots[k].y, p.spots[k].y);
    }
  }
}

TEST(PackItems, EqualItemsFillTheSheetExactlyAndTheSquarerOfEqualAreasWins) {
  // 60 items of 32 x 48: a grid of 10 x 6 or 6 x 10 (and others) leaves
  // nothing empty; of those, 320 x 288 is the squarest.
  const std::vector<item_size> items(60, item_size{32, 48});
  const packing p = pack_items(items, {});
  expect_sound(items, {}, p);
  EXPECT_EQ(p.width * p.height, 60u * 32 * 48);
  EXPECT_EQ(p.width, 320u);
  EXPECT_EQ(p.height, 288u);
}

TEST(PackItems, ItemsThatNoSheetWithinTheLimitsHoldsAreListedInTheirOrder) {
  struct refused_case {
    const char* name;
    std::vector<item_size> items;
    sheet_limits limits;
    std::vector<std::size_t> unplaced;
  };
  const refused_case cases[] = {
      {"too wide", {{10, 10}, {50, 5}, {41, 1}}, {40, 100, false, 0, {}}, {1, 2}},
      {"too high", {{10, 41}}, {40, 40, false, 0, {}}, {0}},
      // Four 20 x 20 fill 40 x 40; the fifth has no room.
      {"no room left", {{20, 20}, {20, 20}, {20, 20}, {20, 20}, {20, 20}}, {40, 40, false, 0, {}}, {4}},
      // 33 wide needs a sheet of 64 when powers of two are asked for.
      {"power of two below the limit", {{33, 1}}, {63, 63, true, 0, {}}, {0}},
      {"wider than a page", {{10, 10}, {257, 10}}, {largest_side, largest_side, false, 0, page_rule{}}, {1}},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.name);
    const packing p = pack_items(c.items, c.limits);
    EXPECT_FALSE(p.fits);
    EXPECT_EQ(p.unplaced, c.unplaced);
  }
}

}  // namespace
}  // namespace brinzel::pack
