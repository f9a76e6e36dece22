#include "image/png_read.h"

#include <spng.h>
// zlib takes its input as const.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "image/alloc.h"
#include "image/bmp.h"
#include "image/codecs.h"

namespace brinzel {

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct context_deleter {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using context_ptr = std::unique_ptr<spng_ctx, context_deleter>;

std::uint32_t big_endian_u32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         bytes[3];
}

// The chunks the reader uses; libspng also sees every critical chunk, and
// refuses one it does not know.
bool is_passed_chunk(const std::uint8_t* type) {
  const bool critical = (type[0] & 0x20) == 0;
  return critical || std::memcmp(type, "tRNS", 4) == 0;
}

// The file as libspng reads it: the signature and the chunks the reader
// uses, every other ancillary chunk (text, profiles, anything unknown)
// stepped over in the file, unread however large, and so never held in
// memory or checked. Since libspng sees no ancillary chunk but tRNS, a bad
// checksum on any chunk it sees is an error.
//
// libspng stops inflating the image data once it has the last row, so the
// zlib check value and any bytes after the stream are never looked at; the
// image data passing through is therefore also inflated here, by zlib, into
// a scratch buffer, to see that it is one complete stream with the right
// check value and nothing after it.
class png_stream {
 public:
  explicit png_stream(std::FILE* file) : file_(file) {}
  png_stream(const png_stream&) = delete;
  png_stream& operator=(const png_stream&) = delete;
  ~png_stream() {
    if (inflating_) inflateEnd(&zlib_);
  }

  static int read(spng_ctx*, void* user, void* destination, std::size_t length) {
    return static_cast<png_stream*>(user)->read(static_cast<std::uint8_t*>(destination), length);
  }

  // After libspng reached IEND: 0 when the image data was one whole zlib
  // stream with its check value right and nothing after it, else the
  // libspng error that names the fault.
  [[nodiscard]] int image_data_error() const {
    if (broken_) return SPNG_EIDAT_STREAM;
    return ended_ ? 0 : SPNG_EIDAT_TOO_SHORT;
  }

 private:
  int read(std::uint8_t* out, std::size_t length) {
    while (length > 0) {
      if (header_at_ < header_size_) {
        const std::size_t n = std::min<std::size_t>(length, header_size_ - header_at_);
        std::memcpy(out, header_ + header_at_, n);
        header_at_ += static_cast<unsigned>(n);
        out += n;
        length -= n;
        continue;
      }
      if (left_ > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, left_));
        const std::size_t got = std::fread(out, 1, want, file_);
        const std::size_t data = static_cast<std::size_t>(std::min<std::uint64_t>(got, image_data_left_));
        if (data > 0) check_image_data(out, data);
        image_data_left_ -= data;
        left_ -= got;
        out += got;
        length -= got;
        if (got < want) return end_of_file();
        continue;
      }
      if (!next_chunk()) return end_of_file();
    }
    return 0;
  }

  int end_of_file() const { return std::ferror(file_) != 0 ? SPNG_IO_ERROR : SPNG_IO_EOF; }

  // Moves to the next chunk that libspng sees, its header ready to be
  // passed on. False at the end of the file.
  bool next_chunk() {
    for (;;) {
      if (std::fread(header_, 1, sizeof header_, file_) != sizeof header_) return false;
      const std::uint32_t length = big_endian_u32(header_);
      const std::uint8_t* type = header_ + 4;
      // A length beyond the format's limit is left to libspng to refuse.
      if (seen_first_chunk_ && !is_passed_chunk(type) && length <= 0x7FFFFFFFu) {
        if (std::fseek(file_, static_cast<long>(length) + 4, SEEK_CUR) != 0) return false;
        continue;
      }
      seen_first_chunk_ = true;
      header_at_ = 0;
      header_size_ = sizeof header_;
      left_ = std::uint64_t{length} + 4;  // the data, then the CRC
      image_data_left_ = std::memcmp(type, "IDAT", 4) == 0 ? length : 0;
      return true;
    }
  }

  void check_image_data(const std::uint8_t* data, std::size_t size) {
    if (broken_) return;
    if (ended_) {
      broken_ = true;  // bytes after the end of the stream
      return;
    }
    if (!inflating_) {
      if (inflateInit(&zlib_) != Z_OK) {
        broken_ = true;
        return;
      }
      inflating_ = true;
    }
    zlib_.next_in = data;
    zlib_.avail_in = static_cast<uInt>(size);
    while (zlib_.avail_in > 0) {
      zlib_.next_out = scratch_;
      zlib_.avail_out = sizeof scratch_;
      const int result = inflate(&zlib_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended_ = true;
        broken_ = zlib_.avail_in > 0;
        return;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        broken_ = true;
        return;
      }
    }
  }

  std::FILE* file_;
  // The signature goes through first, as if it were a chunk of 8 bytes.
  std::uint8_t header_[8] = {};
  unsigned header_at_ = 0;
  unsigned header_size_ = 0;
  std::uint64_t left_ = 8;              // bytes of the current chunk still to pass on
  std::uint64_t image_data_left_ = 0;   // of them, image data
  bool seen_first_chunk_ = false;       // the first chunk (IHDR) always goes through
  z_stream zlib_{};
  bool inflating_ = false;
  bool ended_ = false;
  bool broken_ = false;
  std::uint8_t scratch_[16384];
};

