// Fuzz target: an image read from the input bytes, driven through every
// operation: conversion with each crop type, detection, both crop forms,
// resizing, joining in both directions, writing BMP and TIM to memory.
//
// Input: a parameter block, then a BMP file.
//   byte 0      crop type for detection and conversion (value % 3)
//   byte 1      tolerance: signed byte times 4 (-512 .. 508)
//   bytes 2, 3  detection column and row for crop type 1 (signed bytes)
//   bytes 4, 5  height and width targets (signed bytes: -1, 0 and 1 included)
//   bytes 6, 7  a second crop rectangle: x1, x2 (high, low nibble of byte 6),
//               y1, y2 (byte 7); a nibble of 15 stands for a bound far
//               outside any image
//   byte 8      the operation whose allocations are failed (see `step`)
//   byte 9      which of its allocations fails, counting from 1
//
// Every result is checked against an expectation that does not come from the
// code under test: the two crop forms must agree with each other and with the
// kept area worked out here; a resize keeps whole lines in order; a join is
// compared pixel by pixel; a written BMP must read back as the same record.
// An injected allocation failure must leave the all-or-nothing operations'
// images exactly as they were, and every other failed image is only destroyed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_checks.h"
#include "image/alloc.h"
#include "image/alloc_faults.h"
#include "image/tim.h"
#include "oracles.h"
#include "ops/convert.h"
#include "ops/crop.h"
#include "ops/detect.h"
#include "ops/resize.h"

using namespace brinzel;

