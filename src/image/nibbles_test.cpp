/*
 * Checks the 4-bit helpers with hand-worked bytes. Packing is checked for both nibble orders, for
 * odd and even widths, and for a range that starts mid-row. Pack and in-place unpack are then
 * chained to show that one undoes the other, and single-pixel unpacking is checked on a fixed pair
 * of bytes.
 */
#include "image/nibbles.h"

#include <vector>

#include <gtest/gtest.h>

namespace brinzel {
namespace {

TEST(Nibbles, PackFourBitPutsTheLeftPixelWhereTheOrderSaysAndZeroPastTheWidth) {
  // The six pixels sit in their low nibbles. The "chunk from the middle" case packs bytes 1 and 2,
  // that is columns 2..3 and 4..5, giving 0x34 and 0x5F.
  const std::uint8_t row[] = {0x1, 0x2, 0x3, 0x4, 0x5, 0xF};
  struct pack_case {
    const char* name;
    std::uint32_t width;
    std::uint64_t from;
    std::uint64_t to;
    nibble_order order;
    std::vector<std::uint8_t> packed;
  };
  const pack_case cases[] = {
      {"even width, left high", 4, 0, 2, nibble_order::left_high, {0x12, 0x34}},
      {"even width, left low", 4, 0, 2, nibble_order::left_low, {0x21, 0x43}},
      {"odd width: the last right nibble is 0", 5, 0, 3, nibble_order::left_high, {0x12, 0x34, 0x50}},
      {"odd width, left low", 5, 0, 3, nibble_order::left_low, {0x21, 0x43, 0x05}},
      {"a chunk from the middle", 6, 1, 3, nibble_order::left_high, {0x34, 0x5F}},
      {"past the width only zeros", 1, 0, 1, nibble_order::left_low, {0x01}},
  };
  for (const pack_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filling with 0xAA makes any byte that pack_4bit leaves unwritten show up as a mismatch.
    std::vector<std::uint8_t> out(c.to - c.from, 0xAA);
    pack_4bit(row, c.width, c.from, c.to, c.order, out.data());
    EXPECT_EQ(out, c.packed);
  }
}

// Unpacking undoes packing, in place, for both orders and both parities of
// the width (the last byte of an odd row holds one pixel).
TEST(Nibbles, UnpackRowInPlaceUndoesPack) {
  const std::vector<std::uint8_t> pixels = {0x1, 0xA, 0x3, 0xF, 0x0, 0x7, 0xC};
  for (const nibble_order order : {nibble_order::left_high, nibble_order::left_low}) {
    for (std::uint32_t width : {1u, 6u, 7u}) {
      SCOPED_TRACE(testing::Message() << "width " << width << ", left "
                                      << (order == nibble_order::left_high ? "high" : "low"));
      // Packing writes only the first (width + 1) / 2 bytes. The 0xEE bytes after them must be
      // overwritten by the unpack for the row to match.
      std::vector<std::uint8_t> row(width, 0xEE);
      pack_4bit(pixels.data(), width, 0, (width + 1) / 2, order, row.data());
      unpack_4bit_row(row.data(), width, order);
      EXPECT_EQ(row, std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + width));
    }
  }
  // With left_high, pixel 0 is the high nibble of 0x12 (1) and pixel 3 is the low nibble of 0x34
  // (4). With left_low, the same indices give 2 and 3.
  const std::uint8_t packed[] = {0x12, 0x34};
  EXPECT_EQ(unpack_4bit(packed, 0, nibble_order::left_high), 0x1);
  EXPECT_EQ(unpack_4bit(packed, 3, nibble_order::left_high), 0x4);
  EXPECT_EQ(unpack_4bit(packed, 0, nibble_order::left_low), 0x2);
  EXPECT_EQ(unpack_4bit(packed, 3, nibble_order::left_low), 0x3);
}

}  // namespace
}  // namespace brinzel
