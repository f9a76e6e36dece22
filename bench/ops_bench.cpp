// Micro-benchmarks of the image operations and the readers (BMP, indexed
// PNG, RLE8 BMP) at 256², 1024² and 4096² pixels
// and of assembling sheets of 16, 64 and 256 frames. Each reports the time
// per pixel handled ("per_pixel"): the costs are meant to be linear, so that
// figure should stay flat as the size grows.
//
//   cmake --workflow --preset bench && ./build/bench/bench/brinzel_bench
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/report.h"
#include "sheet/rows.h"
#include "image/alloc.h"
#include "image/bitmap.h"
#include "image/bmp.h"
#include "image/byte_order.h"
#include "image/codecs.h"
#include "image/png_write.h"
#include "image/tim.h"
#include "oracles.h"
#include "ops/convert.h"
#include "ops/crop.h"
#include "ops/detect.h"
#include "ops/resize.h"

namespace brinzel {
namespace {

// A 256-colour palette: entry 0 black, the rest spread over the cube.
void fill_palette(color_entry* table) {
  for (int i = 0; i < 256; ++i) {
    table[i] = color_entry{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 3), 0};
  }
  table[0] = color_entry{0, 0, 0, 0};
}

// An 8-bit width x height record. With a border, a frame `border` pixels
// wide is 0 (black) and the inside holds non-zero indices; without, the
// picture is a pattern of every index.
bitmap_ptr make_image(std::uint32_t width, std::uint32_t height, std::uint32_t border = 0) {
  bitmap_ptr image = create_bitmap(width, height, 8, allocation_messages{});
  if (!image) std::abort();
  fill_palette(image->colors.entries);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool inside = x >= border && y >= border && x + border < width && y + border < height;
      const std::uint32_t value = (x * 7 + y * 13) & 0xFF;
      image->rows[y][x] = static_cast<std::uint8_t>(border == 0 ? value : inside ? 1 + value % 255 : 0);
    }
  }
  image->width = width;
  return image;
}

void report_per_pixel(benchmark::State& state, double pixels) {
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::uint32_t side(const benchmark::State& state) { return static_cast<std::uint32_t>(state.range(0)); }

// Operations that change the image run on a fresh copy each time; making
// it is not timed.
template <class Operation>
void run_on_fresh_images(benchmark::State& state, std::uint32_t border, Operation operation) {
  const std::uint32_t n = side(state);
  for (auto _ : state) {
    state.PauseTiming();
    bitmap_ptr image = make_image(n, n, border);
    state.ResumeTiming();
    if (operation(*image) != 0) state.SkipWithError("operation failed");
    benchmark::DoNotOptimize(image->rows);
    state.PauseTiming();
    image.reset();
    state.ResumeTiming();
  }
  report_per_pixel(state, double(n) * n);
}

// 3/8 of the lines remain: one halving pass, then a spaced pass.
void BM_ResizeRows(benchmark::State& state) {
  const auto target = static_cast<std::int32_t>(side(state) * 3 / 8);
  run_on_fresh_images(state, 0, [&](bitmap& image) { return resize_bmp(image, target, -1); });
}

void BM_ResizeColumns(benchmark::State& state) {
  const auto target = static_cast<std::int32_t>(side(state) * 3 / 8);
  run_on_fresh_images(state, 0, [&](bitmap& image) { return resize_bmp(image, -1, target); });
}

// An eighth of each edge is cut away.
crop_rect inner_rect(std::uint32_t n) { return crop_rect{n / 8, n - 1 - n / 8, n / 8, n - 1 - n / 8}; }

void BM_CropFast(benchmark::State& state) {
  const crop_rect rect = inner_rect(side(state));
  run_on_fresh_images(state, 0, [&](bitmap& image) { return crop_bmp(image, rect); });
}

void BM_CropInPlace(benchmark::State& state) {
  const crop_rect rect = inner_rect(side(state));
  run_reporter out;
  run_on_fresh_images(state, 0, [&](bitmap& image) { return crop_in_place(image, rect, out); });
}

void BM_Convert(benchmark::State& state) {
  const std::uint32_t n = side(state);
  bitmap_ptr image = make_image(n, n);
  for (auto _ : state) {
    convert_tolerance(*image, background::black, 60);
    benchmark::DoNotOptimize(image->rows[0][0]);
  }
  report_per_pixel(state, double(n) * n);
}

void BM_Detect(benchmark::State& state) {
  const std::uint32_t n = side(state);
  bitmap_ptr image = make_image(n, n, n / 8);
  run_reporter out;
  for (auto _ : state) {
    crop_rect_ptr rect = get_crop_rect(*image, background::black, 20, 0, 0, out);
    if (!rect) state.SkipWithError("no rectangle");
    benchmark::DoNotOptimize(rect.get());
  }
  report_per_pixel(state, double(n) * n);
}

struct file_closer {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

void BM_ReadBmp(benchmark::State& state) {
  const std::uint32_t n = side(state);
  file_ptr file(std::tmpfile());
  if (!file) std::abort();
  (void)write_bitmap_file(*make_image(n, n), file.get());
  std::fflush(file.get());
  for (auto _ : state) {
    bitmap_ptr image = read_bitmap_file(file.get()).image;
    if (!image) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.get());
  }
  report_per_pixel(state, double(n) * n);
}

// A picture of runs of 8 equal pixels, the kind of content pixel art has.
std::vector<std::uint8_t> run_pixels(std::uint32_t n) {
  std::vector<std::uint8_t> pixels(std::size_t{n} * n);
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x)
      pixels[std::size_t{y} * n + x] = static_cast<std::uint8_t>((x / 8 * 7 + y * 13) & 0xFF);
  return pixels;
}

