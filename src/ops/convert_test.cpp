/*
 * Tests convert_tolerance on small 4-bit and 8-bit images given as pixel art. Each case checks the
 * pixels and then every colour-table entry byte for byte. The main table covers all three
 * background sources, plus zero and negative tolerances, with the cases run through one loop.
 * Further tests check that the black search stops at the table size the bit count allows. They
 * also check that an image without pixels keeps its size and table.
 */
#include "ops/convert.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

using test::art_of;
using test::make_bitmap;
using test::palette_of;

// Sixteen entries, none black, each with its own reserved byte (0xA0 + i).
// Distances from entry 0: 1 is 5 (3, 4, 0), 2 is sqrt 2, 3 is sqrt 3, 4 is
// sqrt 6, 9 is 0. Distances from black: 5 is 10 (6, 8, 0), 6 is
// sqrt 101, 7 is 5.
std::vector<color_entry> test_palette() {
  std::vector<color_entry> p = {
      {100, 100, 100, 0}, {103, 104, 100, 0}, {101, 101, 100, 0}, {101, 101, 101, 0},
      {102, 101, 101, 0}, {6, 8, 0, 0},       {6, 8, 1, 0},       {3, 4, 0, 0},
      {200, 50, 25, 0},   {100, 100, 100, 0},
  };
  // Entries 10 to 15 lie far from entry 0 and from black, so no tolerance used here reaches them.
  for (int i = 10; i < 16; ++i)
    p.push_back({static_cast<std::uint8_t>(150 + i), 1, 1, 0});
  // Distinct reserved bytes let same_entry catch a blackening that changes the reserved byte along
  // with the colour.
  for (int i = 0; i < 16; ++i) p[i].reserved = static_cast<std::uint8_t>(0xA0 + i);
  return p;
}

// The test palette with entries 3 and 9 black (reserved bytes kept).
std::vector<color_entry> two_blacks() {
  std::vector<color_entry> p = test_palette();
  p[3] = {0, 0, 0, p[3].reserved};
  p[9] = {0, 0, 0, p[9].reserved};
  return p;
}

struct convert_case {
  const char* name;
  std::vector<std::string> art;
  std::vector<color_entry> palette;
  int crop_type;
  std::int32_t tolerance;
  std::vector<std::string> expected_art;
  // For -1, every entry must come out byte for byte as given; otherwise only that entry's colour
  // turns to zero.
  int blackened;  // entry expected to turn black, -1 for none
};

