/*
 * Checks render_cells on small plans. One test places three frames, one of them a duplicate, on a
 * 6 x 4 sheet and compares the sheet row by row as hex characters, along with its depth and
 * palette. The other test makes each allocation fail in turn and checks the message on console and
 * log and that the images are gone. cell_at gives a planned frame whose cell, at (x, y), is
 * exactly its size.
 */
#include "sheet/render.h"

#include <cstring>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

planned_frame cell_at(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  planned_frame frame;
  frame.width = width;
  frame.height = height;
  frame.cell = {x, y, width, height};
  return frame;
}

// The sheet's rows as characters, one hex digit a pixel.
std::vector<std::string> art_of(const bitmap& sheet) {
  std::vector<std::string> art;
  for (std::uint32_t y = 0; y < sheet.height; ++y) {
    std::string line;
    // Only the low four bits pick the character, so indices above 15 wrap.
    for (std::uint32_t x = 0; x < sheet.width; ++x) line += "0123456789ABCDEF"[sheet.rows[y][x] & 15];
    art.push_back(line);
  }
  return art;
}

TEST(RenderCells, FramesLandInTheirCellsAndEverythingElseIsIndexZero) {
  std::vector<color_entry> palette = test::numbered_palette(16);
  sheet_plan plan;
  plan.width = 6;
  plan.height = 4;
  plan.frames = {cell_at(4, 1, 2, 3), cell_at(0, 0, 3, 2), cell_at(0, 0, 3, 2)};
  plan.frames[2].duplicate_of = 1;  // drawn from frame 1's cell
  std::vector<bitmap_ptr> images;
  images.push_back(test::make_bitmap(4, {"12", "34", "56"}, palette));
  images.push_back(test::make_bitmap(4, {"789", "abc"}, palette));
  // The duplicate's slot holds no image at all.
  images.emplace_back();
  const bitmap_ptr sheet = render_cells(plan, images);
  ASSERT_TRUE(sheet);
  // Frame 0 (2 x 3 at 4,1) fills columns 4-5 of rows 1-3, and frame 1 (3 x 2 at 0,0) fills columns
  // 0-2 of rows 0-1. So row 1 reads ABC, then 0, then 12.
  EXPECT_EQ(art_of(*sheet), (std::vector<std::string>{"789000", "ABC012", "000034", "000056"}));
  EXPECT_EQ(sheet->bit_count, 4);
  EXPECT_EQ(std::memcmp(sheet->colors.entries, palette.data(), 16 * sizeof(color_entry)), 0);
  for (const bitmap_ptr& image : images) EXPECT_FALSE(image) << "released once copied";
}

// Allocation 1 is the record, 2 its colour table, 3 the row table, 4 .. 5
// the rows: each failure prints its one message and releases the frames.
TEST(RenderCells, AFailedAllocationPrintsItsMessageAndReleasesTheFrames) {
  const char* messages[] = {
      "\n-E- Could not allocate memory for row table",
      "\n-E- Could not allocate memory for row table",
      "\n-E- Could not allocate new pixel row array (cat_bmp)",
      "\n-E- NULL pointer returned for row 0 (cat_bmp)",
      "\n-E- NULL pointer returned for row 1 (cat_bmp)",
  };
  // Allocations 4 and 5 exist only because the 2 x 2 sheet has two pixel rows.
  for (std::uint64_t k = 1; k <= std::size(messages); ++k) {
    SCOPED_TRACE(k);
    sheet_plan plan;
    plan.width = 2;
    plan.height = 2;
    plan.frames = {cell_at(0, 0, 2, 2)};
    std::vector<bitmap_ptr> images;
    images.push_back(test::make_bitmap(8, {"12", "34"}));
    test::capture out;
    alloc_faults::fail_at(k);
    const bitmap_ptr sheet = render_cells(plan, images);
    alloc_faults::reset();
    EXPECT_FALSE(sheet);
    EXPECT_EQ(out.console(), messages[k - 1]);
    EXPECT_EQ(out.log(), messages[k - 1]);
    // On failure the vector itself is emptied, whereas success leaves its entries null.
    EXPECT_TRUE(images.empty());
  }
}

}  // namespace
}  // namespace brinzel
