// Fuzz target: the PNG reader on arbitrary bytes (called directly: files
// without the signature would go to the BMP reader, fuzzed on its own). Beyond crashes, leaks and undefined behaviour, it
// checks that an image it accepts keeps the record's invariants, that its
// packed pixel bytes fit in what the file's bytes can inflate to, and that
// its transparency never has more entries than its colour table. The file is
// also read for its colour table alone, which must agree with the whole read.
//
// Mutated chunks would almost all fail their CRC and stop the reader at
// once; so before reading, every whole chunk's CRC is set to match its
// bytes (zlib's crc32), and the mutations reach the decoder.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "image/png_read.h"

using namespace brinzel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file(data, data + size);
  fuzz::match_chunk_crcs(file);
  std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
  if (stream == nullptr) return 0;
  bitmap_read read = read_png_file(stream);
  const bitmap_ptr image = std::move(read.image);
  const bitmap_ptr table = read_png_file(stream, read_part::colour_table).image;
  std::fclose(stream);
  fuzz::check_colour_table_part(image.get(), table.get());
  if (!image) return 0;
  fuzz::check_record(*image);
  FUZZ_CHECK(!read.bmp);
  const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
  FUZZ_CHECK(pixels / 8 <= png_max_inflate_ratio * size);
  FUZZ_CHECK(image->colors.alpha.size() <= color_count(image->bit_count));
  return 0;
}
