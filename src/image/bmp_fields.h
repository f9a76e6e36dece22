// The BMP header values a file was read with, apart from its shape (width,
// height, bit depth), which the image itself holds. The BMP reader returns
// them beside the image (bitmap_read); the BMP writer repeats the signature
// and the compression code it is handed (a sheet its first input's, an
// intermediate file its frame's), and a palette file's colours used say how
// many entries it holds. The other values are kept as stored and written
// nowhere.
#pragma once

#include <cstdint>

namespace brinzel {

struct bmp_fields {
  std::uint16_t signature = 0x4D42;  // as read, normally "BM"; never examined
  std::uint32_t compression = 0;     // always 0 once read (others are refused)
  std::uint16_t reserved1 = 0;
  std::uint16_t reserved2 = 0;
  std::uint32_t file_size = 0;
  std::uint32_t data_offset = 0;
  std::uint32_t header_size = 40;
  std::uint16_t planes = 1;
  std::uint32_t image_size = 0;
  std::uint32_t x_pels_per_meter = 0;
  std::uint32_t y_pels_per_meter = 0;
  std::uint32_t colors_used = 0;
  std::uint32_t colors_important = 0;
};

}  // namespace brinzel
