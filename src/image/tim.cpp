// TIM file layout (all fields little-endian). P is the padded width: the
// width rounded up to a multiple of 2 (8-bit) or 4 (4-bit); a unit is 16 bits.
//
// 8 bits per pixel:
//   offset size  field
//        0    4  ID (0x10)
//        4    4  flags: 9 (pixel mode 1, bit 3: a CLUT follows)
//        8    4  CLUT block length: 12 + 256 * 2 = 524
//       12    2  CLUT x position (0, or as -plt places it)
//       14    2  CLUT y position (0, or as -plt places it)
//       16    2  CLUT width: 256 entries
//       18    2  CLUT height: 1 table
//       20  512  256 CLUT entries, 16 bits each, written in pairs
//      532    4  image block length: 12 + P * height
//      536    2  image x position in units (0, or as -org places it)
//      538    2  image y position (0, or as -org places it)
//      540    2  image width in units: P / 2
//      542    2  image height
//      544   ..  pixel rows, top row first, P / 2 units each; a unit holds
//                column x in its low byte and column x + 1 in its high byte
//
// 4 bits per pixel:
//   offset size  field
//        0    4  ID (0x10)
//        4    4  flags: 8 (pixel mode 0, bit 3: a CLUT follows)
//        8    4  CLUT block length: 12 + 16 * 2 = 44
//       12    2  CLUT x position (0, or as -plt places it)
//       14    2  CLUT y position (0, or as -plt places it)
//       16    2  CLUT width: 16 entries
//       18    2  CLUT height: 1 table
//       20   32  16 CLUT entries, 16 bits each, written in pairs
//       52    4  image block length: 12 + (P / 2) * height
//       56    2  image x position in units (0, or as -org places it)
//       58    2  image y position (0, or as -org places it)
//       60    2  image width in units: P / 4
//       62    2  image height
//       64   ..  pixel rows, top row first, P / 4 units each; a unit holds
//                columns x to x + 3 in bits 0-3, 4-7, 8-11 and 12-15
//
// A 4-bit sheet of K colour tables (-cluts) is the 4-bit form with a CLUT
// block of K rows: block length 12 + K * 32, CLUT height K, the tables one
// after another, table t in row t; the image block is unchanged in form,
// each pixel its entry within its frame's table.
//
// CLUT entry: bits 0-4 red >> 3, bits 5-9 green >> 3, bits 10-14 blue >> 3,
// bit 15 clear (with -k set instead of 0x0000 for the entries it keeps
// visible; see console/vram.h). Two entries share one 32-bit word, the lower-numbered entry
// in its low half. Padding columns are 0.
#include "image/tim.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "image/byte_order.h"
#include "image/nibbles.h"
#include "console/vram.h"

