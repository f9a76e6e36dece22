#include "image/bmp.h"

#include <algorithm>
#include <cstring>

#include "image/alloc.h"
#include "image/byte_order.h"
#include "image/codecs.h"
#include "image/nibbles.h"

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
  explicit rle_stream(source& file) : file_(file) {}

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
// run never continues on the next row. `decode` fails (rle_ends_early,
// rle_delta_outside) for a stream that ends before its end-of-bitmap code
// or a delta that leaves the image.
class rle_decoder {
 public:
  rle_decoder(source& file, std::uint32_t width, std::uint32_t rows, bool nibbles,
              std::uint8_t* const* pixel_rows)
      : in_(file), width_(width), rows_(rows), nibbles_(nibbles), pixel_rows_(pixel_rows) {}

  [[nodiscard]] codec_status decode() {
    for (;;) {
      std::uint8_t count = 0;
      std::uint8_t value = 0;
      if (!in_.next(count) || !in_.next(value)) return ended();
      if (count > 0) {
        encoded_run(count, value);
        continue;
      }
      codec_status status;
      switch (value) {
        case 0:  // end of line
          x_ = 0;
          ++file_row_;
          break;
        case 1:  // end of bitmap
          return {};
        case 2:
          status = delta();
          break;
        default:
          status = absolute_run(value);
          break;
      }
      if (!status.ok()) return status;
    }
  }

 private:
  // The row being decoded; null when nothing is stored or the stream is
  // past the top row.
  [[nodiscard]] std::uint8_t* row() const {
    return pixel_rows_ != nullptr && file_row_ < rows_ ? pixel_rows_[rows_ - 1 - file_row_] : nullptr;
  }

  // The row of the messages, counted from the top (0 once past the top).
  [[nodiscard]] std::uint32_t shown_row() const {
    return file_row_ < rows_ ? static_cast<std::uint32_t>(rows_ - 1 - file_row_) : 0u;
  }

  [[nodiscard]] codec_status ended() const {
    return codec_failure(codec_fault::rle_ends_early, shown_row());
  }

  // `count` pixels of `value`: the value itself, or its two nibbles in turn.
  void encoded_run(std::uint8_t count, std::uint8_t value) {
    const std::uint64_t end = std::min<std::uint64_t>(width_, x_ + count);
    if (std::uint8_t* out = row(); out != nullptr) {
      if (!nibbles_) {
        if (x_ < end) std::memset(out + x_, value, end - x_);
      } else {
        for (std::uint64_t k = x_; k < end; ++k)
          out[k] = unpack_4bit(&value, (k - x_) & 1, nibble_order::left_high);
      }
    }
    x_ = std::min(x_ + count, past_row());
  }

  // A move right and up; it may end at the row's end but not at or past
  // the top of the image.
  [[nodiscard]] codec_status delta() {
    std::uint8_t dx = 0;
    std::uint8_t dy = 0;
    if (!in_.next(dx) || !in_.next(dy)) return ended();
    if (x_ + dx > width_ || file_row_ + dy >= rows_)
      return codec_failure(codec_fault::rle_delta_outside, shown_row());
    x_ += dx;
    file_row_ += dy;
    return {};
  }

  // `count` pixels stored as they are, padded to a whole 16-bit word.
  [[nodiscard]] codec_status absolute_run(std::uint8_t count) {
    const std::uint32_t bytes = nibbles_ ? (count + 1u) / 2 : count;
    std::uint8_t stored[256];
    for (std::uint32_t k = 0; k < bytes + (bytes & 1); ++k)
      if (!in_.next(stored[k])) return ended();
    std::uint8_t* out = row();
    for (std::uint32_t k = 0; k < count; ++k, ++x_) {
      if (out == nullptr || x_ >= width_) continue;
      out[x_] = nibbles_ ? unpack_4bit(stored, k, nibble_order::left_high) : stored[k];
    }
    // Pixels past the width still count: x moves past it (and stays there).
    x_ = std::min(x_, past_row());
    return {};
  }

  // The column, held at one past the row's end once a run leaves the row:
  // however long a stream goes on, it cannot come back into the row.
  [[nodiscard]] std::uint64_t past_row() const { return std::uint64_t{width_} + 1; }

  rle_stream in_;
  std::uint32_t width_;
  std::uint32_t rows_;
  bool nibbles_;
  std::uint8_t* const* pixel_rows_;
  std::uint64_t x_ = 0;
  std::uint64_t file_row_ = 0;  // counted from the bottom
};

// The two headers, taken apart in file order: the shape, and the other
// fields as stored for the writer.
struct bmp_header {
  bmp_fields fields;
  std::uint32_t width = 0;
  std::uint32_t stored_height = 0;
  std::uint16_t bit_count = 0;

  // RLE8 for 8-bit files, RLE4 for 4-bit ones.
  [[nodiscard]] bool rle() const {
    return (fields.compression == 1 && bit_count == 8) || (fields.compression == 2 && bit_count == 4);
  }
  [[nodiscard]] bool top_down() const { return (stored_height & top_down_bit) != 0; }
  // The real row count.
  [[nodiscard]] std::uint32_t rows() const { return top_down() ? 0u - stored_height : stored_height; }
};

