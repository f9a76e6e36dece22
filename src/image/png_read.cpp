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

// What a PNG without a colour table is, for the message of a reader that
// wants palette images; null for palette and greyscale files of 8 bits or
// less, which are read as palette images.
const char* kind_without_table(const spng_ihdr& ihdr) {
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

// Bits one pixel takes in the file's rows, over all its channels.
std::uint64_t bits_per_pixel(const spng_ihdr& ihdr) {
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3u * ihdr.bit_depth;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4u * ihdr.bit_depth;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2u * ihdr.bit_depth;
    default:
      return ihdr.bit_depth;
  }
}

allocation_messages reader_messages() {
  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for bitmap structure"); };
  messages.colors = [] { to_both("\n-E- NULL color info"); };
  messages.table = [] { to_both("\n-E- NULL pointer returned for pixel row array"); };
  messages.row = report_row_failure;
  return messages;
}

// Decodes every row of the image into `row_of(y)`, `row_size` bytes each, in
// libspng's format `format`. An interlaced file visits a row once per pass,
// each time adding that pass's pixels. 0 when the whole image was decoded,
// else libspng's error.
template <class RowOf>
int decode_rows(spng_ctx* ctx, int format, int flags, std::uint32_t height, std::size_t row_size,
                RowOf row_of) {
  int error = spng_decode_image(ctx, nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE);
  while (error == 0) {
    spng_row_info info{};
    error = spng_get_row_info(ctx, &info);
    if (error != 0) break;
    if (info.row_num >= height) return SPNG_EINTERNAL;
    error = spng_decode_row(ctx, row_of(info.row_num), row_size);
  }
  return error == SPNG_EOI ? 0 : error;
}

