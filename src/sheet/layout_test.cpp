/*
 * Tests rows_layout by feeding it frame sizes in order, as the run does, and checking each cell,
 * row, column, new-row answer and the sheet's width, height and rows. A second test checks that
 * make_layout follows a given per_row.
 */
#include "sheet/layout.h"

#include <gtest/gtest.h>

#include "support.h"

namespace brinzel {
namespace {

struct size {
  std::uint32_t width;
  std::uint32_t height;
};

// Lays out frames of `sizes` in rows of `per_row` (0: one row); the new-row
// answers of add go to `new_rows`.
sheet_plan lay_out(std::uint32_t per_row, const std::vector<size>& sizes,
                   std::vector<bool>& new_rows) {
  rows_layout strategy(per_row);
  sheet_plan plan;
  for (const size& s : sizes) {
    planned_frame frame;
    frame.width = s.width;
    frame.height = s.height;
    new_rows.push_back(strategy.add(frame));
    plan.frames.push_back(frame);
  }
  test::kept_report out;
  // Rows have no limits, so finish must succeed and print nothing.
  EXPECT_TRUE(strategy.finish(plan, out));
  EXPECT_EQ(out.console_text, "");
  return plan;
}

TEST(RowsLayout, FramesGoSideBySideAtTheTopOfTheirRowAndRowsStackAtTheLeft) {
  struct layout_case {
    const char* name;
    std::uint32_t per_row;
    std::vector<size> sizes;
    std::vector<plan_rect> cells;
    std::vector<bool> new_rows;
    std::uint32_t width, height, rows;
  };
  // Cells are x, y, width, height. In rows of two, the third frame starts row 1 at y 7, the
  // tallest of row 0. The sheet is 11 wide (6 + 5, wider than 9) and 10 high (7 + 3).
  const layout_case cases[] = {
      {"one frame", 0, {{6, 5}}, {{0, 0, 6, 5}}, {false}, 6, 5, 1},
      {"one row without -r", 0, {{6, 5}, {5, 7}, {9, 3}},
       {{0, 0, 6, 5}, {6, 0, 5, 7}, {11, 0, 9, 3}}, {false, false, false}, 20, 7, 1},
      {"rows of two, the last short", 2, {{6, 5}, {5, 7}, {9, 3}},
       {{0, 0, 6, 5}, {6, 0, 5, 7}, {0, 7, 9, 3}}, {false, false, true}, 11, 10, 2},
      {"one per row: the widest sets the width", 1, {{2, 2}, {8, 1}, {3, 4}},
       {{0, 0, 2, 2}, {0, 2, 8, 1}, {0, 3, 3, 4}}, {false, true, true}, 8, 7, 3},
      {"rows of more than there are frames", 5, {{2, 3}, {4, 1}},
       {{0, 0, 2, 3}, {2, 0, 4, 1}}, {false, false}, 6, 3, 1},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<bool> new_rows;
    const sheet_plan plan = lay_out(c.per_row, c.sizes, new_rows);
    ASSERT_EQ(plan.frames.size(), c.cells.size());
    for (std::size_t k = 0; k < c.cells.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(plan.frames[k].cell, c.cells[k]);
      // 1000 exceeds every case's frame count, so with per_row 0 each frame has row 0 and column
      // k.
      const std::uint32_t per_row = c.per_row == 0 ? 1000 : c.per_row;
      EXPECT_EQ(plan.frames[k].row, k / per_row);
      EXPECT_EQ(plan.frames[k].column, k % per_row);
    }
    EXPECT_EQ(new_rows, c.new_rows);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.rows, c.rows);
  }
}

TEST(RowsLayout, TheOptionsChooseRowsOfTheirNumber) {
  // Only the third of three frames begins a new row. This shows make_layout built rows of two, not
  // a single row.
  std::vector<bool> expected_new_rows = {false, false, true};
  run_options options;
  options.per_row_given = true;
  options.per_row = 2;
  const std::unique_ptr<layout> strategy = make_layout(options);
  std::vector<bool> new_rows;
  for (int k = 0; k < 3; ++k) {
    planned_frame frame;
    frame.width = 1;
    frame.height = 1;
    new_rows.push_back(strategy->add(frame));
  }
  EXPECT_EQ(new_rows, expected_new_rows);
}

}  // namespace
}  // namespace brinzel
