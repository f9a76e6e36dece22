#include "image/bmp.h"

#include <algorithm>
#include <cstring>

#include "image/alloc.h"
#include "image/byte_order.h"
#include "image/codecs.h"
#include "image/nibbles.h"
#include "base/report.h"

namespace brinzel {

namespace {

constexpr std::uint32_t pixel_group_size = 4;
// Offset of the first byte after the 14-byte file header and the 40-byte
// info header: where the colour table stands in the files this program writes.
constexpr std::uint32_t headers_size = bmp_file_header_size + bmp_info_header_size;

// A top-down file stores its height as 2^32 - rows, which sets the top bit.
constexpr std::uint32_t top_down_bit = 0x80000000u;

// Pixels one 4-byte group holds.
constexpr std::uint32_t pixels_per_group(std::uint16_t bit_count) { return bit_count == 8 ? 4 : 8; }

// Info header sizes of the versions that begin with the 40-byte header's
// fields; the colour table follows the whole header.
bool is_known_info_header_size(std::uint32_t size) {
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The input file, read at its measured size. A read that asks for bytes past
// the end gets zeros for them and sets `ran_short`, which stays set: the
// end-of-file test of the pixel loop looks at it.
struct source {
  std::FILE* stream;
  std::uint64_t size;      // 0 when the stream cannot be measured
  std::uint64_t position;
  bool ran_short;

  void seek(std::uint64_t offset) {
    // Moving to where the stream already stands would only cost a system call.
    if (offset == position && !ran_short) return;
    position = offset;
    if (offset <= size) std::fseek(stream, static_cast<long>(offset), SEEK_SET);
  }

  void read(std::uint8_t* buffer, std::size_t count) {
    std::size_t got = 0;
    if (position < size) {
      const std::uint64_t left = size - position;
      const std::size_t want = left < count ? static_cast<std::size_t>(left) : count;
      got = std::fread(buffer, 1, want, stream);
    }
    if (got < count) {
      std::memset(buffer + got, 0, count - got);
      ran_short = true;
    }
    position += count;
  }
};

// Bytes of 4-bit pixels packed at a time on their way to the file.
constexpr std::size_t write_chunk_size = 16384;

void report_end_of_file(std::uint32_t row, std::uint32_t column) {
  to_console("\n-E- End of file reached, Row=%u", row);
  to_console(", Pixel=%u", column);
  to_log("\n-E- End of file reached, Row=%u", row);
  to_log(", Pixel=%u", column);
}

// Where the pixel rows of a file stand, and whether the file holds them.
struct pixel_layout {
  std::uint64_t start;     // offset of the first stored row
  bool short_before;       // a header or table read already ran past the end
};

// Where the end-of-file test of the pixel loop fires, worked out from the
// file size alone. Rows are read in file order as 4-byte groups, numbered
// k = 0 .. groups - 1 across the whole file; before each group the loop tests
// whether an earlier read ran past the end. Group j is read short when
// start + 4 (j + 1) > size, so the first short group is (size - start) / 4
// and the test fires at the group after it; when a header or table read was
// already short it fires at group 0. Returns false when the file holds
// enough (the test never fires), otherwise true with the failing group.
bool find_short_group(const pixel_layout& layout, std::uint64_t size, std::uint64_t groups,
                      std::uint64_t& failing_group) {
  std::uint64_t first_test_that_fires = 0;
  if (!layout.short_before) first_test_that_fires = (size - layout.start) / pixel_group_size + 1;
  if (first_test_that_fires >= groups) return false;
  failing_group = first_test_that_fires;
  return true;
}

// The compressed pixel stream of an RLE file, read a block at a time.
// Past the end of the file `next` gives false.
class rle_stream {
 public:
  rle_stream(source& file) : file_(file) {}

  bool next(std::uint8_t& byte) {
    if (at_ == end_ && !fill()) return false;
    byte = buffer_[at_++];
    return true;
  }

 private:
  bool fill() {
    at_ = 0;
    end_ = 0;
    if (file_.position >= file_.size) return false;
    const std::uint64_t left = file_.size - file_.position;
    const std::size_t want = left < sizeof buffer_ ? static_cast<std::size_t>(left) : sizeof buffer_;
    end_ = std::fread(buffer_, 1, want, file_.stream);
    file_.position += end_;
    return end_ > 0;
  }

  source& file_;
  std::uint8_t buffer_[16384];
  std::size_t at_ = 0;
  std::size_t end_ = 0;
};

// Decodes an RLE8 (`nibbles` false) or RLE4 (`nibbles` true) stream of a
// picture of width x rows from the file's current position into
// `pixel_rows` (top row first), which hold 0 everywhere; with `pixel_rows`
// null the stream is only walked and checked, and nothing is stored.
// The stream is a series of two-byte codes, rows bottom first:
//   n > 0, v   n pixels: v (RLE8), or the nibbles of v alternating, high first (RLE4)
//   0, 0       end of line: the rest of the row stays 0
//   0, 1       end of bitmap: the rest of the image stays 0
//   0, 2, dx, dy  move right dx and up dy pixels (the skipped ones stay 0)
//   0, n >= 3  n pixels stored as they are (two per byte for RLE4), then
//              padding to a whole number of 16-bit words
// Pixels beyond the row's width, or on rows beyond the top, are dropped; a
// run never continues on the next row. False after the message for a stream
// that ends before its end-of-bitmap code or a delta that leaves the image.
bool decode_rle(source& file, std::uint32_t width, std::uint32_t rows, bool nibbles,
                std::uint8_t* const* pixel_rows) {
  rle_stream in(file);
  // The column, held at one past the row's end once a run leaves the row:
  // however long a stream goes on, it cannot come back into the row.
  const std::uint64_t past_row = std::uint64_t{width} + 1;
  std::uint64_t x = 0;
  std::uint64_t file_row = 0;  // counted from the bottom
  // The row of the messages, counted from the top.
  const auto shown_row = [&] {
    return file_row < rows ? static_cast<std::uint32_t>(rows - 1 - file_row) : 0u;
  };
  const auto ended = [&] {
    to_both("\n-E- RLE data ends before the end-of-bitmap code, Row=%u", shown_row());
    return false;
  };
  for (;;) {
    std::uint8_t count = 0;
    std::uint8_t value = 0;
    if (!in.next(count) || !in.next(value)) return ended();
    std::uint8_t* row =
        pixel_rows != nullptr && file_row < rows ? pixel_rows[rows - 1 - file_row] : nullptr;
    if (count > 0) {
      // An encoded run.
      const std::uint64_t end = std::min<std::uint64_t>(width, x + count);
      if (row != nullptr) {
        if (!nibbles) {
          if (x < end) std::memset(row + x, value, end - x);
        } else {
          const std::uint8_t pair[2] = {static_cast<std::uint8_t>(value >> 4),
                                        static_cast<std::uint8_t>(value & 0x0F)};
          for (std::uint64_t k = x; k < end; ++k) row[k] = pair[(k - x) & 1];
        }
      }
      x = std::min(x + count, past_row);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++file_row;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        std::uint8_t dx = 0;
        std::uint8_t dy = 0;
        if (!in.next(dx) || !in.next(dy)) return ended();
        if (x + dx > width || file_row + dy >= rows) {
          to_both("\n-E- RLE delta moves outside the image, Row=%u", shown_row());
          return false;
        }
        x += dx;
        file_row += dy;
        break;
      }
      default: {  // an absolute run of `value` pixels
        const std::uint32_t bytes = nibbles ? (value + 1u) / 2 : value;
        std::uint8_t stored[256];
        for (std::uint32_t k = 0; k < bytes + (bytes & 1); ++k)
          if (!in.next(stored[k])) return ended();
        for (std::uint32_t k = 0; k < value; ++k, ++x) {
          if (row == nullptr || x >= width) continue;
          row[x] = nibbles ? static_cast<std::uint8_t>(k & 1 ? stored[k / 2] & 0x0F : stored[k / 2] >> 4)
                           : stored[k];
        }
        // Pixels past the width still count: x moves past it (and stays there).
        x = std::min(x, past_row);
        break;
      }
    }
  }
}

}  // namespace

void report_row_failure(std::uint32_t row, std::uint64_t bytes_before) {
  const auto kb = static_cast<unsigned long long>(bytes_before / 1024);
  to_console("\n-E- NULL pointer returned for row %u", row);
  to_console("\n    %llu kb allocated before NULL", kb);
  to_log("\n-E- NULL pointer returned for row %u", row);
  to_log("\n    %llu kb allocated before NULL", kb);
}

bitmap* read_bitmap_file(std::FILE* stream, read_part part) {
  bitmap_ptr image(allocate<bitmap>(1));
  if (!image) {
    to_both("\n-E- Could not allocate memory for bitmap structure");
    return nullptr;
  }
  // A stream that cannot be measured reads as empty.
  source file{stream, stream_size(stream), 0, false};
  file.seek(0);

  // Both headers are read in one piece and taken apart in file order; the
  // shape goes to the image, the rest is kept as read for the writer.
  std::uint8_t headers[headers_size];
  file.read(headers, sizeof headers);
  bmp_fields& ih = image->codec.bmp.emplace();
  ih.signature = get_u16_le(headers + 0);
  ih.file_size = get_u32_le(headers + 2);
  ih.reserved1 = get_u16_le(headers + 6);
  ih.reserved2 = get_u16_le(headers + 8);
  ih.data_offset = get_u32_le(headers + 10);
  ih.header_size = get_u32_le(headers + 14);
  const std::uint32_t width = get_u32_le(headers + 18);
  const std::uint32_t stored_height = get_u32_le(headers + 22);
  ih.planes = get_u16_le(headers + 26);
  const std::uint16_t bit_count = get_u16_le(headers + 28);
  ih.compression = get_u32_le(headers + 30);
  ih.image_size = get_u32_le(headers + 34);
  ih.x_pels_per_meter = get_u32_le(headers + 38);
  ih.y_pels_per_meter = get_u32_le(headers + 42);
  ih.colors_used = get_u32_le(headers + 46);
  ih.colors_important = get_u32_le(headers + 50);
  image->bit_count = bit_count;

  if (bit_count != 8 && bit_count != 4) {
    to_both("\n-E- Bitmap must be have color depth of 8-bit or 4-bit");
    return nullptr;
  }
  // RLE8 for 8-bit files, RLE4 for 4-bit ones; other codes are refused.
  const bool rle = (ih.compression == 1 && bit_count == 8) || (ih.compression == 2 && bit_count == 4);
  if (ih.compression != 0 && !rle) {
    to_both("\n-E- This program does not handle RLE bitmaps (yet!)");
    return nullptr;
  }
  if (rle && (stored_height & top_down_bit) != 0) {
    to_both("\n-E- RLE bitmap stored top-down, which the format does not allow");
    return nullptr;
  }

  const std::uint32_t n = color_count(bit_count);
  image->color_info = allocate<color_entry>(n);
  if (image->color_info == nullptr) {
    to_both("\n-E- NULL color info");
    return nullptr;
  }
  // Editors and converters often store only the colours they use and put a
  // longer info header in front of the table.
  const std::uint32_t stored_entries =
      ih.colors_used > 0 && ih.colors_used < n ? ih.colors_used : n;
  const std::uint64_t table_start =
      is_known_info_header_size(ih.header_size) ? bmp_file_header_size + std::uint64_t{ih.header_size}
                                                : headers_size;
  file.seek(table_start);
  std::uint8_t table[256 * bmp_color_entry_size];  // each entry blue, green, red, reserved
  file.read(table, std::size_t{stored_entries} * bmp_color_entry_size);
  for (std::uint32_t i = 0; i < stored_entries; ++i) {
    const std::uint8_t* entry = table + i * bmp_color_entry_size;
    image->color_info[i] = color_entry{entry[2], entry[1], entry[0], entry[3]};
  }
  const std::uint64_t table_end = table_start + std::uint64_t{stored_entries} * bmp_color_entry_size;

  pixel_layout layout{table_end, false};
  if (ih.data_offset >= table_end && ih.data_offset < file.size) layout.start = ih.data_offset;
  layout.short_before = file.ran_short || layout.start > file.size;

  const bool top_down = (stored_height & top_down_bit) != 0;
  const std::uint32_t rows = top_down ? 0u - stored_height : stored_height;
  const std::uint32_t group_pixels = pixels_per_group(bit_count);
  const std::uint64_t groups_per_row = bmp_row_stride(width, bit_count) / pixel_group_size;
  // At most 2^30 groups per row times 2^32 rows: fits in 64 bits.
  const std::uint64_t groups = groups_per_row * rows;

  std::uint64_t failing_group = 0;
  // A compressed stream's length says nothing about the pixels it makes:
  // it is checked while it is decoded.
  if (!rle && find_short_group(layout, file.size, groups, failing_group)) {
    const auto file_row = static_cast<std::uint32_t>(failing_group / groups_per_row);
    const auto column = static_cast<std::uint32_t>(failing_group % groups_per_row * group_pixels);
    report_end_of_file(top_down ? file_row : rows - 1 - file_row, column);
    return nullptr;
  }
  if (bmp_empty_side_too_long(width, rows)) {
    to_both("\n-E- NULL pointer returned for pixel row array");
    return nullptr;
  }
  if (part == read_part::colour_table) {
    // An RLE stream is walked for its faults, its pixels dropped.
    if (rle) {
      file.seek(layout.start);
      if (!decode_rle(file, width, rows, bit_count == 4, nullptr)) return nullptr;
    }
    return image.release();
  }

  allocation_messages messages;
  messages.table = [] { to_both("\n-E- NULL pointer returned for pixel row array"); };
  messages.row = report_row_failure;
  std::uint8_t** row_table = allocate_rows(rows, width, messages);
  if (row_table == nullptr) return nullptr;
  image->replace_rows(row_table, width, rows, width);

  file.seek(layout.start);
  if (rle) {
    if (!decode_rle(file, width, rows, bit_count == 4, image->rows)) return nullptr;
    // The pixels are held uncompressed now, and a BMP written from them is.
    ih.compression = 0;
    return image.release();
  }
  // Each stored row is read in one piece: the packed pixels straight into
  // the row's own block, then the padding up to the next 4-byte boundary.
  const std::uint64_t stride = groups_per_row * pixel_group_size;
  const std::uint64_t packed = bit_count == 8 ? width : (std::uint64_t{width} + 1) / 2;
  for (std::uint32_t file_row = 0; file_row < rows; ++file_row) {
    const std::uint32_t y = top_down ? file_row : rows - 1 - file_row;
    // Cannot fire once the size test above has passed, unless the file
    // shrank while it was being read.
    if (file.ran_short) {
      report_end_of_file(y, 0);
      return nullptr;
    }
    std::uint8_t* row = image->rows[y];
    file.read(row, static_cast<std::size_t>(packed));
    std::uint8_t padding[pixel_group_size];
    file.read(padding, static_cast<std::size_t>(stride - packed));
    if (bit_count == 4) {
      // Unpack from the right, so that no packed byte is overwritten before
      // it is read: byte i holds the pixels of columns 2i (high nibble) and
      // 2i + 1 (low nibble).
      for (std::uint64_t i = packed; i-- > 0;) {
        const std::uint8_t both = row[i];
        if (2 * i + 1 < width) row[2 * i + 1] = static_cast<std::uint8_t>(both & 0x0F);
        row[2 * i] = static_cast<std::uint8_t>(both >> 4);
      }
    }
  }
  return image.release();
}

namespace {

// The file header and the info header, in file order.
void write_bmp_headers(const bitmap& image, std::uint32_t data_offset, std::uint32_t pixel_bytes,
                       std::FILE* stream) {
  // An image from another format gets the values this program writes itself.
  const bmp_fields echo = image.codec.bmp.value_or(bmp_fields{});
  const std::uint32_t n = color_count(image.bit_count);
  write_u16_le(stream, echo.signature);            // signature, as read
  write_u32_le(stream, data_offset + pixel_bytes);  // file size
  write_u16_le(stream, 0);                         // reserved
  write_u16_le(stream, 0);                         // reserved
  write_u32_le(stream, data_offset);               // offset of the pixel data
  write_u32_le(stream, bmp_info_header_size);      // info header size
  write_u32_le(stream, image.width);               // width
  write_u32_le(stream, image.height);              // height: rows stored bottom first
  write_u16_le(stream, 1);                         // planes
  write_u16_le(stream, image.bit_count);           // bits per pixel
  write_u32_le(stream, echo.compression);          // compression, as read
  write_u32_le(stream, 0);                         // image size
  write_u32_le(stream, 0);                         // horizontal resolution
  write_u32_le(stream, 0);                         // vertical resolution
  write_u32_le(stream, n);                         // colours used
  write_u32_le(stream, n);                         // important colours
}

// The colour table, each entry blue, green, red, reserved.
void write_bmp_colors(const bitmap& image, std::FILE* stream) {
  const std::uint32_t n = color_count(image.bit_count);
  std::uint8_t table[256 * bmp_color_entry_size];
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& c = image.color_info[i];
    std::uint8_t* entry = table + i * bmp_color_entry_size;
    entry[0] = c.blue;
    entry[1] = c.green;
    entry[2] = c.red;
    entry[3] = c.reserved;
  }
  std::fwrite(table, 1, n * bmp_color_entry_size, stream);
}

// The pixel rows, bottom row first, each padded to `stride` bytes.
void write_bmp_rows(const bitmap& image, std::uint64_t stride, std::FILE* stream) {
  const std::uint32_t width = image.width;
  const std::uint64_t packed = image.bit_count == 8 ? width : (std::uint64_t{width} + 1) / 2;
  const std::uint8_t padding[pixel_group_size] = {0, 0, 0, 0};
  for (std::uint32_t y = image.height; y-- > 0;) {
    if (image.bit_count != 8 && image.bit_count != 4) {
      to_both("\n-E- The program can only read 8-bit or 4-bit BMP files");
      break;
    }
    const std::uint8_t* row = image.rows[y];
    if (image.bit_count == 8) {
      std::fwrite(row, 1, width, stream);
    } else {
      // Two pixels a byte, the left one in the high nibble, packed a
      // chunk at a time.
      std::uint8_t write_chunk[write_chunk_size];
      for (std::uint64_t start = 0; start < packed; start += sizeof write_chunk) {
        const std::uint64_t end = std::min<std::uint64_t>(packed, start + sizeof write_chunk);
        pack_4bit(row, width, start, end, nibble_order::left_high, write_chunk);
        std::fwrite(write_chunk, 1, static_cast<std::size_t>(end - start), stream);
      }
    }
    std::fwrite(padding, 1, static_cast<std::size_t>(stride - packed), stream);
  }
}

}  // namespace

int write_bitmap_file(const bitmap& image, std::FILE* stream) {
  const std::uint32_t table_size = color_count(image.bit_count) * bmp_color_entry_size;
  const std::uint32_t data_offset = headers_size + table_size;
  // The size fields are 32-bit; a picture too large for them wraps, as the
  // format allows no more.
  const auto stride = bmp_row_stride(image.width, image.bit_count == 8 ? 8 : 4);
  const auto pixel_bytes = static_cast<std::uint32_t>(stride * image.height);
  std::fseek(stream, 0, SEEK_SET);
  write_bmp_headers(image, data_offset, pixel_bytes, stream);
  write_bmp_colors(image, stream);
  write_bmp_rows(image, stride, stream);
  return 0;
}

}  // namespace brinzel