namespace {

constexpr std::size_t parameter_bytes = 10;

// The operations whose allocations can be failed on request.
enum class step : std::uint8_t {
  detect, fast_crop, slow_crop, resize, join_right, join_below, write_and_read, copy_table, count
};

// Removal by removal the in-place forms copy the row table or every row:
// tall pictures without pixels (up to 65535 rows from a few bytes) would
// make one input take seconds. Those skip the in-place forms.
constexpr std::uint32_t max_rows_for_in_place = 4096;

struct parameters {
  background source;
  std::int32_t tolerance;
  std::int32_t crop_x;
  std::int32_t crop_y;
  std::int32_t height_target;
  std::int32_t width_target;
  crop_rect rect;
  step failing;
  std::uint64_t failing_allocation;
};

std::uint32_t bound_of(unsigned nibble) { return nibble == 15 ? 0xFFFFFFF0u : nibble; }

parameters parameters_of(const std::uint8_t* p) {
  parameters out{};
  out.source = static_cast<background>(p[0] % 3);
  out.tolerance = static_cast<std::int8_t>(p[1]) * 4;
  out.crop_x = static_cast<std::int8_t>(p[2]);
  out.crop_y = static_cast<std::int8_t>(p[3]);
  out.height_target = static_cast<std::int8_t>(p[4]);
  out.width_target = static_cast<std::int8_t>(p[5]);
  out.rect = {bound_of(p[6] >> 4), bound_of(p[6] & 15), bound_of(p[7] >> 4), bound_of(p[7] & 15)};
  out.failing = static_cast<step>(p[8] % static_cast<std::uint8_t>(step::count));
  out.failing_allocation = p[9];
  return out;
}

// Arms the allocation failure for `s` when it is the chosen step; true then.
// Every other step runs with nothing armed.
bool arm(const parameters& params, step s) {
  if (params.failing == s && params.failing_allocation > 0) {
    alloc_faults::fail_at(params.failing_allocation);
    return true;
  }
  alloc_faults::reset();
  return false;
}

// An injected failure counts only if the armed allocation was reached.
bool injected(const parameters& params, step s) {
  const bool hit = params.failing == s && params.failing_allocation > 0 &&
                   alloc_faults::calls() >= params.failing_allocation;
  alloc_faults::reset();
  return hit;
}

// A deep copy of a record through the program's allocator (nothing armed).
bitmap_ptr clone(const bitmap& image) {
  alloc_faults::reset();
  bitmap_ptr copy = create_bitmap(image.width, image.height, image.bit_count, allocation_messages{});
  FUZZ_CHECK(copy != nullptr);
  copy->colors.alpha = image.colors.alpha;
  std::memcpy(copy->colors.entries, image.colors.entries, color_count(image.bit_count) * sizeof(color_entry));
  for (std::uint32_t y = 0; y < image.height; ++y) std::memcpy(copy->rows[y], image.rows[y], image.width);
  return copy;
}

// The area a rectangle keeps, worked out from the cropping rules: a reversed
// axis keeps the whole axis; a first bound outside the image falls back to 0,
// a second to the last line.
struct area {
  std::uint32_t left, right, top, bottom;
};
area kept_area(const crop_rect& r, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t w = width, h = height;
  std::uint64_t left = r.x1, right = r.x2, top = r.y1, bottom = r.y2;
  if (right < left) left = 0, right = w - 1;
  if (bottom < top) top = 0, bottom = h - 1;
  if (left >= w) left = 0;
  if (right >= w) right = w - 1;
  if (top >= h) top = 0;
  if (bottom >= h) bottom = h - 1;
  return {static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(right),
          static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(bottom)};
}

// Crops copies of `image` to `rect` with both forms and checks them; returns
// the cropped picture (or null when a form failed by request).
bitmap_ptr crop_both_ways(const bitmap& image, const crop_rect& rect, const parameters& params) {
  const fuzz::picture before = fuzz::picture_of(image);
  const area a = kept_area(rect, image.width, image.height);

  bitmap_ptr fast = clone(image);
  const bool fast_armed = arm(params, step::fast_crop);
  const int fast_result = crop_bmp(*fast, rect);
  const bool fast_failed_by_request = injected(params, step::fast_crop);
  if (fast_result != 0) {
    FUZZ_CHECK(fast_armed && fast_failed_by_request);
    FUZZ_CHECK(fuzz::same_picture(*fast, before));  // all or nothing
    fuzz::check_record(*fast);
    fast.reset();
  } else {
    fuzz::check_record(*fast);
    FUZZ_CHECK(fast->width == a.right - a.left + 1);
    FUZZ_CHECK(fast->height == a.bottom - a.top + 1);
    for (std::uint32_t y = 0; y < fast->height; ++y)
      for (std::uint32_t x = 0; x < fast->width; ++x)
        FUZZ_CHECK(fast->rows[y][x] == before.at(a.left + x, a.top + y));
  }

  if (image.height > max_rows_for_in_place) return fast;
  bitmap_ptr slow = clone(image);
  const bool slow_armed = arm(params, step::slow_crop);
  run_reporter out;
  const int slow_result = crop_in_place(*slow, rect, out);
  const bool slow_failed_by_request = injected(params, step::slow_crop);
  if (slow_result != 0) {
    FUZZ_CHECK(slow_armed && slow_failed_by_request);
    return fast;  // the part-cropped copy is only destroyed
  }
  fuzz::check_record(*slow);
  if (fast) FUZZ_CHECK(fuzz::same_picture(*slow, fuzz::picture_of(*fast)));
  return slow;
}

// Resizes one axis of a copy and checks that whole lines were kept in order.
void check_resize(const bitmap& image, bool rows, const parameters& params) {
  if (image.height > max_rows_for_in_place) return;
  const std::int32_t target = rows ? params.height_target : params.width_target;
  bitmap_ptr copy = clone(image);
  const fuzz::picture before = fuzz::picture_of(image);
  const bool armed = arm(params, step::resize);
  const int result = rows ? resize_bmp(*copy, target, -1) : resize_bmp(*copy, -1, target);
  const bool failed_by_request = injected(params, step::resize);
  if (result != 0) {
    FUZZ_CHECK(armed && failed_by_request);
    return;
  }
  fuzz::check_record(*copy);
  const std::uint32_t lines = rows ? before.height : before.width;
  const bool applies = target > 0 && static_cast<std::uint32_t>(target) <= lines;
  const std::uint32_t expected = applies ? static_cast<std::uint32_t>(target) : lines;
  FUZZ_CHECK((rows ? copy->height : copy->width) == expected);
  FUZZ_CHECK((rows ? copy->width : copy->height) == (rows ? before.width : before.height));
  // Each kept line equals an old line later than the one matched before it.
  const std::uint32_t across = rows ? before.width : before.height;
  auto same_line = [&](std::uint32_t kept, std::uint32_t old) {
    for (std::uint32_t i = 0; i < across; ++i) {
      const std::uint8_t now = rows ? copy->rows[kept][i] : copy->rows[i][kept];
      if (now != (rows ? before.at(i, old) : before.at(old, i))) return false;
    }
    return true;
  };
  std::uint32_t old = 0;
  for (std::uint32_t kept = 0; kept < expected; ++kept, ++old) {
    while (old < lines && !same_line(kept, old)) ++old;
    FUZZ_CHECK(old < lines);
  }
  if (applies && target == 1) FUZZ_CHECK(same_line(0, 0));  // a target of 1 keeps line 0
}

// Joins `source` to a copy of `target` in direction `cat_type` and checks
// the joined picture pixel by pixel.
void check_join(const bitmap& source, const bitmap& target, int cat_type,
                const parameters& params) {
  const step s = cat_type == 0 ? step::join_right : step::join_below;
  bitmap_ptr joined = clone(target);
  const fuzz::picture src = fuzz::picture_of(source);
  const fuzz::picture dst = fuzz::picture_of(target);
  const bool armed = arm(params, s);
  const int result = test::cat_bmp(source, *joined, cat_type);
  const bool failed_by_request = injected(params, s);
  FUZZ_CHECK(fuzz::same_picture(source, src));  // the source is only read
  if (result != 0) {
    FUZZ_CHECK(armed && failed_by_request);
    FUZZ_CHECK(fuzz::same_picture(*joined, dst));
    return;
  }
  fuzz::check_record(*joined);
  const std::uint64_t width = cat_type == 0 ? std::uint64_t{dst.width} + src.width
                                            : std::max(dst.width, src.width);
  const std::uint64_t height = cat_type == 0 ? std::max(dst.height, src.height)
                                             : std::uint64_t{dst.height} + src.height;
  FUZZ_CHECK(joined->width == width && joined->height == height);
  const std::uint32_t src_left = cat_type == 0 ? dst.width : 0;
  const std::uint32_t src_top = cat_type == 0 ? 0 : dst.height;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t expected = 0;
      if (x < dst.width && y < dst.height)
        expected = dst.at(x, y);
      else if (x >= src_left && y >= src_top && x - src_left < src.width && y - src_top < src.height)
        expected = src.at(x - src_left, y - src_top);
      FUZZ_CHECK(joined->rows[y][x] == expected);
    }
  }
  FUZZ_CHECK(test::cat_bmp(source, *joined, 2) == 1);  // unknown direction: nothing changes
  FUZZ_CHECK(joined->width == width && joined->height == height);
}

