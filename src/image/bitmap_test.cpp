/*
 * Tests the bitmap record and its allocation paths: copying and comparing colour tables, releasing
 * partly built records, rollback and reporting when the Nth allocation fails, moves, and the fault
 * counter itself. Faults are armed with alloc_faults::fail_at and cleared with reset before each
 * test ends, so later allocations succeed. capture collects console and log output to check what
 * was reported.
 */
#include "image/bitmap.h"

#include <cstring>

#include <gtest/gtest.h>

#include "base/report.h"
#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

using test::capture;
using test::make_bitmap;

TEST(ColorInfo, CopyHasTheEntryCountOfTheDepthAndEveryByte) {
  for (std::uint16_t bits : {4, 8}) {
    SCOPED_TRACE(bits);
    bitmap_ptr image = make_bitmap(bits, {"01"});
    color_table_ptr copy(copy_color_info(*image));
    ASSERT_NE(copy, nullptr);
    // Both branches of color_count are checked: 16 entries at 4 bits and 256 at 8.
    const std::uint32_t n = bits == 8 ? 256 : 16;
    EXPECT_EQ(color_count(bits), n);
    EXPECT_EQ(0, std::memcmp(copy.get(), image->colors.entries, n * 4));
    // The last entry's reserved byte shows the copy covers the whole table, reserved bytes
    // included.
    EXPECT_EQ(copy.get()[n - 1].reserved, image->colors.entries[n - 1].reserved);
  }
}

TEST(ColorInfo, CopyFailureIsSilent) {
  bitmap_ptr image = make_bitmap(8, {"0"});
  capture out;
  // The copy's table is the first allocation after arming, so it fails; copy_color_info must then
  // print and log nothing.
  alloc_faults::fail_at(1);
  color_entry* copy = copy_color_info(*image);
  alloc_faults::reset();
  EXPECT_EQ(copy, nullptr);
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(out.log(), "");
}

TEST(ColorInfo, CompareFindsTheFirstDifferingEntry) {
  struct change {
    const char* name;
    std::vector<std::pair<int, int>> entries_and_bytes;  // (entry, byte 0-3)
    int expected_entry;                                  // -1: equal
  };
  const change cases[] = {
      {"equal", {}, -1},
      {"reserved byte of entry 7", {{7, 3}}, 7},
      {"entries 3 and 9", {{9, 0}, {3, 1}}, 3},
      {"first entry", {{0, 2}}, 0},
      {"last entry", {{255, 0}}, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bitmap_ptr image = make_bitmap(8, {"0"});
    std::vector<color_entry> table = test::palette_of(*image);
    for (auto [entry, byte] : c.entries_and_bytes)
      reinterpret_cast<std::uint8_t*>(&table[entry])[byte] ^= 0x40;
    capture out;
    const std::uint32_t first = first_color_difference(*image, table.data());
    EXPECT_EQ(first, c.expected_entry < 0 ? 256u : static_cast<std::uint32_t>(c.expected_entry));
    EXPECT_EQ(out.console(), "");
  }
}

TEST(ColorInfo, A4BitRecordComparesOnlySixteenEntries) {
  bitmap_ptr image = make_bitmap(4, {"0"});
  std::vector<color_entry> table = test::palette_of(*image);
  // Only entries 16 to 255 get the differing value; a 4-bit record compares just 16, so equality
  // comes back as 16.
  table.resize(256, color_entry{9, 9, 9, 9});
  EXPECT_EQ(first_color_difference(*image, table.data()), 16u);
}

TEST(Bitmap, DestroySkipsNullParts) {
  release_bitmap(nullptr);
  bitmap_ptr image = make_bitmap(8, {"012", "345"});
  // A null row and a null colour table must be skipped when the record is released.
  release(image->rows[1]);
  image->rows[1] = nullptr;
  release(image->colors.entries);
  image->colors.entries = nullptr;
  image.reset();  // the sanitizer build reports any leak or double release
  bitmap* bare = allocate<bitmap>(1);
  ASSERT_NE(bare, nullptr);
  bare->height = 5;  // rows is null: the height must not be followed
  release_bitmap(bare);
}

// Allocation 1 is the row table, 2 .. 4 the rows; whichever fails, one
// message names it and nothing stays allocated (the sanitizer build reports
// any leak).
TEST(Bitmap, RowAllocationRollsBackAndReportsOnce) {
  allocation_messages messages;
  messages.table = [] { to_both("table"); };
  messages.row = [](std::uint32_t row, std::uint64_t before) {
    to_both("row %u after %llu", row, static_cast<unsigned long long>(before));
  };
  // Rows are 5 bytes, so failing allocation k (row k - 2) reports 5 * (k - 2) bytes before it: k =
  // 3 gives row 1 after 5.
  const char* expected[] = {"table", "row 0 after 0", "row 1 after 5", "row 2 after 10"};
  for (std::uint64_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    capture out;
    alloc_faults::fail_at(k);
    std::uint8_t** rows = allocate_rows(3, 5, messages);
    alloc_faults::reset();
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(out.console(), expected[k - 1]);
    EXPECT_EQ(out.log(), expected[k - 1]);
  }
  capture out;
  // 2^32 is refused before any allocation, so only the table message appears.
  EXPECT_EQ(allocate_rows(std::uint64_t{1} << 32, 1, messages), nullptr);  // beyond 32 bits
  EXPECT_EQ(out.console(), "table");
  // With no fault armed the same messages go unused, and room equals the requested width and
  // height.
  bitmap_ptr image = create_bitmap(5, 3, 4, messages);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 5u);
  EXPECT_EQ(image->height, 3u);
  EXPECT_EQ(image->row_room, 5u);
  EXPECT_EQ(image->table_room, 3u);
  EXPECT_TRUE(image->colors.alpha.empty());  // every entry opaque
}

