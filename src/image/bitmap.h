// The in-memory image: a palette image with one byte per pixel (also for
// 4-bit images), row 0 at the top, and the header values it was read with.
#pragma once

#include <cstdint>
#include <memory>

namespace brinzel {

// One colour-table entry, in memory order red, green, blue, reserved.
// (BMP files store blue, green, red, reserved.)
struct color_entry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t reserved;
};

// Mirrors the BMP file header. Kept as read; only `type` is written back.
struct file_header {
  std::uint16_t type;       // signature as read, normally "BM"; never examined
  std::uint16_t reserved1;
  std::uint16_t reserved2;
  std::uint32_t file_size;
  std::uint32_t data_offset;
};

// Mirrors the BMP info header (planes and bit_count stand first here).
// Only bit_count, width, height and compression are used after reading.
struct info_header {
  std::uint16_t planes;
  std::uint16_t bit_count;  // 4 or 8
  std::uint32_t header_size;
  std::uint32_t width;      // pixels per row
  std::uint32_t height;     // number of rows
  std::uint32_t compression;
  std::uint32_t image_size;
  std::uint32_t x_pels_per_meter;
  std::uint32_t y_pels_per_meter;
  std::uint32_t colors_used;
  std::uint32_t colors_important;
};

// A record owns its colour table, its row table and every row, all from
// `allocate` (image/alloc.h). Invariants of every record the reader returns
// and the operations pass on: `rows` holds exactly `height` pointers, each to
// a block of at least `width` bytes whose first `width` are the row (the
// in-place operations shrink rows without reallocating them); `color_info`
// holds color_count(bit_count) entries; every pixel is below that count.
struct bitmap {
  file_header file;
  info_header info;
  color_entry* color_info;
  std::uint8_t** rows;
};

// The entry-count rule: 256 entries for 8 bits per pixel, 16 for anything else.
constexpr std::uint32_t color_count(std::uint16_t bit_count) {
  return bit_count == 8 ? 256u : 16u;
}

// Releases a record with its colour table, row table and rows, skipping
// whatever is null. Null does nothing.
void destroy_bmp(bitmap* image) noexcept;

// Releases row table `rows` with its first `height` rows (null entries and a
// null table are skipped).
void release_rows(std::uint8_t** rows, std::uint32_t height) noexcept;

// A new copy of the record's colour table (color_count entries, reserved
// bytes included), owned by the caller, who releases it with `release`.
// On allocation failure prints "-E- Could not allocate memory for color info"
// (no leading newline) to console and log and returns null.
[[nodiscard]] color_entry* copy_color_info(const bitmap& image);

// 1 when the record's table equals `table` over the record's entry count
// (all four bytes of each entry count), 0 otherwise. At the first difference
// prints "  Entry #%d  " with its index to console and log.
[[nodiscard]] int compare_color_info(const bitmap& image, const color_entry* table);

struct bitmap_deleter {
  void operator()(bitmap* image) const noexcept { destroy_bmp(image); }
};
using bitmap_ptr = std::unique_ptr<bitmap, bitmap_deleter>;

struct color_table_deleter {
  void operator()(color_entry* table) const noexcept;
};
using color_table_ptr = std::unique_ptr<color_entry, color_table_deleter>;

}  // namespace brinzel