// Writes the image as BMP into memory and reads it back: the same record.
void check_bmp_round_trip(const bitmap& image, const parameters& params) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  FUZZ_CHECK(stream != nullptr);
  alloc_faults::reset();
  FUZZ_CHECK(write_bitmap_file(image, stream).ok());
  std::fclose(stream);
  const bool armed = arm(params, step::write_and_read);
  const bitmap_ptr back = fuzz::read_from_bytes(reinterpret_cast<const std::uint8_t*>(buffer), size);
  const bool failed_by_request = injected(params, step::write_and_read);
  std::free(buffer);
  if (!back) {
    FUZZ_CHECK(armed && failed_by_request);
    return;
  }
  fuzz::check_record(*back);
  FUZZ_CHECK(back->bit_count == image.bit_count);
  FUZZ_CHECK(std::memcmp(back->colors.entries, image.colors.entries,
                         color_count(image.bit_count) * sizeof(color_entry)) == 0);
  FUZZ_CHECK(fuzz::same_picture(*back, fuzz::picture_of(image)));
}

// Writes the image as TIM into memory: written whole when it fits the
// format's 16-bit fields, refused otherwise.
void check_tim(const bitmap& image) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  FUZZ_CHECK(stream != nullptr);
  const bool written = write_tim_file(image, tim_fields{}, stream).ok();
  std::fclose(stream);
  std::free(buffer);
  const bool eight = image.bit_count == 8;
  const std::uint64_t units = (std::uint64_t{image.width} + (eight ? 1 : 3)) / (eight ? 2 : 4);
  const bool fits = units <= 65535 && image.height <= 65535;
  FUZZ_CHECK(written == fits);
  if (fits) FUZZ_CHECK(size == 20 + 2 * color_count(image.bit_count) + 12 + units * 2 * image.height);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < parameter_bytes) return 0;
  const parameters params = parameters_of(data);
  // An RLE file may state far more pixels than its bytes hold; the in-place
  // forms are quadratic, so pictures stay as small as an uncompressed file
  // of this size could make them.
  if (fuzz::rle_stated_pixels(data + parameter_bytes, size - parameter_bytes) > 2 * std::uint64_t{size} + 8)
    return 0;
  alloc_faults::reset();
  const bitmap_ptr image = fuzz::read_from_bytes(data + parameter_bytes, size - parameter_bytes);
  if (!image) return 0;
  fuzz::check_record(*image);
  const std::uint32_t width = image->width;
  const std::uint32_t height = image->height;

  // The colour table copy and comparison.
  {
    const bool armed = arm(params, step::copy_table);
    color_table_ptr table(copy_color_info(*image));
    const bool failed_by_request = injected(params, step::copy_table);
    if (table) {
      FUZZ_CHECK(first_color_difference(*image, table.get()) == color_count(image->bit_count));
    } else {
      FUZZ_CHECK(armed && failed_by_request);
    }
  }

  // Conversion with each crop type, each on a copy: only pixels change, each
  // to an index of the table; for types 0 and 1 only to the background.
  for (int type = 0; type < 3; ++type) {
    bitmap_ptr converted = clone(*image);
    convert_tolerance(*converted, static_cast<background>(type), params.tolerance);
    fuzz::check_record(*converted);
    FUZZ_CHECK(converted->width == width && converted->height == height);
    if (type != 2 && width > 0 && height > 0) {
      const std::uint8_t key = type == 1 ? image->rows[0][0] : 0;
      for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
          FUZZ_CHECK(converted->rows[y][x] == image->rows[y][x] || converted->rows[y][x] == key);
    }
  }

  // Detection, then cropping to what it found and to the rectangle given.
  bitmap_ptr cropped;
  {
    const bool armed = arm(params, step::detect);
    run_reporter out;
    const crop_rect_ptr found =
        get_crop_rect(*image, params.source, params.tolerance, params.crop_x, params.crop_y, out);
    const bool failed_by_request = injected(params, step::detect);
    const bool empty = width == 0 || height == 0;
    const bool outside = params.source == background::pixel && (static_cast<std::uint32_t>(params.crop_x) >= width ||
                                                   static_cast<std::uint32_t>(params.crop_y) >= height);
    if (!found) {
      FUZZ_CHECK(empty || outside || (armed && failed_by_request));
    } else {
      FUZZ_CHECK(!empty && !outside);
      FUZZ_CHECK(found->x2 < width && found->y2 < height);
      // Reversed only where a one-line picture is all background.
      FUZZ_CHECK(found->x1 <= found->x2 || (width == 1 && found->x1 == 1 && found->x2 == 0));
      FUZZ_CHECK(found->y1 <= found->y2 || (height == 1 && found->y1 == 1 && found->y2 == 0));
      cropped = crop_both_ways(*image, *found, params);
    }
  }
  if (width > 0 && height > 0) {
    bitmap_ptr other = crop_both_ways(*image, params.rect, params);
    if (!cropped) cropped = std::move(other);
  }

  check_resize(*image, true, params);
  check_resize(*image, false, params);

  const bitmap& second = cropped ? *cropped : *image;
  check_join(second, *image, 0, params);
  check_join(second, *image, 1, params);

  check_bmp_round_trip(*image, params);
  if (cropped) check_bmp_round_trip(*cropped, params);
  check_tim(*image);
  alloc_faults::reset();
  return 0;
}
