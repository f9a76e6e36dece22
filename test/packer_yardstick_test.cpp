// brinzel's packer against two packers from the npm registry, on the same
// rectangle sets: maxrects-packer (a MaxRects packer) and
// free-tex-packer-core (a complete sprite packer, run on PNG frames of the
// sizes, with its default packer and with the one that tries all of its
// packers). test/packers pins both with a lock file; scripts/test installs
// them with npm ci. brinzel's sheet may be at most 1.02 times the area of
// the smallest of theirs. Every packer's fill (the rectangles' area over
// the sheet's) is printed.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sheet/maxrects.h"
#include "support.h"

namespace brinzel {
namespace {

using pack::item_size;

struct rectangle_set {
  std::string name;
  std::vector<item_size> sizes;
};

std::vector<item_size> random_sizes(std::size_t n, std::uint32_t low, std::uint32_t high,
                                    std::mt19937& random) {
  std::uniform_int_distribution<std::uint32_t> side(low, high);
  std::vector<item_size> sizes;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t w = side(random);
    sizes.push_back({w, side(random)});
  }
  return sizes;
}

// 60 frames of a figure swinging a sword while a burst of light swells and
// fades beside it, drawn on a 200 x 200 canvas, each trimmed to what it
// shows: the sizes change from frame to frame as in a real attack.
std::vector<item_size> trimmed_attack() {
  constexpr int side = 200;
  std::vector<item_size> sizes;
  for (int t = 0; t < 60; ++t) {
    std::vector<bool> ink(side * side, false);
    const auto dot = [&ink](int x, int y) {
      if (x >= 0 && y >= 0 && x < side && y < side) ink[static_cast<std::size_t>(y * side + x)] = true;
    };
    // Body and head; the body leans into the swing.
    const int lean = (t % 20) / 4;
    for (int y = 70; y < 140; ++y)
      for (int x = 88 + lean; x < 108 + lean; ++x) dot(x, y);
    for (int y = 52; y < 70; ++y)
      for (int x = 90 + lean; x < 106 + lean; ++x) dot(x, y);
    // The sword: from the hand, 70 long, swept through 200 degrees.
    const double angle = 3.14159265 * (-0.3 + 1.1 * t / 59.0);
    for (int r = 0; r < 70; ++r)
      dot(100 + static_cast<int>(r * std::cos(angle)), 80 - static_cast<int>(r * std::sin(angle)));
    // The burst, frames 20 to 44.
    if (t >= 20 && t < 45) {
      const int radius = static_cast<int>(38 * std::sin(3.14159265 * (t - 20) / 25.0));
      for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x)
          if (x * x + y * y <= radius * radius) dot(140 + x, 100 + y);
    }
    int left = side, right = -1, top = side, bottom = -1;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        if (ink[static_cast<std::size_t>(y * side + x)]) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    sizes.push_back({static_cast<std::uint32_t>(right - left + 1), static_cast<std::uint32_t>(bottom - top + 1)});
  }
  return sizes;
}

std::vector<rectangle_set> yardstick_sets() {
  std::mt19937 random(20240611);
  std::vector<rectangle_set> sets;
  sets.push_back({"100 random 8-128", random_sizes(100, 8, 128, random)});
  sets.push_back({"60 trimmed attack frames", trimmed_attack()});
  std::vector<item_size> mixed = random_sizes(200, 4, 16, random);
  for (const item_size s : random_sizes(5, 100, 300, random)) mixed.push_back(s);
  sets.push_back({"200 tiny + 5 large", mixed});
  sets.push_back({"64 equal 40x56", std::vector<item_size>(64, item_size{40, 56})});
  return sets;
}

double area_of(const nlohmann::json& sheet) {
  return sheet.at("width").get<double>() * sheet.at("height").get<double>();
}

TEST(PackerYardstick, SheetAreaAtMostTwoPercentAboveTheBetterOfTwoNpmPackers) {
  const std::string packers = test::source_dir() + "/test/packers";
  ASSERT_TRUE(test::file_exists(packers + "/node_modules/free-tex-packer-core/package.json") &&
              test::file_exists(packers + "/node_modules/maxrects-packer/package.json"))
      << "the npm packers are not installed: run `npm ci` in test/packers (scripts/test does)";
  const std::string node = test::require_tool("/usr/bin/node");

  const std::vector<rectangle_set> sets = yardstick_sets();
  nlohmann::json input;
  input["padding"] = 0;
  for (const rectangle_set& set : sets) {
    nlohmann::json sizes = nlohmann::json::array();
    for (const item_size s : set.sizes) sizes.push_back({s.width, s.height});
    input["sets"].push_back({{"name", set.name}, {"sizes", sizes}});
  }
  const test::temp_dir dir;
  const test::run_result run = test::run_program(node, {packers + "/yardstick.js"}, dir.path(), input.dump());
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json theirs = nlohmann::json::parse(run.out);
  ASSERT_EQ(theirs.size(), sets.size());

  for (std::size_t k = 0; k < sets.size(); ++k) {
    const rectangle_set& set = sets[k];
    SCOPED_TRACE(set.name);
    double items = 0;
    for (const item_size s : set.sizes) items += double(s.width) * s.height;
    const pack::packing ours = pack::pack_items(set.sizes, {});
    ASSERT_TRUE(ours.fits);
    const double our_area = double(ours.width) * double(ours.height);
    const double maxrects = area_of(theirs[k].at("maxrects_packer"));
    const double free_tex = area_of(theirs[k].at("free_tex_packer"));
    const double optimal = area_of(theirs[k].at("free_tex_packer_optimal"));
    const double best = std::min({maxrects, free_tex, optimal});
    std::printf("%-26s fill: brinzel %.3f (%llux%llu), maxrects-packer %.3f, free-tex-packer-core %.3f "
                "(OptimalPacker %.3f); area over the best of theirs %.3f\n",
                set.name.c_str(), items / our_area, static_cast<unsigned long long>(ours.width),
                static_cast<unsigned long long>(ours.height), items / maxrects, items / free_tex,
                items / optimal, our_area / best);
    EXPECT_LE(our_area, 1.02 * best);
  }
}

}  // namespace
}  // namespace brinzel
