#include "image/png_read.h"

#include <spng.h>

#include <cstring>
#include <memory>

#include "base/report.h"
#include "image/alloc.h"
#include "image/bmp.h"

namespace brinzel {

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Ancillary chunks (text, profiles) are kept by libspng while it decodes;
// these bound what a file can make it hold.
constexpr std::size_t max_chunk_size = std::size_t{16} << 20;
constexpr std::size_t max_chunk_cache = std::size_t{32} << 20;

struct context_deleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using context_ptr = std::unique_ptr<spng_ctx, context_deleter>;

void report_damage(const std::string& name, int error) {
  to_both("\n-E- PNG file %s is damaged or cut short: %s", name.c_str(), spng_strerror(error));
}

// What a PNG this reader refuses is, for the message; null when it is read.
const char* refused_kind(const spng_ihdr& ihdr) {
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_INDEXED:
      return nullptr;
    case SPNG_COLOR_TYPE_GRAYSCALE:
      return ihdr.bit_depth <= 8 ? nullptr : "16-bit greyscale";
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return "truecolour";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return "truecolour with alpha";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return "greyscale with alpha";
    default:
      return "of an unknown colour type";
  }
}

// Spreads a row of `width` pixels packed at `depth` bits (1, 2 or 4; the
// leftmost pixel in the high bits of a byte) to one byte per pixel, in
// place: from the right, so that no packed byte is overwritten before it
// is read.
void unpack_row(std::uint8_t* row, std::uint32_t width, unsigned depth) {
  const unsigned per_byte = 8 / depth;
  const unsigned mask = (1u << depth) - 1;
  for (std::uint32_t x = width; x-- > 0;) {
    const unsigned shift = 8 - depth * (x % per_byte + 1);
    row[x] = static_cast<std::uint8_t>(row[x / per_byte] >> shift & mask);
  }
}

}  // namespace

bool is_png(const std::uint8_t* head, std::size_t size) {
  return size >= sizeof png_signature && std::memcmp(head, png_signature, sizeof png_signature) == 0;
}

bitmap* read_png_file(std::FILE* stream, const std::string& name) {
  std::uint64_t file_size = 0;
  if (std::fseek(stream, 0, SEEK_END) == 0) {
    const long end = std::ftell(stream);
    if (end > 0) file_size = static_cast<std::uint64_t>(end);
  }
  std::rewind(stream);

  context_ptr ctx(spng_ctx_new(0));
  if (!ctx) {
    to_both("\n-E- Could not allocate memory for bitmap structure");
    return nullptr;
  }
  spng_set_chunk_limits(ctx.get(), max_chunk_size, max_chunk_cache);
  int error = spng_set_png_file(ctx.get(), stream);
  spng_ihdr ihdr{};
  if (error == 0) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (error != 0) {
    report_damage(name, error);
    return nullptr;
  }
  if (const char* kind = refused_kind(ihdr)) {
    to_both("\n-E- PNG file %s is %s, not a palette image", name.c_str(), kind);
    to_both("\n    Make it a palette image of at most 256 colours (see README, \"Your own frames\")");
    return nullptr;
  }

  const unsigned depth = ihdr.bit_depth;
  const std::uint16_t bit_count = depth == 8 ? 8 : 4;
  const std::uint32_t width = ihdr.width;
  const std::uint32_t height = ihdr.height;
  const std::uint64_t packed = (std::uint64_t{width} * depth + 7) / 8;
  if (packed * height > png_max_inflate_ratio * file_size) {
    to_both("\n-E- PNG file %s is cut short: %u x %u pixels cannot be in %llu bytes", name.c_str(),
            width, height, static_cast<unsigned long long>(file_size));
    return nullptr;
  }

  // The colour table and tRNS come before the pixels; asking for them reads
  // the chunks up to the first IDAT.
  spng_plte plte{};
  const bool palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  if (palette) {
    error = spng_get_plte(ctx.get(), &plte);
    if (error != 0) {
      report_damage(name, error);
      return nullptr;
    }
  }
  spng_trns trns{};
  error = spng_get_trns(ctx.get(), &trns);
  const bool has_trns = error == 0;
  if (error != 0 && error != SPNG_ECHUNKAVAIL) {
    report_damage(name, error);
    return nullptr;
  }

  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for bitmap structure"); };
  messages.colors = [] { to_both("\n-E- NULL color info"); };
  messages.table = [] { to_both("\n-E- NULL pointer returned for pixel row array"); };
  messages.row = report_row_failure;
  bitmap_ptr image = create_bitmap(width, height, bit_count, messages);
  if (!image) return nullptr;

  const std::uint32_t levels = 1u << depth;
  if (palette) {
    for (std::uint32_t i = 0; i < plte.n_entries && i < color_count(bit_count); ++i) {
      const spng_plte_entry& e = plte.entries[i];
      image->color_info[i] = color_entry{e.red, e.green, e.blue, 0};
    }
    if (has_trns)
      image->codec.transparency.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
  } else {
    for (std::uint32_t v = 0; v < levels; ++v) {
      const auto grey = static_cast<std::uint8_t>(v * 255 / (levels - 1));
      image->color_info[v] = color_entry{grey, grey, grey, 0};
    }
    if (has_trns && trns.gray < levels) {
      image->codec.transparency.assign(trns.gray + 1u, 255);
      image->codec.transparency[trns.gray] = 0;
    }
  }

  // Each row is decoded packed, as stored, into its own block (a packed row
  // is never wider than the image). An interlaced file fills a row over
  // several passes, so the rows are spread to a byte per pixel only after
  // the last one.
  error = spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
  while (error == 0) {
    spng_row_info info{};
    error = spng_get_row_info(ctx.get(), &info);
    if (error != 0) break;
    if (info.row_num >= height) {
      error = SPNG_EINTERNAL;
      break;
    }
    error = spng_decode_row(ctx.get(), image->rows[info.row_num], static_cast<std::size_t>(packed));
  }
  if (error != SPNG_EOI) {
    report_damage(name, error);
    return nullptr;
  }
  if (depth < 8)
    for (std::uint32_t y = 0; y < height; ++y) unpack_row(image->rows[y], width, depth);
  return image.release();
}

}  // namespace brinzel
