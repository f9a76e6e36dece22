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

// What the headers say about the pixels: their shape, where they start and
// how a pixel's channels are found.
struct rgba_layout {
  std::uint32_t width = 0;
  std::uint32_t rows = 0;
  bool top_down = false;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint64_t start = 0;   // offset of the first stored row
  std::uint64_t stride = 0;  // bytes of a stored row
  std::uint32_t red = 0x00FF0000u, green = 0x0000FF00u, blue = 0x000000FFu, alpha = 0;

  // Bytes of the pixels of a stored row, without its padding.
  [[nodiscard]] std::size_t pixel_bytes() const { return std::size_t{width} * (bit_count / 8); }
};

// Reads the headers (everything up to the end of a V5 header, and the masks
// that may follow a 40-byte one) of a file of `file_size` bytes. Fails with
// bmp_pixel_format for a depth and compression that cannot be read.
codec_status read_layout(std::FILE* stream, std::uint64_t file_size, rgba_layout& layout) {
  std::uint8_t head[header_offset + 124] = {};
  read_at(stream, 0, head, sizeof head);
  const std::uint32_t data_offset = get_u32_le(head + 10);
  const std::uint32_t header_size = get_u32_le(head + 14);
  const std::uint32_t stored_height = get_u32_le(head + 22);
  layout.width = get_u32_le(head + 18);
  layout.bit_count = get_u16_le(head + 28);
  layout.compression = get_u32_le(head + 30);

  const bool bitfields = layout.compression == compression_bitfields && layout.bit_count == 32;
  if (layout.compression != compression_rgb && !bitfields)
    return codec_failure(codec_fault::bmp_pixel_format, layout.bit_count, layout.compression);
  std::uint32_t masks_end = header_offset + header_size;
  if (bitfields) {
    const std::uint8_t* masks = head + header_offset + 40;
    layout.red = get_u32_le(masks);
    layout.green = get_u32_le(masks + 4);
    layout.blue = get_u32_le(masks + 8);
    if (header_size >= header_size_with_alpha) layout.alpha = get_u32_le(masks + 12);
    if (header_size < header_size_with_masks) masks_end = header_offset + 40 + mask_bytes;
  }
  layout.top_down = (stored_height & top_down_bit) != 0;
  layout.rows = layout.top_down ? 0u - stored_height : stored_height;
  layout.stride = (std::uint64_t{layout.width} * (layout.bit_count / 8) + 3) / 4 * 4;
  layout.start = data_offset >= masks_end && data_offset < file_size ? data_offset : masks_end;
  return {};
}

// Turns the stored pixels `in` of one row into RGBA pixels at `out`. Front
// to back: pixel x is written at 4x, at or before where its stored bytes
// (3x or 4x after `in`) begin, so nothing unread is lost when `in` lies
// inside the row `out` begins.
void convert_row(const rgba_layout& layout, const std::uint8_t* in, std::uint8_t* out) {
  const channel r(layout.red), g(layout.green), b(layout.blue), a(layout.alpha);
  for (std::uint32_t x = 0; x < layout.width; ++x) {
    std::uint8_t* px = out + std::size_t{x} * rgba_bytes_per_pixel;
    if (layout.bit_count == 24) {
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

// Reads the rows from `layout.start` into `image`, one stored row at a
// time, through the last bytes of the image's own row (a stored row is
// never wider than the RGBA row it becomes). False when the file ends
// before the last row.
bool read_pixels(std::FILE* stream, const rgba_layout& layout, rgba_image& image) {
  std::fseek(stream, static_cast<long>(layout.start), SEEK_SET);
  const std::size_t stored = layout.pixel_bytes();
  for (std::uint32_t file_row = 0; file_row < layout.rows; ++file_row) {
    const std::uint32_t y = layout.top_down ? file_row : layout.rows - 1 - file_row;
    std::uint8_t* out = image.row(y);
    std::uint8_t* in = out + std::size_t{layout.width} * rgba_bytes_per_pixel - stored;
    if (std::fread(in, 1, stored, stream) != stored ||
        std::fseek(stream, static_cast<long>(layout.stride - stored), SEEK_CUR) != 0)
      return false;
    convert_row(layout, in, out);
  }
  return true;
}

frame_image failed(codec_status status) {
  frame_image frame;
  frame.status = status;
  return frame;
}

}  // namespace

frame_image read_bmp_rgba(std::FILE* stream) {
  const std::uint64_t file_size = stream_size(stream);
  rgba_layout layout;
  if (const codec_status status = read_layout(stream, file_size, layout); !status.ok())
    return failed(status);
  const codec_status cut_short =
      codec_failure(codec_fault::bmp_cut_short, layout.width, layout.rows, file_size);
  if (layout.start > file_size || layout.stride * layout.rows > file_size - layout.start)
    return failed(cut_short);
  // An image without pixels needs no bytes; its other side is bounded as
  // in the palette reader, for what joining it to other frames would take.
  if (bmp_empty_side_too_long(layout.width, layout.rows))
    return failed(codec_failure(codec_fault::no_row_table_memory));

  codec_status failure;
  allocation_messages messages;
  messages.failure = &failure;
  frame_image frame;
  frame.rgba = create_rgba(layout.width, layout.rows, rgba_bytes_per_pixel, messages);
  if (!frame.rgba) return failed(failure);
  if (!read_pixels(stream, layout, *frame.rgba)) return failed(cut_short);
  return frame;
}

}  // namespace brinzel
