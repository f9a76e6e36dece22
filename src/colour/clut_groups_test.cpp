/*
 * Tests the grouping of frames into colour tables. The packing cases check exact sharing, the
 * order of packing and group numbering. The many-table cases check the 256-table ceiling and that
 * repeated runs give the same result. The four-hue case checks that merging by error costs less
 * than one table or than other groupings of the same sizes, judged by the palettes palette_maker
 * makes for each group.
 */
#include "colour/clut_groups.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace brinzel {
namespace {

std::uint32_t opaque(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Keys put red in the low byte and alpha 255 in the top byte, matching the palette's key layout:
  // opaque(1, 2, 3) is 0xFF030201.
  return 0xFF000000u | b << 16 | g << 8 | r;
}

// `count` distinct greys from `first` on, one pixel each.
std::vector<colour_count> greys(std::uint32_t first, std::uint32_t count) {
  std::vector<colour_count> out;
  // first + count must stay at or below 256, or the grey's channels spill into the neighbouring
  // byte.
  for (std::uint32_t k = 0; k < count; ++k) out.push_back({opaque(first + k, first + k, first + k), 1});
  return out;
}

TEST(ClutGroups, PackingWithoutError) {
  struct packing_case {
    const char* name;
    std::vector<std::vector<colour_count>> items;
    std::size_t tables;
    std::vector<std::size_t> group_of;
    bool exact;
  };
  // With 15 usable entries, "shared colours" packs 0..9 and 5..14 into 15 colours and opens a new
  // table for 10..19. In "largest first", item 1 (14 colours) packs first, and item 0 would make
  // 17, so it opens a second group, which item 2 joins. That second group holds item 0, so it is
  // numbered 0.
  const std::vector<packing_case> cases = {
      {"four full tables stay apart", {greys(0, 15), greys(20, 15), greys(40, 15), greys(60, 15)}, 4,
       {0, 1, 2, 3}, true},
      {"small frames share a table as long as it holds them",
       {greys(0, 5), greys(10, 5), greys(20, 5), greys(30, 5)}, 4, {0, 0, 0, 1}, true},
      {"shared colours count once", {greys(0, 10), greys(5, 10), greys(10, 10)}, 3, {0, 0, 1}, true},
      {"largest first: the big frame opens the first table",
       {greys(0, 3), greys(100, 14), greys(50, 3)}, 3, {0, 1, 0}, true},
      {"a frame of no colour (all transparent) costs nothing", {greys(0, 15), {}}, 1, {0, 0}, true},
      {"a frame of 20 colours has a table of its own and is not exact",
       {greys(0, 4), greys(100, 20), greys(10, 4)}, 2, {0, 1, 0}, false},
      {"one table for frames that do not fit together is not exact",
       {greys(0, 10), greys(50, 10)}, 1, {0, 0}, false},
  };
  for (const packing_case& c : cases) {
    SCOPED_TRACE(c.name);
    clut_settings settings;
    settings.tables = c.tables;
    // 16 entries with the transparent entry 0 leave 15 for colours, the size the greys() cases are
    // built around.
    settings.colour.limit = 16;
    clut_grouping grouping;
    ASSERT_TRUE(group_cluts(c.items, settings, grouping));
    EXPECT_EQ(grouping.group_of, c.group_of);
    // Groups are numbered 0, 1, 2 … with no gaps, so the table count is the largest group number
    // plus one.
    EXPECT_EQ(grouping.tables, *std::max_element(c.group_of.begin(), c.group_of.end()) + 1);
    EXPECT_EQ(grouping.exact, c.exact);
    // Error is checked only for exact cases, since a merged grouping's estimate depends on
    // libimagequant's palettes.
    if (c.exact) {
      EXPECT_EQ(grouping.error, 0);
    }
  }
}

// 15 distinct colours of red `red`, green from `green` on, one pixel each.
std::vector<colour_count> family(std::uint32_t red, std::uint32_t green) {
  std::vector<colour_count> out;
  // Red is fixed per frame, and green rises by 8 while blue falls by 8, so the 15 colours of one
  // frame are distinct and differ from every other red.
  for (std::uint32_t k = 0; k < 15; ++k) out.push_back({opaque(red, green + k * 8, 255 - k * 8), 1});
  return out;
}

TEST(ClutGroups, UpToTwoHundredAndFiftySixTables) {
  // Frames of 15 colours each, no two sharing one: as many tables as
  // frames while they may have them; 260 frames into 256 tables are merged
  // by error, the same way every time, every table drawing a frame.
  std::vector<std::vector<colour_count>> items;
  // Items 256 to 259 reuse reds 0 to 3 with green shifted by 4. They share no colour with items 0
  // to 3 but lie close to them, the natural partners when four merges are forced.
  for (std::uint32_t k = 0; k < 260; ++k) items.push_back(family(k % 256, k < 256 ? 0 : 4));
  struct many_case {
    std::size_t items;
    std::size_t tables;
    std::size_t made;
    bool exact;
  };
  const many_case cases[] = {{20, 20, 20, true}, {20, 256, 20, true}, {256, 256, 256, true}, {260, 256, 256, false}};
  for (const many_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " into " + std::to_string(c.tables));
    // Iterator arithmetic takes a signed difference, so the count is cast to avoid a sign
    // conversion.
    const std::vector<std::vector<colour_count>> some(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(c.items));
    clut_settings settings;
    settings.tables = c.tables;
    settings.colour.limit = 16;
    clut_grouping grouping;
    ASSERT_TRUE(group_cluts(some, settings, grouping));
    EXPECT_EQ(grouping.tables, c.made);
    EXPECT_EQ(grouping.exact, c.exact);
    // Counting the members of each table shows that no table number is left without a frame.
    std::vector<std::size_t> members(grouping.tables, 0);
    for (std::size_t t : grouping.group_of) ++members.at(t);
    EXPECT_EQ(std::count(members.begin(), members.end(), 0), 0);
    // A second run on the same input must give the same groups, since the result depends only on
    // the items and the settings.
    clut_grouping again;
    ASSERT_TRUE(group_cluts(some, settings, again));
    EXPECT_EQ(again.group_of, grouping.group_of);
  }
}