// An 8-bit palette PNG of the run picture, written by libspng.
void write_png(std::FILE* file, std::uint32_t n) {
  const std::vector<std::uint8_t> pixels = run_pixels(n);
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_png_file(ctx, file);
  spng_ihdr ihdr{n, n, 8, SPNG_COLOR_TYPE_INDEXED, 0, 0, 0};
  spng_set_ihdr(ctx, &ihdr);
  spng_plte plte{};
  plte.n_entries = 256;
  for (std::uint32_t i = 0; i < 256; ++i)
    plte.entries[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7, 255};
  spng_set_plte(ctx, &plte);
  if (spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
    std::abort();
  spng_ctx_free(ctx);
}

// An RLE8 BMP of the run picture: encoded runs, an end of line after each
// row, the end of bitmap after the last.
void write_rle8(std::FILE* file, std::uint32_t n) {
  const std::vector<std::uint8_t> pixels = run_pixels(n);
  std::vector<std::uint8_t> stream;
  for (std::uint32_t y = n; y-- > 0;) {
    const std::uint8_t* row = pixels.data() + std::size_t{y} * n;
    for (std::uint32_t x = 0; x < n;) {
      std::uint32_t count = 1;
      while (x + count < n && count < 255 && row[x + count] == row[x]) ++count;
      stream.push_back(static_cast<std::uint8_t>(count));
      stream.push_back(row[x]);
      x += count;
    }
    stream.push_back(0);
    stream.push_back(y == 0 ? 1 : 0);
  }
  bitmap_ptr shape = make_image(0, 0);
  (void)write_bitmap_file(*shape, file);
  std::fwrite(stream.data(), 1, stream.size(), file);
  std::uint8_t field[4];
  put_u32_le(field, n);
  std::fseek(file, 18, SEEK_SET);
  std::fwrite(field, 1, 4, file);  // width
  std::fwrite(field, 1, 4, file);  // height
  put_u32_le(field, 1);
  std::fseek(file, 30, SEEK_SET);
  std::fwrite(field, 1, 4, file);  // compression: RLE8
  std::fflush(file);
}

void read_file_per_pixel(benchmark::State& state, void (*write)(std::FILE*, std::uint32_t)) {
  const std::uint32_t n = side(state);
  file_ptr file(std::tmpfile());
  if (!file) std::abort();
  write(file.get(), n);
  std::fflush(file.get());
  for (auto _ : state) {
    bitmap_ptr image = read_image(file.get()).image;
    if (!image) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(image.get());
  }
  report_per_pixel(state, double(n) * n);
}

void BM_ReadPng(benchmark::State& state) { read_file_per_pixel(state, write_png); }
void BM_ReadRle8(benchmark::State& state) { read_file_per_pixel(state, write_rle8); }

// Writes one n x n image with `write` per iteration into a temporary file.
void bench_writer(benchmark::State& state, image_writer write) {
  const std::uint32_t n = side(state);
  bitmap_ptr image = make_image(n, n);
  file_ptr file(std::tmpfile());
  if (!file) std::abort();
  for (auto _ : state) {
    if (!write(*image, file.get()).ok()) state.SkipWithError("write failed");
    std::fflush(file.get());
  }
  report_per_pixel(state, double(n) * n);
}

void BM_WriteBmp(benchmark::State& state) { bench_writer(state, write_bitmap_file); }
void BM_WriteTim(benchmark::State& state) {
  bench_writer(state, [](const bitmap& image, std::FILE* stream) {
    return write_tim_file(image, tim_fields{}, stream);
  });
}
void BM_WritePng(benchmark::State& state) { bench_writer(state, write_png_file); }

// Frames for the joining benchmarks: 64 x 64 each.
constexpr std::uint32_t frame_side = 64;

std::vector<bitmap_ptr> make_frames(std::size_t count) {
  std::vector<bitmap_ptr> frames;
  for (std::size_t i = 0; i < count; ++i) frames.push_back(make_image(frame_side, frame_side));
  return frames;
}

// Joins frames the way the driver once did (kept to compare with): every frame onto its row with
// cat_bmp (cat_type 0), then every row below the sheet (cat_type 1). The
// frames are copies made before the clock runs; the first frame of each
// row becomes the row.
void join_with_cat_bmp(benchmark::State& state, std::size_t per_row) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<bitmap_ptr> frames = make_frames(count);
    state.ResumeTiming();
    std::vector<bitmap_ptr> rows;
    for (std::size_t i = 0; i < count; ++i) {
      if (i % per_row == 0) {
        rows.push_back(std::move(frames[i]));
      } else {
        if (test::cat_bmp(*frames[i], *rows.back(), 0) != 0) state.SkipWithError("join failed");
        frames[i].reset();
      }
    }
    for (std::size_t k = 1; k < rows.size(); ++k) {
      if (test::cat_bmp(*rows[k], *rows[0], 1) != 0) state.SkipWithError("stack failed");
      rows[k].reset();
    }
    benchmark::DoNotOptimize(rows[0]->rows);
    state.PauseTiming();
    rows.clear();
    state.ResumeTiming();
  }
  report_per_pixel(state, double(count) * frame_side * frame_side);
}