bmp_header parse_headers(const std::uint8_t* headers) {
  bmp_header h;
  bmp_fields& f = h.fields;
  f.signature = get_u16_le(headers + 0);
  f.file_size = get_u32_le(headers + 2);
  f.reserved1 = get_u16_le(headers + 6);
  f.reserved2 = get_u16_le(headers + 8);
  f.data_offset = get_u32_le(headers + 10);
  f.header_size = get_u32_le(headers + 14);
  h.width = get_u32_le(headers + 18);
  h.stored_height = get_u32_le(headers + 22);
  f.planes = get_u16_le(headers + 26);
  h.bit_count = get_u16_le(headers + 28);
  f.compression = get_u32_le(headers + 30);
  f.image_size = get_u32_le(headers + 34);
  f.x_pels_per_meter = get_u32_le(headers + 38);
  f.y_pels_per_meter = get_u32_le(headers + 42);
  f.colors_used = get_u32_le(headers + 46);
  f.colors_important = get_u32_le(headers + 50);
  return h;
}

// The header's refusals, in the order they are tested.
codec_status check_header(const bmp_header& h) {
  if (h.bit_count != 8 && h.bit_count != 4) return codec_failure(codec_fault::bmp_depth);
  if (h.fields.compression != 0 && !h.rle()) return codec_failure(codec_fault::bmp_compression);
  if (h.rle() && h.top_down()) return codec_failure(codec_fault::bmp_rle_top_down);
  return {};
}

// Reads the entries the file stores into `colors` (color_count entries, all
// 0); returns the offset right after the stored table. Editors and
// converters often store only the colours they use and put a longer info
// header in front of the table.
std::uint64_t read_color_table(source& file, const bmp_header& h, color_entry* colors) {
  const std::uint32_t n = color_count(h.bit_count);
  const std::uint32_t used = h.fields.colors_used;
  const std::uint32_t stored_entries = used > 0 && used < n ? used : n;
  const std::uint64_t table_start = is_known_info_header_size(h.fields.header_size)
                                        ? bmp_file_header_size + std::uint64_t{h.fields.header_size}
                                        : headers_size;
  file.seek(table_start);
  std::uint8_t table[256 * bmp_color_entry_size];  // each entry blue, green, red, reserved
  file.read(table, std::size_t{stored_entries} * bmp_color_entry_size);
  for (std::uint32_t i = 0; i < stored_entries; ++i) {
    const std::uint8_t* entry = table + i * bmp_color_entry_size;
    colors[i] = color_entry{entry[2], entry[1], entry[0], entry[3]};
  }
  return table_start + std::uint64_t{stored_entries} * bmp_color_entry_size;
}

// The stored pixel offset when it lies at or after the end of the table and
// before the end of the file, otherwise right after the table.
pixel_layout locate_pixels(const source& file, const bmp_header& h, std::uint64_t table_end) {
  pixel_layout layout{table_end, false};
  if (h.fields.data_offset >= table_end && h.fields.data_offset < file.size)
    layout.start = h.fields.data_offset;
  layout.short_before = file.ran_short || layout.start > file.size;
  return layout;
}

// What the file's size tells before any pixel memory is asked for: an
// uncompressed file too short for its rows (bmp_end_of_file), or an image
// without pixels with a side too long (no_row_table_memory). A compressed
// stream's length says nothing about the pixels it makes: it is checked
// while it is decoded.
codec_status check_pixels_fit(const source& file, const bmp_header& h, const pixel_layout& layout) {
  const std::uint32_t rows = h.rows();
  const std::uint64_t groups_per_row = bmp_row_stride(h.width, h.bit_count) / pixel_group_size;
  // At most 2^30 groups per row times 2^32 rows: fits in 64 bits.
  std::uint64_t failing_group = 0;
  if (!h.rle() && find_short_group(layout, file.size, groups_per_row * rows, failing_group)) {
    const auto file_row = static_cast<std::uint32_t>(failing_group / groups_per_row);
    const auto column =
        static_cast<std::uint32_t>(failing_group % groups_per_row * pixels_per_group(h.bit_count));
    return codec_failure(codec_fault::bmp_end_of_file, h.top_down() ? file_row : rows - 1 - file_row,
                         column);
  }
  if (bmp_empty_side_too_long(h.width, rows)) return codec_failure(codec_fault::no_row_table_memory);
  return {};
}

