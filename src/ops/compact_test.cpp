#include "ops/compact.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "support.h"

namespace brinzel {
namespace {

// The line indices an image holds along one axis, for images whose every
// line carries its index in two bytes (low, high) across the other axis.
std::vector<std::uint32_t> lines_held(const bitmap& image, axis which) {
  std::vector<std::uint32_t> held;
  const std::uint32_t count = which == axis::rows ? image.height : image.width;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t low = which == axis::rows ? image.rows[i][0] : image.rows[0][i];
    const std::uint8_t high = which == axis::rows ? image.rows[i][1] : image.rows[1][i];
    held.push_back(low | std::uint32_t{high} << 8);
  }
  return held;
}

TEST(LineRemover, AnyOrderOfRemovalsGivesWhatOneAtATimeGives) {
  // Removals that walk down (as the spaced pass does), up, stay put or jump
  // about, more of them than one batch of column moves holds; each checked
  // against erasing from a list, on both axes.
  struct order_case {
    const char* name;
    std::uint32_t lines;
    std::uint32_t removals;
    int kind;  // 0 down, 1 up, 2 same index, 3 random
  };
  const order_case cases[] = {
      {"walking down", 3000, 2500, 0}, {"walking up", 3000, 2500, 1},
      {"one index again and again", 3000, 2000, 2}, {"random", 3000, 2999, 3},
      {"random, few", 40, 7, 3},       {"everything but one, down", 5, 4, 0},
  };
  std::mt19937 random(12345);
  for (const auto& c : cases) {
    for (axis which : {axis::rows, axis::columns}) {
      SCOPED_TRACE(std::string(c.name) + (which == axis::rows ? " / rows" : " / columns"));
      const bool rows = which == axis::rows;
      bitmap_ptr image = test::make_bitmap_by(8, rows ? 2 : c.lines, rows ? c.lines : 2,
                                              [&](std::uint32_t x, std::uint32_t y) {
                                                const std::uint32_t line = rows ? y : x;
                                                return (rows ? x : y) == 0 ? line & 0xFF : line >> 8;
                                              });
      std::vector<std::uint32_t> model(c.lines);
      for (std::uint32_t i = 0; i < c.lines; ++i) model[i] = i;
      alloc_faults::fail_from(1);
      line_remover remover(*image, which);
      for (std::uint32_t k = 0; k < c.removals; ++k) {
        const auto n = static_cast<std::uint32_t>(model.size());
        std::uint32_t index = 0;
        switch (c.kind) {
          case 0: {  // two lines down each time, then the last line over and over
            const std::int64_t down = std::int64_t{c.lines} - 1 - 2 * std::int64_t{k};
            index = down >= 0 && down < n ? static_cast<std::uint32_t>(down) : n - 1;
            break;
          }
          case 1: index = k % n; break;
          case 2: index = n / 2; break;
          default: index = static_cast<std::uint32_t>(random() % n); break;
        }
        ASSERT_EQ(remover.lines(), n);
        remover.remove(index);
        model.erase(model.begin() + index);
      }
      remover.finish();
      const std::uint64_t calls = alloc_faults::calls();
      alloc_faults::reset();
      EXPECT_EQ(calls, 0u);
      EXPECT_EQ(lines_held(*image, which), model);
    }
  }
}

}  // namespace
}  // namespace brinzel
