// BMP files of 24 and 32 bits per pixel, read as RGBA images.
//
// The headers are those of the palette files (image/bmp.h); what differs:
//   offset size  field
//       28    2  bits per pixel: 24 or 32
//       30    4  compression: 0 (BI_RGB) or 3 (BI_BITFIELDS, 32 bits only)
//       54   12  with BI_BITFIELDS and a 40-byte header: the red, green and
//                blue masks, right behind the header
//       54   16  in headers of 52 bytes or more (V2 to V5): the red, green,
//                blue masks, and from 56 bytes on (V3, V4, V5) the alpha mask
//  (offset)  ..  pixel rows at the stored offset, bottom row first (top row
//                first when the height is negative), each padded to 4 bytes
// A 24-bit pixel is blue, green, red; a 32-bit BI_RGB pixel blue, green, red
// and an unused byte (the pixel is opaque); a 32-bit BI_BITFIELDS pixel is a
// little-endian word from which each mask takes its channel, scaled to 8
// bits. Without an alpha mask the pixel is opaque.
#include <bit>
#include <cstring>
#include <limits>

#include "base/report.h"
#include "image/alloc.h"
#include "image/bmp.h"
#include "image/byte_order.h"
#include "image/codecs.h"

namespace brinzel {

namespace {

constexpr std::uint32_t compression_rgb = 0;
constexpr std::uint32_t compression_bitfields = 3;
constexpr std::uint32_t top_down_bit = 0x80000000u;
constexpr std::uint32_t header_offset = bmp_file_header_size;
// Masks inside a header of at least this size (V2 and later).
constexpr std::uint32_t header_size_with_masks = 52;
constexpr std::uint32_t header_size_with_alpha = 56;
constexpr std::uint32_t mask_bytes = 12;

// One channel of a BI_BITFIELDS pixel: its mask, where it starts and the
// largest value it holds.
struct channel {
  std::uint32_t mask = 0;
  unsigned shift = 0;
  std::uint32_t largest = 0;

  explicit channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = static_cast<unsigned>(std::countr_zero(m));
    largest = m >> shift;
  }
  // The channel of `pixel` scaled to 0..255, to the nearest; `absent` for
  // a channel without a mask.
  [[nodiscard]] std::uint8_t take(std::uint32_t pixel, std::uint8_t absent) const {
    if (mask == 0) return absent;
    const std::uint64_t v = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>((v * 255 + largest / 2) / largest);
  }
};

// Reads `size` bytes at `offset`; bytes past the file's end read as 0.
void read_at(std::FILE* stream, std::uint64_t offset, std::uint8_t* bytes, std::size_t size) {
  std::memset(bytes, 0, size);
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return;
  if (std::fseek(stream, static_cast<long>(offset), SEEK_SET) != 0) return;
  const std::size_t got = std::fread(bytes, 1, size, stream);
  (void)got;
}

}  // namespace

rgba_image* read_bmp_rgba(std::FILE* stream, const std::string& name) {
  const std::uint64_t file_size = stream_size(stream);
  // Everything up to the end of a V5 header, and the masks that may follow
  // a 40-byte one.
  std::uint8_t head[header_offset + 124] = {};
  read_at(stream, 0, head, sizeof head);
  const std::uint32_t data_offset = get_u32_le(head + 10);
  const std::uint32_t header_size = get_u32_le(head + 14);
  const std::uint32_t width = get_u32_le(head + 18);
  const std::uint32_t stored_height = get_u32_le(head + 22);
  const std::uint16_t bit_count = get_u16_le(head + 28);
  const std::uint32_t compression = get_u32_le(head + 30);

  const bool bitfields = compression == compression_bitfields && bit_count == 32;
  if (compression != compression_rgb && !bitfields) {
    to_both("\n-E- BMP file %s has %u-bit pixels with compression %u, which cannot be read",
            name.c_str(), bit_count, compression);
    return nullptr;
  }
  std::uint32_t masks_end = header_offset + header_size;
  std::uint32_t red = 0x00FF0000u, green = 0x0000FF00u, blue = 0x000000FFu, alpha = 0;
  if (bitfields) {
    const std::uint8_t* masks = head + header_offset + 40;
    red = get_u32_le(masks);
    green = get_u32_le(masks + 4);
    blue = get_u32_le(masks + 8);
    if (header_size >= header_size_with_alpha) alpha = get_u32_le(masks + 12);
    if (header_size < header_size_with_masks) masks_end = header_offset + 40 + mask_bytes;
  }

  const bool top_down = (stored_height & top_down_bit) != 0;
  const std::uint32_t rows = top_down ? 0u - stored_height : stored_height;
  const std::uint64_t stride = (std::uint64_t{width} * (bit_count / 8) + 3) / 4 * 4;
  const std::uint64_t start =
      data_offset >= masks_end && data_offset < file_size ? data_offset : masks_end;
  if (start > file_size || stride * rows > file_size - start) {
    to_both("\n-E- BMP file %s is cut short: %u x %u pixels cannot be in %llu bytes", name.c_str(),
            width, rows, static_cast<unsigned long long>(file_size));
    return nullptr;
  }
  // An image without pixels needs no bytes; its other side is bounded as
  // in the palette reader, for what joining it to other frames would take.
  if (bmp_empty_side_too_long(width, rows)) {
    to_both("\n-E- NULL pointer returned for pixel row array");
    return nullptr;
  }

  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for bitmap structure"); };
  messages.table = [] { to_both("\n-E- NULL pointer returned for pixel row array"); };
  rgba_ptr image = create_rgba(width, rows, rgba_bytes_per_pixel, messages);
  if (!image) return nullptr;
  // One stored row at a time, through the last bytes of the image's own
  // block when it is wide enough, else through a buffer of its own: a
  // stored row is never wider than the RGBA row it becomes.
  const channel r(red), g(green), b(blue), a(alpha);
  std::fseek(stream, static_cast<long>(start), SEEK_SET);
  for (std::uint32_t file_row = 0; file_row < rows; ++file_row) {
    const std::uint32_t y = top_down ? file_row : rows - 1 - file_row;
    std::uint8_t* out = image->row(y);
    const std::size_t row_bytes = std::size_t{width} * rgba_bytes_per_pixel;
    std::uint8_t* in = out + row_bytes - std::size_t{width} * (bit_count / 8);
    if (std::fread(in, 1, std::size_t{width} * (bit_count / 8), stream) !=
            std::size_t{width} * (bit_count / 8) ||
        std::fseek(stream, static_cast<long>(stride - std::uint64_t{width} * (bit_count / 8)),
                   SEEK_CUR) != 0) {
      to_both("\n-E- BMP file %s is cut short: %u x %u pixels cannot be in %llu bytes",
              name.c_str(), width, rows, static_cast<unsigned long long>(file_size));
      return nullptr;
    }
    // Front to back: pixel x is written at 4x, at or before where its
    // stored bytes (3x or 4x after `in`) begin, so nothing unread is lost.
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = out + std::size_t{x} * rgba_bytes_per_pixel;
      if (bit_count == 24) {
        const std::uint8_t* s = in + std::size_t{x} * 3;
        const std::uint8_t sb = s[0], sg = s[1], sr = s[2];
        px[0] = sr;
        px[1] = sg;
        px[2] = sb;
        px[3] = 255;
      } else {
        const std::uint32_t v = get_u32_le(in + std::size_t{x} * 4);
        px[0] = r.take(v, 0);
        px[1] = g.take(v, 0);
        px[2] = b.take(v, 0);
        px[3] = a.take(v, 255);
      }
    }
  }
  return image.release();
}

}  // namespace brinzel
