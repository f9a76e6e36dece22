/*
 * Owns and builds palette images. palette and bitmap release what they hold when destroyed, and a
 * move empties the source so its destructor frees nothing. Creation goes record, colour table, row
 * table, then rows; on a failure the parts already built are released and the failure is reported
 * once, through allocation_messages' callbacks and its optional status slot. The colour-table
 * helpers copy and compare color_count entries for the record's depth.
 */
#include "image/bitmap.h"

#include <cstring>
#include <limits>
#include <utility>

#include "image/alloc.h"

namespace brinzel {

namespace {

// Calls the callback only when one is set, so any member of allocation_messages may stay null.
template <class F, class... Args>
void say(F* message, Args... args) {
  if (message != nullptr) message(args...);
}

// Stores the status only when the caller gave a slot for it.
void record(const allocation_messages& messages, codec_status status) {
  if (messages.failure != nullptr) *messages.failure = status;
}

}  // namespace

palette::~palette() { release(entries); }

palette::palette(palette&& other) noexcept
    : entries(std::exchange(other.entries, nullptr)), alpha(std::move(other.alpha)) {}

palette& palette::operator=(palette&& other) noexcept {
  if (this != &other) {
    release(entries);
    entries = std::exchange(other.entries, nullptr);
    alpha = std::move(other.alpha);
  }
  return *this;
}

// Only the first height rows are released, then the table; the palette frees its own entries in
// its destructor.
bitmap::~bitmap() { release_rows(rows, height); }

// bit_count is copied, not cleared; the source keeps its depth but loses its rows and colour
// table.
bitmap::bitmap(bitmap&& other) noexcept
    : width(std::exchange(other.width, 0)),
      height(std::exchange(other.height, 0)),
      bit_count(other.bit_count),
      colors(std::move(other.colors)),
      rows(std::exchange(other.rows, nullptr)),
      table_room(std::exchange(other.table_room, 0)),
      row_room(std::exchange(other.row_room, 0)) {}

// The self-check stops a self-move from releasing the rows it would then take back.
bitmap& bitmap::operator=(bitmap&& other) noexcept {
  if (this != &other) {
    release_rows(rows, height);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    bit_count = other.bit_count;
    colors = std::move(other.colors);
    rows = std::exchange(other.rows, nullptr);
    table_room = std::exchange(other.table_room, 0);
    row_room = std::exchange(other.row_room, 0);
  }
  return *this;
}

// table_room becomes new_height, so the table handed in is taken to hold exactly new_height
// pointers.
void bitmap::replace_rows(std::uint8_t** new_rows, std::uint32_t new_width,
                          std::uint32_t new_height, std::uint32_t room) noexcept {
  release_rows(rows, height);
  rows = new_rows;
  width = new_width;
  height = new_height;
  table_room = new_height;
  row_room = room;
}

void release_rows(std::uint8_t** rows, std::uint32_t height) noexcept {
  if (rows == nullptr) return;
  for (std::uint32_t y = 0; y < height; ++y) release(rows[y]);
  release(rows);
}

void release_bitmap(bitmap* image) noexcept { release(image); }

bool allocate_row_range(std::uint8_t** table, std::uint32_t from, std::uint32_t to,
                        std::uint32_t room, const allocation_messages& messages) {
  for (std::uint32_t y = from; y < to; ++y) {
    table[y] = allocate<std::uint8_t>(room);
    if (table[y] == nullptr) {
      // bytes_before counts only rows this call allocated: failing at row 2 with from 0 and room 5
      // gives 10.
      record(messages, codec_failure(codec_fault::no_row_memory, y, std::uint64_t{y - from} * room));
      say(messages.row, y, std::uint64_t{y - from} * room);
      // Hand back what was taken, highest row first.
      for (std::uint32_t k = y; k > from; --k) {
        // k - 1 runs from y - 1 down to from; entry y is already null, and each freed entry is
        // nulled so the table holds no stale pointers.
        release(table[k - 1]);
        table[k - 1] = nullptr;
      }
      return false;
    }
  }
  return true;
}

std::uint8_t** allocate_rows(std::uint64_t count, std::uint32_t room,
                             const allocation_messages& messages) {
  // Rows are indexed with uint32_t, so a larger count reports the table failure without allocating
  // anything.
  std::uint8_t** table = count > std::numeric_limits<std::uint32_t>::max()
                             ? nullptr
                             : allocate<std::uint8_t*>(static_cast<std::size_t>(count));
  if (table == nullptr) {
    record(messages, codec_failure(codec_fault::no_row_table_memory));
    say(messages.table);
    return nullptr;
  }
  // On a row failure allocate_row_range has already reported and freed its rows; only the table
  // remains to release.
  if (!allocate_row_range(table, 0, static_cast<std::uint32_t>(count), room, messages)) {
    release(table);
    return nullptr;
  }
  return table;
}

bitmap_ptr create_color_table_only(std::uint16_t bit_count, const allocation_messages& messages) {
  // Held in a bitmap_ptr at once, so each early return below releases the record and whatever it
  // already owns.
  bitmap_ptr image(allocate<bitmap>(1));
  if (!image) {
    record(messages, codec_failure(codec_fault::no_record_memory));
    say(messages.record);
    return nullptr;
  }
  image->bit_count = bit_count;
  // Value-initialised, so the 16 or 256 entries start at 0.
  image->colors.entries = allocate<color_entry>(color_count(bit_count));
  if (image->colors.entries == nullptr) {
    record(messages, codec_failure(codec_fault::no_colour_memory));
    say(messages.colors);
    return nullptr;
  }
  return image;
}

bitmap_ptr create_bitmap(std::uint32_t width, std::uint32_t height, std::uint16_t bit_count,
                         const allocation_messages& messages) {
  bitmap_ptr image = create_color_table_only(bit_count, messages);
  if (!image) return nullptr;
  // On failure the return drops image, which releases the record and its colour table.
  std::uint8_t** rows = allocate_rows(height, width, messages);
  if (rows == nullptr) return nullptr;
  // Room equals width here: each new row block holds exactly one row.
  image->replace_rows(rows, width, height, width);
  return image;
}

color_entry* copy_color_info(const bitmap& image) {
  const std::uint32_t n = color_count(image.bit_count);
  color_entry* copy = allocate<color_entry>(n);
  if (copy == nullptr) return nullptr;
  // n is the record's own entry count, so the reserved bytes are copied along with the colours.
  std::memcpy(copy, image.colors.entries, n * sizeof(color_entry));
  return copy;
}

std::uint32_t first_color_difference(const bitmap& image, const color_entry* table) {
  const std::uint32_t n = color_count(image.bit_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& a = image.colors.entries[i];
    const color_entry& b = table[i];
    // All four bytes count, so entries that differ only in reserved are different; the loop stops
    // at the lowest such index.
    if (a.red != b.red || a.green != b.green || a.blue != b.blue || a.reserved != b.reserved) return i;
  }
  return n;
}

void color_table_deleter::operator()(color_entry* table) const noexcept { release(table); }

}  // namespace brinzel