codec_status damaged(int error) {
  return codec_failure_text(codec_fault::png_damaged, spng_strerror(error));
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

// Decodes every row of the image into `row_of(y)`, `row_size` bytes each, in
// libspng's format `format`. An interlaced file visits a row once per pass,
// each time adding that pass's pixels; then the rest of the file to its IEND
// (`source` checks the image data's zlib stream). 0 when the whole image was
// decoded and the file is whole, else libspng's error.
template <class RowOf>
int decode_rows(spng_ctx* ctx, const png_stream& source, int format, int flags, std::uint32_t height,
                std::size_t row_size, RowOf row_of) {
  int error = spng_decode_image(ctx, nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE);
  while (error == 0) {
    spng_row_info info{};
    error = spng_get_row_info(ctx, &info);
    if (error != 0) break;
    if (info.row_num >= height) return SPNG_EINTERNAL;
    error = spng_decode_row(ctx, row_of(info.row_num), row_size);
  }
  // The file is read to its IEND, every chunk's checksum checked on the way.
  if (error == SPNG_EOI) error = spng_decode_chunks(ctx);
  if (error == 0) error = source.image_data_error();
  return error;
}

// A 16-bit sample to 8 bits, rounded to the nearest: v * 255 / 65535.
std::uint8_t round_sample(std::uint16_t v) {
  return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535);
}