// The same failures as a status, for a caller that reports them itself:
// allocations 1 and 2 are the record and colour table, 3 the row table,
// 4 .. 6 the rows.
TEST(Bitmap, AllocationFailureIsRecordedAsAStatus) {
  struct expected_failure {
    codec_fault fault;
    std::uint64_t row;
    std::uint64_t bytes_before;
  };
  // The row cases mirror the messages above: row n with 5 * n bytes allocated before it.
  const expected_failure expected[] = {
      {codec_fault::no_record_memory, 0, 0},    {codec_fault::no_colour_memory, 0, 0},
      {codec_fault::no_row_table_memory, 0, 0}, {codec_fault::no_row_memory, 0, 0},
      {codec_fault::no_row_memory, 1, 5},       {codec_fault::no_row_memory, 2, 10},
  };
  for (std::uint64_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    codec_status failure;
    allocation_messages messages;
    messages.failure = &failure;
    capture out;
    alloc_faults::fail_at(k);
    bitmap_ptr image = create_bitmap(5, 3, 8, messages);
    alloc_faults::reset();
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(failure.fault, expected[k - 1].fault);
    EXPECT_EQ(failure.numbers[0], expected[k - 1].row);
    EXPECT_EQ(failure.numbers[1], expected[k - 1].bytes_before);
    // Only the status is set; with no callbacks nothing is printed.
    EXPECT_EQ(out.console(), "");
  }
}

TEST(Bitmap, MovingHandsOverEverything) {
  bitmap_ptr image = make_bitmap(8, {"012", "345"});
  image->colors.alpha = {0, 128};
  // The raw pointers are kept to show the move hands over the same blocks rather than copies.
  const std::uint8_t* const* rows = image->rows;
  const color_entry* entries = image->colors.entries;
  bitmap moved = std::move(*image);
  EXPECT_EQ(moved.rows, rows);
  EXPECT_EQ(test::art_of(moved), (std::vector<std::string>{"012", "345"}));
  // The source is left with no rows, colours or height, so releasing it at scope end frees nothing
  // a second time.
  EXPECT_EQ(image->rows, nullptr);
  EXPECT_EQ(image->colors.entries, nullptr);
  EXPECT_EQ(image->height, 0u);
  EXPECT_EQ(moved.colors.entries, entries);
  EXPECT_EQ(moved.colors.alpha, (std::vector<std::uint8_t>{0, 128}));
}

TEST(Allocator, FailsExactlyTheRequestedCall) {
  alloc_faults::fail_at(2);
  std::uint8_t* first = allocate<std::uint8_t>(4);
  std::uint8_t* second = allocate<std::uint8_t>(4);
  std::uint8_t* third = allocate<std::uint8_t>(4);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(third, nullptr);
  // The failed call still counts: three allocations, three calls.
  EXPECT_EQ(alloc_faults::calls(), 3u);
  alloc_faults::reset();
  release(first);
  release(third);
  // SIZE_MAX / 4 elements of 8 bytes exceed size_t, so the size check returns null before new is
  // reached.
  EXPECT_EQ(allocate<std::uint64_t>(SIZE_MAX / 4), nullptr);  // byte count does not fit
}

}  // namespace
}  // namespace brinzel
