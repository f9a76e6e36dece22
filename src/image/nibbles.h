// 4-bit pixels two to a byte, as the file formats store them: BMP and PNG
// put the left pixel in the high nibble, TIM in the low one.
#pragma once

#include <cstdint>

namespace brinzel {

enum class nibble_order { left_high, left_low };

// Packs bytes `from` .. `to - 1` of the packed form of `row` (`width`
// pixels of one byte each, values below 16 in their low nibble) into `out`:
// byte i holds columns 2i and 2i + 1; a column at or past `width` is 0.
inline void pack_4bit(const std::uint8_t* row, std::uint32_t width, std::uint64_t from,
                      std::uint64_t to, nibble_order order, std::uint8_t* out) {
  for (std::uint64_t i = from; i < to; ++i) {
    const std::uint8_t left = row[2 * i] & 0x0F;
    const std::uint8_t right = 2 * i + 1 < width ? row[2 * i + 1] & 0x0F : 0;
    out[i - from] = order == nibble_order::left_high ? static_cast<std::uint8_t>(left << 4 | right)
                                                     : static_cast<std::uint8_t>(right << 4 | left);
  }
}

// Pixel `k` of packed 4-bit pixels: a nibble of byte k / 2.
inline std::uint8_t unpack_4bit(const std::uint8_t* packed, std::uint64_t k, nibble_order order) {
  const bool high = (k % 2 == 0) == (order == nibble_order::left_high);
  return static_cast<std::uint8_t>(high ? packed[k / 2] >> 4 : packed[k / 2] & 0x0F);
}

// Spreads the (width + 1) / 2 packed bytes at the start of `row` to `width`
// pixels of one byte each, in place: from the right, so that no packed byte
// is overwritten before it is read.
inline void unpack_4bit_row(std::uint8_t* row, std::uint32_t width, nibble_order order) {
  const bool left_high = order == nibble_order::left_high;
  for (std::uint64_t i = (std::uint64_t{width} + 1) / 2; i-- > 0;) {
    const std::uint8_t both = row[i];
    const auto high = static_cast<std::uint8_t>(both >> 4);
    const auto low = static_cast<std::uint8_t>(both & 0x0F);
    if (2 * i + 1 < width) row[2 * i + 1] = left_high ? low : high;
    row[2 * i] = left_high ? high : low;
  }
}

}  // namespace brinzel