namespace brinzel {

namespace {

constexpr std::uint32_t tim_id = 0x10;
constexpr std::uint32_t tim_flag_clut = 0x08;  // a CLUT block follows the header
constexpr std::uint32_t tim_mode_4bit = 0;
constexpr std::uint32_t tim_mode_8bit = 1;
constexpr std::uint32_t tim_block_header_size = 12;  // length, x, y, width, height
constexpr std::uint32_t tim_clut_entry_size = 2;
constexpr std::uint64_t tim_max_field = 65535;

// What differs between the two depths.
struct tim_depth {
  std::uint32_t flags;
  std::uint16_t clut_entries;
};
constexpr tim_depth tim_8bit = {tim_flag_clut | tim_mode_8bit, 256};
constexpr tim_depth tim_4bit = {tim_flag_clut | tim_mode_4bit, 16};

// Bytes of a packed row written at a time.
constexpr std::size_t row_chunk_size = 16384;

// Packs and writes one row as `units` little-endian units: the leftmost
// pixel of a unit takes its lowest bits, columns past `width` are 0.
void write_row(std::FILE* stream, const std::uint8_t* row, std::uint32_t width, std::uint64_t units,
               std::uint32_t pixels_per_unit) {
  const std::uint64_t size = units * 2;
  // Bytes that hold pixels: every byte up to the width (8 bits), two pixels
  // a byte (4 bits).
  const std::uint64_t filled =
      pixels_per_unit == 2 ? width : (std::uint64_t{width} + 1) / 2;
  std::uint8_t chunk[row_chunk_size];
  for (std::uint64_t start = 0; start < size; start += row_chunk_size) {
    const std::uint64_t end = std::min<std::uint64_t>(size, start + row_chunk_size);
    const std::uint64_t full = std::min(std::max(filled, start), end);
    if (pixels_per_unit == 2) {  // 8 bits: the unit's low byte comes first in the file
      std::memcpy(chunk, row + start, static_cast<std::size_t>(full - start));
    } else {  // 4 bits: low nibble first
      pack_4bit(row, width, start, full, nibble_order::left_low, chunk);
    }
    std::memset(chunk + (full - start), 0, static_cast<std::size_t>(end - full));
    std::fwrite(chunk, 1, static_cast<std::size_t>(end - start), stream);
  }
}

std::uint16_t written_bits(const bitmap& image, const tim_fields& place) {
  return place.clut_tables > 0 ? 4 : image.bit_count;
}

std::uint32_t clut_rows(const tim_fields& place) { return std::max<std::uint32_t>(place.clut_tables, 1); }

// Colour-table entry `entry` as the file holds it: its 15-bit colour, or
// 0x8000 where `place` keeps black visible. A sheet of several tables
// takes its colours from place.clut_colors, any other from the image.
std::uint16_t clut_value(const bitmap& image, const tim_fields& place, std::uint32_t entry) {
  const color_entry& color =
      place.clut_tables > 0 ? place.clut_colors[entry] : image.colors.entries[entry];
  return vram::written_value(color, place.keeps_black(entry));
}

// The file header and the CLUT block: the header of the block, then (for
// a record the form can hold) its entries in pairs. Several tables: an
// 8-bit record of entries, the tables beside it in place.clut_colors. Any
// depth but 4 gets the 8-bit header, and a depth other than 8 is refused
// after it, before the entries.
codec_status write_clut_block(const bitmap& image, const tim_fields& place, std::FILE* stream) {
  const tim_depth& depth = written_bits(image, place) == 4 ? tim_4bit : tim_8bit;
  const std::uint32_t rows = clut_rows(place);
  const std::uint32_t clut_length =
      tim_block_header_size + rows * depth.clut_entries * tim_clut_entry_size;
  write_u32_le(stream, tim_id);                // ID
  write_u32_le(stream, depth.flags);           // flags
  write_u32_le(stream, clut_length);           // CLUT block length
  // Positions are checked to lie in video memory before a placed sheet is
  // written (check_tim_placement).
  write_u16_le(stream, static_cast<std::uint16_t>(place.clut_x));  // CLUT x
  write_u16_le(stream, static_cast<std::uint16_t>(place.clut_y));  // CLUT y
  write_u16_le(stream, depth.clut_entries);    // CLUT width
  write_u16_le(stream, static_cast<std::uint16_t>(rows));  // CLUT height: tables

  if ((image.bit_count != 4 && image.bit_count != 8) ||
      (place.clut_tables > 0 &&
       (image.bit_count != 8 || place.clut_colors.size() != std::size_t{rows} * depth.clut_entries)))
    return codec_failure(codec_fault::write_depth);
  for (std::uint32_t i = 0; i < rows * depth.clut_entries; i += 2) {  // CLUT entries, in pairs
    write_u32_le(stream, static_cast<std::uint32_t>(clut_value(image, place, i)) |
                          static_cast<std::uint32_t>(clut_value(image, place, i + 1)) << 16);
  }
  return {};
}

// The image block: its header, then (for a size the 16-bit fields hold)
// the pixel rows, top first. The length and position come before the size
// is checked.
codec_status write_image_block(const bitmap& image, const tim_fields& place, std::FILE* stream) {
  const std::uint16_t bits = written_bits(image, place);
  const std::uint32_t height = image.height;
  // Rounded up in 64 bits, so that a width near 2^32 cannot wrap round to a
  // small number of units.
  const std::uint64_t units = vram::units_for(image.width, bits);
  // The block length is a 32-bit field, computed in 32-bit arithmetic.
  const std::uint32_t image_length =
      tim_block_header_size + static_cast<std::uint32_t>(units * 2) * height;
  write_u32_le(stream, image_length);          // image block length
  write_u16_le(stream, static_cast<std::uint16_t>(place.image_x));  // image x
  write_u16_le(stream, static_cast<std::uint16_t>(place.image_y));  // image y
  if (units > tim_max_field) return codec_failure(codec_fault::tim_too_wide);
  if (height > tim_max_field) return codec_failure(codec_fault::tim_too_high);
  write_u16_le(stream, static_cast<std::uint16_t>(units));   // image width in units
  write_u16_le(stream, static_cast<std::uint16_t>(height));  // image height

  for (std::uint32_t y = 0; y < height; ++y)  // pixel rows, top first
    write_row(stream, image.rows[y], image.width, units, vram::pixels_per_unit(bits));
  return {};
}

}  // namespace

codec_status write_tim_file(const bitmap& image, const tim_fields& place, std::FILE* stream) {
  if (stream == nullptr) return codec_failure(codec_fault::tim_no_stream);
  std::fseek(stream, 0, SEEK_SET);
  if (const codec_status status = write_clut_block(image, place, stream); !status.ok()) return status;
  return write_image_block(image, place, stream);
}

codec_status check_tim_placement(const bitmap& image, const tim_fields& place) {
  const std::uint16_t bits = written_bits(image, place);
  const std::uint32_t rows = clut_rows(place);
  const vram::area clut{place.clut_x, place.clut_y, color_count(bits), rows};
  const vram::area picture{place.image_x, place.image_y, vram::units_for(image.width, bits),
                           image.height};
  if (place.clut_x % vram::clut_x_step != 0)
    return codec_failure(codec_fault::tim_clut_x_step, place.clut_x);
  if (!vram::inside_vram(clut)) {
    if (place.clut_tables > 0)
      return codec_failure(codec_fault::tim_cluts_outside, color_count(bits), rows, place.clut_x,
                           place.clut_y);
    return codec_failure(codec_fault::tim_clut_outside, color_count(bits), place.clut_x, place.clut_y);
  }
  if (!vram::inside_vram(picture))
    return codec_failure(codec_fault::tim_image_outside, picture.width, image.height, place.image_x,
                         place.image_y);
  if (vram::overlap(clut, picture))
    return codec_failure(codec_fault::tim_overlap, place.image_x, place.image_y, place.clut_x,
                         place.clut_y, place.clut_tables);
  return {};
}

}  // namespace brinzel
