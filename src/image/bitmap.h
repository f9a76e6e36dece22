// The in-memory image: a palette image with one byte per pixel (also for
// 4-bit images), row 0 at the top, whatever file format it came from.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "image/bmp_fields.h"
#include "image/codec_status.h"
#include "image/color_entry.h"

namespace brinzel {

// The entry-count rule: 256 entries for 8 bits per pixel, 16 for anything else.
constexpr std::uint32_t color_count(std::uint16_t bit_count) {
  return bit_count == 8 ? 256u : 16u;
}

// An image's palette: the colour table its pixels index and the alpha of
// its entries. It owns `entries` (color_count of its image's bit depth,
// from `allocate`, image/alloc.h) and releases them when it goes; it moves
// but does not copy. `alpha` holds entry k's alpha at k, at most the
// table's entry count of them; every entry past its end is opaque, so empty
// means all are. A PNG's tRNS chunk gives it, as does colour mode when it
// keeps alpha; the PNG writer writes it back as the sheet's tRNS.
class palette {
 public:
  palette() = default;
  ~palette();
  palette(palette&& other) noexcept;
  palette& operator=(palette&& other) noexcept;
  palette(const palette&) = delete;
  palette& operator=(const palette&) = delete;

  color_entry* entries = nullptr;
  std::vector<std::uint8_t> alpha;
};

// A palette image: pixels and the palette they index, and nothing of the
// file it came from (what a format's writer needs beyond them comes from
// the plan or from its caller). A record owns its palette, its row table
// and every row, all from `allocate` (image/alloc.h), and releases them
// when it goes; it moves but does not copy. Invariants of every record the
// readers return and the operations pass on:
//   - `colors.entries` holds color_count(bit_count) entries; every pixel is
//     below that count;
//   - `rows` holds at least `table_room` pointers, table_room >= height, of
//     which the first `height` point to the rows, top first; the others are
//     null;
//   - every row's block holds at least `row_room` bytes, row_room >= width,
//     of which the first `width` are the row. The in-place operations shrink
//     rows without reallocating them, so the bytes past the width may hold
//     anything.
class bitmap {
 public:
  bitmap() = default;
  ~bitmap();
  bitmap(bitmap&& other) noexcept;
  bitmap& operator=(bitmap&& other) noexcept;
  bitmap(const bitmap&) = delete;
  bitmap& operator=(const bitmap&) = delete;

  // Releases the rows and takes `rows` (height x width, blocks of `room`
  // bytes, a table of `height` pointers) in their place.
  void replace_rows(std::uint8_t** rows, std::uint32_t width, std::uint32_t height,
                    std::uint32_t room) noexcept;

  std::uint32_t width = 0;   // pixels per row
  std::uint32_t height = 0;  // number of rows
  std::uint16_t bit_count = 0;  // 4 or 8
  palette colors;
  std::uint8_t** rows = nullptr;
  std::uint32_t table_room = 0;
  std::uint32_t row_room = 0;
};

// Releases a record allocated with allocate<bitmap>, with everything it
// owns. Null does nothing.
void release_bitmap(bitmap* image) noexcept;

struct bitmap_deleter {
  void operator()(bitmap* image) const noexcept { release_bitmap(image); }
};
using bitmap_ptr = std::unique_ptr<bitmap, bitmap_deleter>;

// What a palette-image reader returns: the image, or null and why; and
// beside the image, the BMP reader's header values (unset for other
// formats), for a caller that writes a BMP file like the one it read or
// looks at more of the header than the image holds.
struct bitmap_read {
  bitmap_ptr image;
  codec_status status;
  std::optional<bmp_fields> bmp;
};

// Releases row table `rows` with its first `height` rows (null entries and a
// null table are skipped).
void release_rows(std::uint8_t** rows, std::uint32_t height) noexcept;

// What to do when storage for an image cannot be had; a null member does
// nothing. `row` gets the row's number and the bytes of the rows allocated
// before it. `failure`, when set, receives the failure as a status
// (no_record_memory, no_colour_memory, no_row_table_memory or
// no_row_memory with the row and the bytes before it), for a caller that
// reports it later.
struct allocation_messages {
  void (*record)() = nullptr;
  void (*colors)() = nullptr;
  void (*table)() = nullptr;
  void (*row)(std::uint32_t row, std::uint64_t bytes_before) = nullptr;
  codec_status* failure = nullptr;
};

// The way pixel storage is obtained. Rows `from` .. `to - 1` of `table`, a
// block of `room` bytes each (all 0), allocated top to bottom. False when one
// cannot be had: the rows this call allocated are released again (the entries
// are null), and the failure is reported once.
[[nodiscard]] bool allocate_row_range(std::uint8_t** table, std::uint32_t from, std::uint32_t to,
                                      std::uint32_t room, const allocation_messages& messages);

// A new row table of `count` pointers with all its rows, `room` bytes each.
// Null when the table (also: a count beyond 32 bits) or a row cannot be had;
// nothing stays allocated and the failure is reported once.
[[nodiscard]] std::uint8_t** allocate_rows(std::uint64_t count, std::uint32_t room,
                                           const allocation_messages& messages);

// How much of a file a reader takes.
enum class read_part {
  // Everything: header, colour table and pixels, the file checked as far
  // as its format allows.
  whole,
  // What comes before the pixels: the bit depth and the palette (the
  // colour table and its alpha), in a record of 0 x 0 pixels.
  // The file is checked as far as that needs no pixel memory, so a file
  // refused by `whole` for its header, its colour table or its size is
  // refused here with the same message; what only the pixel data can show
  // (a damaged PNG image stream, say) is left to `whole`.
  colour_table,
};

// A new record of 0 x 0 pixels at `bit_count`, its colour table all 0:
// what a reader gives when only the colour table is asked for. Allocated in
// the order record, colour table; null after one report when either cannot
// be had.
[[nodiscard]] bitmap_ptr create_color_table_only(std::uint16_t bit_count,
                                                 const allocation_messages& messages);

// A new record of width x height at `bit_count`, its colour table all 0 and
// its pixels all 0, allocated in the order record, colour table, row table,
// rows. Null after one report when any part cannot be had (nothing stays
// allocated).
[[nodiscard]] bitmap_ptr create_bitmap(std::uint32_t width, std::uint32_t height,
                                       std::uint16_t bit_count,
                                       const allocation_messages& messages);

// A new copy of the record's colour table (color_count entries, reserved
// bytes included), owned by the caller, who releases it with `release`.
// Null when it cannot be allocated.
[[nodiscard]] color_entry* copy_color_info(const bitmap& image);

// The first entry at which the record's table differs from `table` (all
// four bytes of each entry count), or the record's entry count when the
// two are equal over it.
[[nodiscard]] std::uint32_t first_color_difference(const bitmap& image, const color_entry* table);

struct color_table_deleter {
  void operator()(color_entry* table) const noexcept;
};
using color_table_ptr = std::unique_ptr<color_entry, color_table_deleter>;

}  // namespace brinzel