// A file without a colour table, as an RGBA image. libspng expands every
// colour type (and the tRNS colour key) to RGBA; 16-bit files are decoded
// at 16 bits a sample and rounded to 8 here, in place.
frame_image decode_rgba(spng_ctx* ctx, const png_stream& source, const spng_ihdr& ihdr) {
  const bool wide = ihdr.bit_depth == 16;
  const std::uint32_t stored = wide ? 8 : 4;
  frame_image frame;
  allocation_messages messages;
  messages.failure = &frame.status;
  rgba_ptr image = create_rgba(ihdr.width, ihdr.height, stored, messages);
  if (!image) return frame;
  const std::size_t row_size = std::size_t{ihdr.width} * stored;
  const int error = decode_rows(ctx, source, wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8, SPNG_DECODE_TRNS,
                                ihdr.height, row_size,
                                [&](std::uint32_t y) { return image->pixels + y * row_size; });
  if (error != 0) {
    frame.status = damaged(error);
    return frame;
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
  frame.rgba = std::move(image);
  return frame;
}

// The chunks that come before the pixels of a palette or greyscale file:
// the PLTE of a palette file and the tRNS chunk when there is one.
struct table_chunks {
  bool palette = false;
  spng_plte plte{};
  bool has_trns = false;
  spng_trns trns{};
};

// Reads the chunks up to the first IDAT for `chunks`.
codec_status read_table_chunks(spng_ctx* ctx, const spng_ihdr& ihdr, table_chunks& chunks) {
  chunks.palette = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  if (chunks.palette) {
    const int error = spng_get_plte(ctx, &chunks.plte);
    if (error != 0) return damaged(error);
  }
  const int error = spng_get_trns(ctx, &chunks.trns);
  chunks.has_trns = error == 0;
  if (error != 0 && error != SPNG_ECHUNKAVAIL) return damaged(error);
  return {};
}

// The image's palette: the PLTE padded with 0, 0, 0, 0
// and its tRNS alphas, or for a greyscale file a grey ramp and the alphas up
// to its transparent level.
void fill_color_table(const table_chunks& chunks, unsigned depth, bitmap& image) {
  if (chunks.palette) {
    for (std::uint32_t i = 0; i < chunks.plte.n_entries && i < color_count(image.bit_count); ++i) {
      const spng_plte_entry& e = chunks.plte.entries[i];
      image.colors.entries[i] = color_entry{e.red, e.green, e.blue, 0};
    }
    if (chunks.has_trns)
      image.colors.alpha.assign(chunks.trns.type3_alpha,
                                chunks.trns.type3_alpha + chunks.trns.n_type3_entries);
    return;
  }
  const std::uint32_t levels = 1u << depth;
  for (std::uint32_t v = 0; v < levels; ++v) {
    const auto grey = static_cast<std::uint8_t>(v * 255 / (levels - 1));
    image.colors.entries[v] = color_entry{grey, grey, grey, 0};
  }
  if (chunks.has_trns && chunks.trns.gray < levels) {
    image.colors.alpha.assign(chunks.trns.gray + 1u, 255);
    image.colors.alpha[chunks.trns.gray] = 0;
  }
}

// A palette file, or a greyscale one of 8 bits or less, as a palette image
// (without pixels for read_part::colour_table).
bitmap_read decode_indexed(spng_ctx* ctx, const png_stream& source, const spng_ihdr& ihdr,
                           std::uint64_t packed, read_part part) {
  const unsigned depth = ihdr.bit_depth;
  const std::uint16_t bit_count = depth == 8 ? 8 : 4;
  bitmap_read result;
  table_chunks chunks;
  result.status = read_table_chunks(ctx, ihdr, chunks);
  if (!result.status.ok()) return result;

  // Only what comes before the image data is read for the colour table:
  // the record gets no pixels, and the image data is checked when the
  // pixels are read.
  allocation_messages messages;
  messages.failure = &result.status;
  bitmap_ptr image = part == read_part::colour_table
                         ? create_color_table_only(bit_count, messages)
                         : create_bitmap(ihdr.width, ihdr.height, bit_count, messages);
  if (!image) return result;
  fill_color_table(chunks, depth, *image);
  if (part == read_part::whole) {
    // Each row is decoded packed, as stored, into its own block (a packed
    // row is never wider than the image). An interlaced file fills a row
    // over several passes, so the rows are spread to a byte per pixel only
    // after the last one.
    const int error = decode_rows(ctx, source, SPNG_FMT_PNG, 0, ihdr.height, static_cast<std::size_t>(packed),
                                  [&](std::uint32_t y) { return image->rows[y]; });
    if (error != 0) {
      result.status = damaged(error);
      return result;
    }
    if (depth < 8)
      for (std::uint32_t y = 0; y < ihdr.height; ++y) unpack_row(image->rows[y], ihdr.width, depth);
  }
  result.image = std::move(image);
  return result;
}

// A decoder on `source` (the file from its current position) with the
// file's header read into `ihdr`; null and why it failed otherwise.
// `source` must outlive the decoder.
context_ptr open_png(png_stream& source, spng_ihdr& ihdr, codec_status& status) {
  context_ptr ctx(spng_ctx_new(0));
  if (!ctx) {
    status = codec_failure(codec_fault::no_record_memory);
    return nullptr;
  }
  int error = spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  if (error == 0) error = spng_set_png_stream(ctx.get(), png_stream::read, &source);
  if (error == 0) error = spng_get_ihdr(ctx.get(), &ihdr);
  if (error != 0) {
    status = damaged(error);
    return nullptr;
  }
  return ctx;
}

// Reads the PNG at the start of `stream`: a palette image when the file has
// a colour table (or is greyscale of 8 bits or less), else an RGBA image,
// which `palette_only` refuses. A palette image is read as far as `part`
// says.
frame_image read_png(std::FILE* stream, bool palette_only, read_part part = read_part::whole) {
  const std::uint64_t file_size = stream_size(stream);
  png_stream source(stream);
  spng_ihdr ihdr{};
  frame_image frame;
  const context_ptr ctx = open_png(source, ihdr, frame.status);
  if (!ctx) return frame;
  const char* kind = kind_without_table(ihdr);
  if (kind != nullptr && palette_only) {
    frame.status = codec_failure_text(codec_fault::png_not_palette, kind);
    return frame;
  }
  const std::uint64_t packed = (std::uint64_t{ihdr.width} * bits_per_pixel(ihdr) + 7) / 8;
  if (packed * ihdr.height > png_max_inflate_ratio * file_size) {
    frame.status = codec_failure(codec_fault::png_cut_short, ihdr.width, ihdr.height, file_size);
    return frame;
  }
  if (kind != nullptr) return decode_rgba(ctx.get(), source, ihdr);
  bitmap_read indexed = decode_indexed(ctx.get(), source, ihdr, packed, part);
  frame.indexed = std::move(indexed.image);
  frame.status = indexed.status;
  return frame;
}

}  // namespace

bool is_png(const std::uint8_t* head, std::size_t size) {
  return size >= sizeof png_signature && std::memcmp(head, png_signature, sizeof png_signature) == 0;
}

frame_image read_png_frame(std::FILE* stream) { return read_png(stream, false); }

bitmap_read read_png_file(std::FILE* stream, read_part part) {
  frame_image frame = read_png(stream, true, part);
  return {std::move(frame.indexed), frame.status, {}};
}

codec_status read_png_palette(std::FILE* stream, std::vector<color_entry>& colors) {
  std::rewind(stream);
  png_stream source(stream);
  spng_ihdr ihdr{};
  codec_status status;
  const context_ptr ctx = open_png(source, ihdr, status);
  if (!ctx) return status;
  if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) return codec_failure(codec_fault::png_not_palette);
  spng_plte plte{};
  const int error = spng_get_plte(ctx.get(), &plte);
  if (error != 0) return damaged(error);
  colors.clear();
  for (std::uint32_t i = 0; i < plte.n_entries; ++i)
    colors.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue, 0});
  return {};
}

}  // namespace brinzel