// Compares raw bytes, so the reserved byte counts as much as red, green and blue.
bool same_entry(const color_entry& a, const color_entry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(ConvertTolerance, PixelsNearTheBackgroundTakeItsIndex) {
  // In "no black entry, tolerance 5", entry 7 (distance 5) is the only pixel near black, so it is
  // blackened and keeps its index. The art is unchanged but the palette is not. At tolerance 10,
  // entry 5 (distance 10) also qualifies and takes index 7, while entry 6 (sqrt 101) does not.
  const convert_case cases[] = {
      {"top-left pixel as background", {"103", "080"}, test_palette(), 1, 5,
       {"111", "181"}, -1},
      {"top-left pixel at tolerance 0: same colour only", {"0921", "9080"}, test_palette(), 1, 0,
       {"0021", "0080"}, -1},
      {"top-left pixel, negative tolerance", {"0921", "9080"}, test_palette(), 1, -1,
       {"0921", "9080"}, -1},
      {"entry 0 as background", {"8124", "3900"}, test_palette(), 0, 2, {"8104", "0000"}, -1},
      {"entry 0 at tolerance 5", {"8124", "3900"}, test_palette(), 0, 5, {"8000", "0000"}, -1},
      {"black entries 3 and 9, tolerance 0", {"0913", "7539"}, two_blacks(), 2, 0,
       {"0313", "7533"}, -1},
      {"black entries 3 and 9, tolerance 10", {"0913", "7569"}, two_blacks(), 2, 10,
       {"0313", "3363"}, -1},
      {"black entries 3 and 9, negative tolerance", {"0913", "7539"}, two_blacks(), 2, -1,
       {"0913", "7539"}, -1},
      {"no black entry, tolerance 0", {"0675", "5700"}, test_palette(), 2, 0,
       {"0675", "5700"}, -1},
      // Rows from the top, left to right: entry 7 is met before entry 5.
      {"no black entry, tolerance 10", {"0675", "5700"}, test_palette(), 2, 10,
       {"0677", "7700"}, 7},
      {"no black entry, tolerance 5", {"0675", "5700"}, test_palette(), 2, 5,
       {"0675", "5700"}, 7},
      {"no black entry, negative tolerance", {"0675", "5700"}, test_palette(), 2, -1,
       {"0675", "5700"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_bitmap(4, c.art, c.palette);
    test::capture out;
    alloc_faults::reset();
    // crop_type maps onto the enum values: 0 is entry_zero, 1 is pixel and 2 is black.
    // default_entry is left at 0.
    convert_tolerance(*image, static_cast<background>(c.crop_type), c.tolerance);
    // Counting from a reset shows the conversion obtains no memory, and the capture shows it
    // prints nothing.
    EXPECT_EQ(alloc_faults::calls(), 0u);
    EXPECT_EQ(out.console(), "");
    EXPECT_EQ(out.log(), "");
    EXPECT_EQ(art_of(*image), c.expected_art);
    const std::vector<color_entry> after = palette_of(*image);
    for (std::size_t i = 0; i < after.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "entry " << i);
      color_entry expected = c.palette[i];
      if (static_cast<int>(i) == c.blackened) expected.red = expected.green = expected.blue = 0;
      EXPECT_TRUE(same_entry(after[i], expected))
          << int(after[i].red) << "," << int(after[i].green) << "," << int(after[i].blue) << ","
          << int(after[i].reserved);
    }
  }
}

TEST(ConvertTolerance, FourBitBlackSearchStopsAtSixteenEntries) {
  // A table block longer than the record's 16 entries, black at 16: the
  // search must not see it, so entry 7 (first pixel near black) is blackened.
  bitmap_ptr image = make_bitmap(4, {"8756", "0057"}, test_palette());
  // The image's table is swapped for a 256-entry block, so anything past entry 15 can only be seen
  // if the search ignores the bit count.
  color_entry* table = allocate<color_entry>(256);
  ASSERT_NE(table, nullptr);
  const std::vector<color_entry> palette = test_palette();
  std::copy(palette.begin(), palette.end(), table);
  table[16] = {0, 0, 0, 0};
  release(image->colors.entries);
  image->colors.entries = table;

  convert_tolerance(*image, background::black, 10);
  EXPECT_EQ(art_of(*image), (std::vector<std::string>{"8776", "0077"}));
  EXPECT_TRUE(same_entry(table[7], color_entry{0, 0, 0, 0xA7}));
  // Entry 5 is also within tolerance 10, yet stays as it was: after entry 7 is blackened, its
  // pixels just take index 7.
  EXPECT_TRUE(same_entry(table[5], palette[5]));
}

TEST(ConvertTolerance, EightBitBlackSearchReachesTheLastEntry) {
  std::vector<color_entry> palette = test::numbered_palette(256);
  // Entry 0 is at distance sqrt 3 from black, within tolerance 2, so its pixels move to the black
  // entry 255.
  palette[0] = {1, 1, 1, 0};
  palette[255] = {0, 0, 0, 9};
  bitmap_ptr image = make_bitmap(8, {"001", "100"}, palette);
  convert_tolerance(*image, background::black, 2);
  EXPECT_EQ(image->rows[0][0], 255);
  EXPECT_EQ(art_of(*image), (std::vector<std::string>{"??1", "1??"}));
  // A black entry already existed, so no entry of the table may change.
  EXPECT_EQ(0, std::memcmp(image->colors.entries, palette.data(), 256 * sizeof(color_entry)));
}

TEST(ConvertTolerance, ImageWithoutPixelsIsLeftAlone) {
  struct size {
    std::uint32_t width;
    std::uint32_t height;
  };
  // Each zero-sized shape meets each source with a large tolerance, so only the early return keeps
  // the image as it was.
  for (const size s : {size{0, 0}, size{3, 0}, size{0, 3}}) {
    for (int crop_type : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " type " << crop_type);
      bitmap_ptr image = test::make_filled(4, s.width, s.height, 0, test_palette());
      convert_tolerance(*image, static_cast<background>(crop_type), 1000);
      EXPECT_EQ(image->width, s.width);
      EXPECT_EQ(image->height, s.height);
      const std::vector<color_entry> after = palette_of(*image);
      const std::vector<color_entry> before = test_palette();
      // Only the 16 entries a 4-bit table holds are compared.
      EXPECT_EQ(0, std::memcmp(after.data(), before.data(), 16 * sizeof(color_entry)));
    }
  }
}

}  // namespace
}  // namespace brinzel