// Joins frames as the driver does: sheet_rows, a row's first frame moved
// in, the others placed to its right, the rows stacked at the end.
void join_with_sheet_rows(benchmark::State& state, std::size_t per_row) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<bitmap_ptr> frames = make_frames(count);
    state.ResumeTiming();
    {
      sheet_rows rows;
      for (std::size_t i = 0; i < count; ++i) {
        if (i % per_row == 0) {
          if (!rows.grow()) state.SkipWithError("no row");
          rows.adopt_last(std::move(frames[i]));
        } else {
          if (rows.append_to_last(*frames[i]) != 0) state.SkipWithError("join failed");
          frames[i].reset();
        }
      }
      if (rows.stack() != 0) state.SkipWithError("stack failed");
      benchmark::DoNotOptimize(rows.row(0).rows);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  report_per_pixel(state, double(count) * frame_side * frame_side);
}

void BM_JoinCatBmpRowsOf8(benchmark::State& state) { join_with_cat_bmp(state, 8); }
void BM_JoinCatBmpOneRow(benchmark::State& state) { join_with_cat_bmp(state, SIZE_MAX); }
void BM_JoinRowsOf8(benchmark::State& state) { join_with_sheet_rows(state, 8); }
void BM_JoinOneRow(benchmark::State& state) { join_with_sheet_rows(state, SIZE_MAX); }

#define BRINZEL_SIZES ->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)
#define BRINZEL_FRAMES ->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)

BENCHMARK(BM_ResizeRows) BRINZEL_SIZES;
BENCHMARK(BM_ResizeColumns) BRINZEL_SIZES;
BENCHMARK(BM_CropFast) BRINZEL_SIZES;
BENCHMARK(BM_CropInPlace) BRINZEL_SIZES;
BENCHMARK(BM_Convert) BRINZEL_SIZES;
BENCHMARK(BM_Detect) BRINZEL_SIZES;
BENCHMARK(BM_ReadBmp) BRINZEL_SIZES;
BENCHMARK(BM_ReadPng) BRINZEL_SIZES;
BENCHMARK(BM_ReadRle8) BRINZEL_SIZES;
BENCHMARK(BM_WriteBmp) BRINZEL_SIZES;
BENCHMARK(BM_WriteTim) BRINZEL_SIZES;
BENCHMARK(BM_WritePng) BRINZEL_SIZES;
BENCHMARK(BM_JoinCatBmpRowsOf8) BRINZEL_FRAMES;
BENCHMARK(BM_JoinCatBmpOneRow) BRINZEL_FRAMES;
BENCHMARK(BM_JoinRowsOf8) BRINZEL_FRAMES;
BENCHMARK(BM_JoinOneRow) BRINZEL_FRAMES;

}  // namespace
}  // namespace brinzel

int main(int argc, char** argv) {
  // Messages and progress counters of the operations go nowhere.
  brinzel::console = std::fopen("/dev/null", "w");
  if (brinzel::console == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