// Sixteen frames of 40 to 100 colours, four each near one of four hues,
// the hues taking turns in frame order.
std::vector<std::vector<colour_count>> four_families() {
  const std::uint32_t hues[4][3] = {{200, 40, 40}, {40, 180, 60}, {50, 60, 210}, {220, 200, 40}};
  // A fixed seed makes the sixteen frames the same on every run.
  std::mt19937 random(7);
  std::vector<std::vector<colour_count>> items;
  for (std::uint32_t k = 0; k < 16; ++k) {
    const std::uint32_t* hue = hues[k % 4];
    // Between 40 and 100 colours, always more than a 16-entry table holds, so no group is exact.
    const std::uint32_t colours = 40 + random() % 61;
    std::vector<colour_count> item;
    while (item.size() < colours) {
      std::uint32_t c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = static_cast<std::uint32_t>(std::clamp<int>(static_cast<int>(hue[i]) - 40 + static_cast<int>(random() % 81), 0, 255));
      const std::uint32_t key = opaque(c[0], c[1], c[2]);
      // A drawn colour already in the frame is skipped, so the loop runs until the frame has that
      // many distinct keys, each with a count of 1 to 20.
      if (std::none_of(item.begin(), item.end(), [&](const colour_count& x) { return x.key == key; }))
        item.push_back({key, 1 + random() % 20});
    }
    items.push_back(item);
  }
  return items;
}

// The total error of drawing every item with the palette its group gets
// (one libimagequant palette per group, 16 entries with entry 0).
double error_of(const std::vector<std::vector<colour_count>>& items,
                const std::vector<std::size_t>& group_of) {
  // Group numbers are dense from 0, so the largest plus one is the number of palettes to build.
  const std::size_t groups = *std::max_element(group_of.begin(), group_of.end()) + 1;
  double total = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    colour_settings settings;
    settings.limit = 16;
    palette_maker maker(settings);
    for (std::size_t k = 0; k < items.size(); ++k)
      if (group_of[k] == g) {
        EXPECT_TRUE(maker.add_colours(items[k]));
      }
    EXPECT_TRUE(maker.finish());
    std::vector<std::uint32_t> palette;
    const sheet_palette& made = maker.palette();
    // Entry 0 is the transparent entry and is left out. The rest are rebuilt as opaque keys so
    // that drawing_error compares them with the items' opaque keys.
    for (std::size_t i = 1; i < made.colors.size(); ++i)
      palette.push_back(opaque(made.colors[i].red, made.colors[i].green, made.colors[i].blue));
    for (std::size_t k = 0; k < items.size(); ++k)
      if (group_of[k] == g) total += drawing_error(items[k], palette);
  }
  return total;
}

TEST(ClutGroups, MergingByErrorBeatsOneTableAndArbitraryGroupsOfTheSameSizes) {
  const auto items = four_families();
  clut_settings settings;
  settings.colour.limit = 16;
  settings.tables = 4;
  clut_grouping four;
  // Sixteen frames of 40 or more colours into four tables forces both packing and merging, so the
  // result cannot be exact.
  ASSERT_TRUE(group_cluts(items, settings, four));
  EXPECT_EQ(four.tables, 4u);
  EXPECT_FALSE(four.exact);
  clut_grouping again;
  ASSERT_TRUE(group_cluts(items, settings, again));
  EXPECT_EQ(again.group_of, four.group_of);

  const double grouped_error = error_of(items, four.group_of);
  // Drawing every frame with one shared table must cost more than the four chosen tables.
  EXPECT_LT(grouped_error, error_of(items, std::vector<std::size_t>(items.size(), 0)));

  // Arbitrary groups of the same sizes: the chosen groups' members dealt
  // out in other orders.
  std::vector<std::size_t> sizes(4, 0);
  // Counting the members of each chosen group gives the sizes the arbitrary groupings must match.
  for (std::size_t g : four.group_of) ++sizes[g];
  std::mt19937 random(11);
  std::vector<std::size_t> order(items.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    // Trial 0 keeps the identity order, dealing frames 0, 1, 2 … into the groups in turn; later
    // trials shuffle with a fixed seed.
    if (trial > 0) std::shuffle(order.begin(), order.end(), random);
    std::vector<std::size_t> arbitrary(items.size());
    std::size_t at = 0;
    for (std::size_t g = 0; g < 4; ++g)
      for (std::size_t n = 0; n < sizes[g]; ++n) arbitrary[order[at++]] = g;
    EXPECT_LE(grouped_error, error_of(items, arbitrary));
  }
}

}  // namespace
}  // namespace brinzel
