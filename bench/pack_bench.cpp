// Packing time alone (Google Benchmark): the MaxRects packer and its sheet
// size search over 100, 1,000 and 4,000 rectangles of random sizes 8-96
// (fixed seed). The fitted complexity is printed with the results
// ("BM_Pack_BigO"): the search is meant to grow no faster than n². Each
// run also reports the fill: the rectangles' area over the sheet's.
//
//   cmake --workflow --preset bench && ./build/bench/bench/brinzel_pack_bench
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "sheet/maxrects.h"

namespace brinzel::pack {
namespace {

std::vector<item_size> random_sizes(std::size_t n) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::uint32_t> side(8, 96);
  std::vector<item_size> items;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t w = side(random);
    items.push_back({w, side(random)});
  }
  return items;
}

void BM_Pack(benchmark::State& state) {
  const std::vector<item_size> items = random_sizes(static_cast<std::size_t>(state.range(0)));
  double area = 0;
  for (const item_size& s : items) area += double(s.width) * s.height;
  packing result;
  for (auto _ : state) {
    result = pack_items(items, {});
    if (!result.fits) state.SkipWithError("the rectangles did not fit");
    benchmark::DoNotOptimize(result.spots.data());
  }
  state.counters["fill"] = area / (double(result.width) * double(result.height));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Pack)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace brinzel::pack

BENCHMARK_MAIN();
