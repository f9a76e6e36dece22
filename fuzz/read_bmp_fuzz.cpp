// Fuzz target: the BMP reader on arbitrary bytes (RLE files of large stated
// sizes aside, see below).
//
// Beyond crashes, leaks and undefined behaviour (the sanitizers), it checks
// that a record the reader accepts keeps the record's invariants and that
// what it holds is bounded by the file's real size: a file cannot make the
// reader hold more pixels than its bytes describe (two per byte at 4 bits,
// plus the one 4-byte group a short file may lack), nor a picture without
// pixels whose other side is beyond the reader's limit for such pictures.
// Single allocations beyond a few megabytes are findings through
// libFuzzer's -malloc_limit_mb (set by scripts/fuzz). The file is also read
// for its colour table alone, which must agree with the whole read.
#include <cstddef>
#include <cstdint>

#include "fuzz_checks.h"

using namespace brinzel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (fuzz::rle_stated_pixels(data, size) > fuzz::max_rle_pixels) return 0;
  const bitmap_ptr image = fuzz::read_from_bytes(data, size);
  const bitmap_ptr table = fuzz::read_from_bytes(data, size, read_part::colour_table);
  fuzz::check_colour_table_part(image.get(), table.get());
  if (!image) return 0;
  fuzz::check_record(*image);
  const std::uint64_t width = image->width;
  const std::uint64_t height = image->height;
  const bool rle = size >= 34 && (data[30] == 1 || data[30] == 2);
  if (rle) {
    FUZZ_CHECK(width * height <= fuzz::max_rle_pixels);
  } else if (width != 0 && height != 0) {
    FUZZ_CHECK(width * height <= 2 * std::uint64_t{size} + 8);
  } else {
    FUZZ_CHECK(width <= bmp_max_columns_without_pixels && height <= bmp_max_rows_without_pixels);
  }
  return 0;
}