// A 16-bit sample to 8 bits, rounded to the nearest: v * 255 / 65535.
std::uint8_t round_sample(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

// A file without a colour table, as an RGBA image. libspng expands every
// colour type (and the tRNS colour key) to RGBA; 16-bit files are decoded
// at 16 bits a sample and rounded to 8 here, in place.
rgba_ptr decode_rgba(spng_ctx* ctx, const spng_ihdr& ihdr, const std::string& name) {
  const bool wide = ihdr.bit_depth == 16;
  const std::uint32_t stored = wide ? 8 : 4;
  rgba_ptr image = create_rgba(ihdr.width, ihdr.height, stored, reader_messages());
  if (!image) return nullptr;
  const std::size_t row_size = std::size_t{ihdr.width} * stored;
  const int error = decode_rows(ctx, wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, SPNG_DECODE_TRNS,
                                ihdr.height, row_size,
                                [&](std::uint32_t y) { return image->pixels + y * row_size; });
  if (error != 0) {
    report_damage(name, error);
    return nullptr;
  }
  if (wide) {
    // Forward: sample k moves from byte 2k to byte k, never ahead of a
    // sample not yet read.
    const std::size_t samples = std::size_t{ihdr.width} * ihdr.height * 4;
    for (std::size_t k = 0; k < samples; ++k) {
      std::uint16_t v = 0;
      std::memcpy(&v, image->pixels + 2 * k, sizeof v);
      image->pixels[k] = round_sample(v);
    }
  }
  return image;
}

// A palette file, or a greyscale one of 8 bits or less, as a palette image.
bitmap_ptr decode_indexed(spng_ctx* ctx, const spng_ihdr& ihdr, const std::string& name,
                          std::uint64_t packed) {
  const unsigned depth = ihdr.bit_depth;
  const std::uint16_t bit_count = depth == 8 ? 8 : 4;
  const std::uint32_t width = ihdr.width;
  const std::uint32_t height = ihdr.height;

  // The colour table and tRNS come before the pixels; asking for them reads
  // the chunks up to the first IDAT.
  spng_plte plte{};
  const bool palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  int error = 0;
  if (palette) {
    error = spng_get_plte(ctx, &plte);
    if (error != 0) {
      report_damage(name, error);
      return nullptr;
    }
  }
  spng_trns trns{};
  error = spng_get_trns(ctx, &trns);
  const bool has_trns = error == 0;
  if (error != 0 && error != SPNG_ECHUNKAVAIL) {
    report_damage(name, error);
    return nullptr;
  }

  bitmap_ptr image = create_bitmap(width, height, bit_count, reader_messages());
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
  error = decode_rows(ctx, SPNG_FMT_PNG, 0, height, static_cast<std::size_t>(packed),
                      [&](std::uint32_t y) { return image->rows[y]; });
  if (error != 0) {
    report_damage(name, error);
    return nullptr;
  }
  if (depth < 8)
    for (std::uint32_t y = 0; y < height; ++y) unpack_row(image->rows[y], width, depth);
  return image;
}

// A decoder on `stream` (from its current position) with the file's header
// read into `ihdr`; null after the message.
context_ptr open_png(std::FILE* stream, const std::string& name, spng_ihdr& ihdr) {
  context_ptr ctx(spng_ctx_new(0));
  if (!ctx) {
    to_both("\n-E- Could not allocate memory for bitmap structure");
    return nullptr;
  }
  spng_set_chunk_limits(ctx.get(), max_chunk_size, max_chunk_cache);
  int error = spng_set_png_file(ctx.get(), stream);
  if (error == 0) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (error != 0) {
    report_damage(name, error);
    return nullptr;
  }
  return ctx;
}

// Reads the PNG at the start of `stream`: a palette image when the file has
// a colour table (or is greyscale of 8 bits or less), else an RGBA image,
// which `palette_only` refuses with its message.
frame_image read_png(std::FILE* stream, const std::string& name, bool palette_only) {
  std::uint64_t file_size = 0;
  if (std::fseek(stream, 0, SEEK_END) == 0) {
    const long end = std::ftell(stream);
    if (end > 0) file_size = static_cast<std::uint64_t>(end);
  }
  std::rewind(stream);

  spng_ihdr ihdr{};
  const context_ptr ctx = open_png(stream, name, ihdr);
  if (!ctx) return {};
  const char* kind = kind_without_table(ihdr);
  if (kind != nullptr && palette_only) {
    to_both("\n-E- PNG file %s is %s, not a palette image", name.c_str(), kind);
    to_both("\n    Make it a palette image of at most 256 colours (see README, \"Your own frames\")");
    return {};
  }
  const std::uint64_t packed = (std::uint64_t{ihdr.width} * bits_per_pixel(ihdr) + 7) / 8;
  if (packed * ihdr.height > png_max_inflate_ratio * file_size) {
    to_both("\n-E- PNG file %s is cut short: %u x %u pixels cannot be in %llu bytes", name.c_str(),
            ihdr.width, ihdr.height, static_cast<unsigned long long>(file_size));
    return {};
  }
  frame_image frame;
  if (kind != nullptr)
    frame.rgba = decode_rgba(ctx.get(), ihdr, name);
  else
    frame.indexed = decode_indexed(ctx.get(), ihdr, name, packed);
  return frame;
}

}  // namespace

bool is_png(const std::uint8_t* head, std::size_t size) {
  return size >= sizeof png_signature && std::memcmp(head, png_signature, sizeof png_signature) == 0;
}

frame_image read_png_frame(std::FILE* stream, const std::string& name) {
  return read_png(stream, name, false);
}

bitmap* read_png_file(std::FILE* stream, const std::string& name) {
  return read_png(stream, name, true).indexed.release();
}

int read_png_palette(std::FILE* stream, const std::string& name,
                     std::vector<color_entry>& colors) {
  std::rewind(stream);
  spng_ihdr ihdr{};
  const context_ptr ctx = open_png(stream, name, ihdr);
  if (!ctx) return 1;
  int error = 0;
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) return 2;
  spng_plte plte{};
  error = spng_get_plte(ctx.get(), &plte);
  if (error != 0) {
    report_damage(name, error);
    return 1;
  }
  colors.clear();
  for (std::uint32_t i = 0; i < plte.n_entries; ++i)
    colors.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 0});
  return 0;
}

}  // namespace brinzel
