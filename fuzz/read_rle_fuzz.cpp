// Fuzz target: the RLE decoder. The first three bytes pick the picture
// (width 1 to 64, height 1 to 64, RLE8 or RLE4), the rest is the stream,
// wrapped in a BMP header. Beyond the sanitizers' findings it checks the
// record's invariants: every pixel a stream writes lands inside its row
// and below the table's entry count.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_checks.h"
#include "image/byte_order.h"

using namespace brinzel;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_output();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint32_t width = data[0] % 64 + 1;
  const std::uint32_t height = data[1] % 64 + 1;
  const std::uint16_t bits = data[2] & 1 ? 4 : 8;
  // Headers, a colour table of zeros, then the stream.
  const std::uint32_t table = color_count(bits) * bmp_color_entry_size;
  const std::uint32_t offset = bmp_file_header_size + bmp_info_header_size + table;
  std::vector<std::uint8_t> file(offset, 0);
  file[0] = 'B';
  file[1] = 'M';
  put_u32_le(&file[2], static_cast<std::uint32_t>(offset + size - 3));
  put_u32_le(&file[10], offset);
  put_u32_le(&file[14], bmp_info_header_size);
  put_u32_le(&file[18], width);
  put_u32_le(&file[22], height);
  put_u16_le(&file[26], 1);
  put_u16_le(&file[28], bits);
  put_u32_le(&file[30], bits == 8 ? 1 : 2);
  file.insert(file.end(), data + 3, data + size);
  const bitmap_ptr image = fuzz::read_from_bytes(file.data(), file.size());
  if (!image) return 0;
  fuzz::check_record(*image);
  FUZZ_CHECK(image->width == width && image->height == height && image->bit_count == bits);
  return 0;
}