// Reads the uncompressed rows from the file's current position into the
// image's rows. Each stored row is read in one piece: the packed pixels
// straight into the row's own block, then the padding up to the next
// 4-byte boundary; 4-bit rows are then spread in place.
codec_status read_rows(source& file, const bmp_header& h, bitmap& image) {
  const std::uint32_t rows = h.rows();
  const std::uint64_t stride = bmp_row_stride(h.width, h.bit_count);
  const std::uint64_t packed = h.bit_count == 8 ? h.width : (std::uint64_t{h.width} + 1) / 2;
  for (std::uint32_t file_row = 0; file_row < rows; ++file_row) {
    const std::uint32_t y = h.top_down() ? file_row : rows - 1 - file_row;
    // Cannot fire once the size test has passed, unless the file shrank
    // while it was being read.
    if (file.ran_short) return codec_failure(codec_fault::bmp_end_of_file, y, 0);
    std::uint8_t* row = image.rows[y];
    file.read(row, static_cast<std::size_t>(packed));
    std::uint8_t padding[pixel_group_size];
    file.read(padding, static_cast<std::size_t>(stride - packed));
    if (h.bit_count == 4) unpack_4bit_row(row, h.width, nibble_order::left_high);
  }
  return {};
}

bitmap_read failed(codec_status status) { return {nullptr, status, {}}; }

}  // namespace

bitmap_read read_bitmap_file(std::FILE* stream, read_part part) {
  bitmap_ptr image(allocate<bitmap>(1));
  if (!image) return failed(codec_failure(codec_fault::no_record_memory));
  source file{stream, stream_size(stream), 0, false};
  std::uint8_t headers[headers_size];
  file.read(headers, sizeof headers);
  const bmp_header h = parse_headers(headers);
  image->bit_count = h.bit_count;
  if (const codec_status status = check_header(h); !status.ok()) return failed(status);

  image->colors.entries = allocate<color_entry>(color_count(h.bit_count));
  if (image->colors.entries == nullptr) return failed(codec_failure(codec_fault::no_colour_memory));
  const pixel_layout layout = locate_pixels(file, h, read_color_table(file, h, image->colors.entries));
  if (const codec_status status = check_pixels_fit(file, h, layout); !status.ok()) return failed(status);
  // The pixels are held uncompressed (or not at all), and a BMP written
  // from them is.
  bmp_fields fields = h.fields;
  if (h.rle()) fields.compression = 0;
  const std::uint32_t rows = h.rows();
  if (part == read_part::colour_table) {
    // An RLE stream is walked for its faults, its pixels dropped.
    if (h.rle()) {
      file.seek(layout.start);
      const codec_status status = rle_decoder(file, h.width, rows, h.bit_count == 4, nullptr).decode();
      if (!status.ok()) return failed(status);
    }
    return {std::move(image), {}, fields};
  }

  codec_status failure;
  allocation_messages messages;
  messages.failure = &failure;
  std::uint8_t** row_table = allocate_rows(rows, h.width, messages);
  if (row_table == nullptr) return failed(failure);
  image->replace_rows(row_table, h.width, rows, h.width);
  file.seek(layout.start);
  const codec_status status = h.rle()
                                  ? rle_decoder(file, h.width, rows, h.bit_count == 4, image->rows).decode()
                                  : read_rows(file, h, *image);
  if (!status.ok()) return failed(status);
  return {std::move(image), {}, fields};
}

namespace {

// The file header and the info header, in file order.
void write_bmp_headers(const bitmap& image, const bmp_fields& echo, std::uint32_t data_offset,
                       std::uint32_t pixel_bytes, std::FILE* stream) {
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
    const color_entry& c = image.colors.entries[i];
    std::uint8_t* entry = table + i * bmp_color_entry_size;
    entry[0] = c.blue;
    entry[1] = c.green;
    entry[2] = c.red;
    entry[3] = c.reserved;
  }
  std::fwrite(table, 1, n * bmp_color_entry_size, stream);
}

// The pixel rows, bottom row first, each padded to `stride` bytes. A depth
// other than 4 or 8 stops at the first row (bmp_write_depth).
codec_status write_bmp_rows(const bitmap& image, std::uint64_t stride, std::FILE* stream) {
  const std::uint32_t width = image.width;
  const std::uint64_t packed = image.bit_count == 8 ? width : (std::uint64_t{width} + 1) / 2;
  const std::uint8_t padding[pixel_group_size] = {0, 0, 0, 0};
  for (std::uint32_t y = image.height; y-- > 0;) {
    if (image.bit_count != 8 && image.bit_count != 4) return codec_failure(codec_fault::bmp_write_depth);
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
  return {};
}

}  // namespace

codec_status write_bitmap_file(const bitmap& image, std::FILE* stream) {
  return write_bitmap_file(image, bmp_fields{}, stream);
}

codec_status write_bitmap_file(const bitmap& image, const bmp_fields& echo, std::FILE* stream) {
  const std::uint32_t table_size = color_count(image.bit_count) * bmp_color_entry_size;
  const std::uint32_t data_offset = headers_size + table_size;
  // The size fields are 32-bit; a picture too large for them wraps, as the
  // format allows no more.
  const auto stride = bmp_row_stride(image.width, image.bit_count == 8 ? 8 : 4);
  const auto pixel_bytes = static_cast<std::uint32_t>(stride * image.height);
  std::fseek(stream, 0, SEEK_SET);
  write_bmp_headers(image, echo, data_offset, pixel_bytes, stream);
  write_bmp_colors(image, stream);
  return write_bmp_rows(image, stride, stream);
}

}  // namespace brinzel
