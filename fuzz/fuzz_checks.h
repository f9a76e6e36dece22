// Shared by the fuzz targets: quiet output, reading a record from bytes, the
// record's invariants and exact picture comparisons. A failed check prints
// what failed and aborts, so libFuzzer keeps the input as a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include <zlib.h>

#include "image/bitmap.h"
#include "image/bmp.h"
#include "base/report.h"

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::brinzel::fuzz::fail(#condition, __FILE__, __LINE__))

namespace brinzel::fuzz {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::abort();
}

// Sends the console and the log to /dev/null: the operations print on every
// call, and millions of runs must not flood the terminal. The log stream is
// set too, so that the log half of every message is exercised.
inline void silence_output() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) fail("open /dev/null", __FILE__, __LINE__);
  console = sink;
  log_file = sink;
}

// Sets the stored CRC of every whole chunk of a PNG file to the CRC of its
// type and data, so that mutated chunks reach the decoder instead of
// failing their check.
inline void match_chunk_crcs(std::vector<std::uint8_t>& file) {
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                 std::uint32_t{file[at + 2]} << 8 | file[at + 3];
    if (length > file.size() - at - 12) break;
    const uLong crc = crc32(0, file.data() + at + 4, length + 4);
    for (int k = 0; k < 4; ++k)
      file[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
    at += 12 + std::size_t{length};
  }
}

// Reads a BMP file held in memory (as much of it as `part` says); null when
// the reader refuses it.
inline bitmap_ptr read_from_bytes(const std::uint8_t* data, std::size_t size,
                                  read_part part = read_part::whole) {
  // fmemopen wants a writable buffer type but "rb" never writes to it.
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (stream == nullptr) return nullptr;
  bitmap_read read = read_bitmap_file(stream, part);
  std::fclose(stream);
  // The header values come beside every image read, and describe the
  // pixels as held: uncompressed.
  FUZZ_CHECK(read.bmp.has_value() == (read.image != nullptr));
  FUZZ_CHECK(!read.bmp || read.bmp->compression == 0);
  return std::move(read.image);
}

// What the colour-table read of a file gives against its whole read: a
// file whose colour table is refused is refused whole, and a file read
// whole gives the same bit depth and colour table without pixels.
inline void check_colour_table_part(const bitmap* whole, const bitmap* table) {
  if (table == nullptr) {
    FUZZ_CHECK(whole == nullptr);
    return;
  }
  FUZZ_CHECK(table->width == 0 && table->height == 0 && table->rows == nullptr);
  if (whole == nullptr) return;  // refused for its pixels, or their memory
  FUZZ_CHECK(table->bit_count == whole->bit_count);
  const std::uint32_t n = color_count(whole->bit_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    const color_entry& a = table->colors.entries[i];
    const color_entry& b = whole->colors.entries[i];
    FUZZ_CHECK(a.red == b.red && a.green == b.green && a.blue == b.blue && a.reserved == b.reserved);
  }
  FUZZ_CHECK(table->colors.alpha == whole->colors.alpha);
}

// The most pixels an RLE file may state before a target skips it: such a
// file gets the rows its header states, whatever its length, and the
// allocation it asks for is the file's right.
constexpr std::uint64_t max_rle_pixels = 1u << 22;

// The pixels an RLE BMP file (compression 1 at 8 bits, 2 at 4 bits) states,
// width times height as stored; 0 for any other file. The reader allocates
// the rows such a file states whatever its length, so the targets skip
// files that state more than they can afford.
inline std::uint64_t rle_stated_pixels(const std::uint8_t* data, std::size_t size) {
  // The reader reads the bytes a file cut inside its header does not supply
  // as 0, so a header cut after two bytes of the compression code states as
  // many pixels as a whole one.
  const auto byte = [data, size](std::size_t at) -> std::uint32_t { return at < size ? data[at] : 0; };
  const auto u32 = [&byte](std::size_t at) {
    return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 | byte(at + 3) << 24;
  };
  const std::uint32_t compression = u32(30);
  const std::uint32_t bits = byte(28) | byte(29) << 8;
  const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  return rle ? std::uint64_t{u32(18)} * u32(22) : 0;
}

// The invariants every record handed on must keep. Touches every pixel, so a
// row shorter than `width` is an AddressSanitizer report.
inline void check_record(const bitmap& image) {
  FUZZ_CHECK(image.bit_count == 4 || image.bit_count == 8);
  FUZZ_CHECK(image.colors.entries != nullptr);
  FUZZ_CHECK(image.rows != nullptr);
  const std::uint32_t entries = color_count(image.bit_count);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    FUZZ_CHECK(image.rows[y] != nullptr);
    for (std::uint32_t x = 0; x < image.width; ++x) FUZZ_CHECK(image.rows[y][x] < entries);
  }
}

// The picture of a record, kept outside it: size and pixels.
struct picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::vector<std::uint8_t>> rows;

  std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return rows[y][x]; }
};

inline picture picture_of(const bitmap& image) {
  picture p;
  p.width = image.width;
  p.height = image.height;
  for (std::uint32_t y = 0; y < p.height; ++y)
    p.rows.emplace_back(image.rows[y], image.rows[y] + p.width);
  return p;
}

inline bool same_picture(const bitmap& image, const picture& p) {
  if (image.width != p.width || image.height != p.height) return false;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      if (image.rows[y][x] != p.rows[y][x]) return false;
  return true;
}

}  // namespace brinzel::fuzz
