#include "image/png_write.h"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/alloc.h"
#include "image/nibbles.h"

namespace brinzel {

namespace {

constexpr std::uint32_t png_max_dimension = 2147483647;

struct context_deleter {
  void operator()(spng_ctx* context) const noexcept { spng_ctx_free(context); }
};
using context_ptr = std::unique_ptr<spng_ctx, context_deleter>;

struct row_deleter {
  void operator()(std::uint8_t* row) const noexcept { release(row); }
};
using row_ptr = std::unique_ptr<std::uint8_t, row_deleter>;

// libspng's output: every chunk of bytes goes to the stream; a short write
// stops the encoder.
int write_to_stream(spng_ctx*, void* user, void* bytes, std::size_t length) {
  auto* stream = static_cast<std::FILE*>(user);
  return std::fwrite(bytes, 1, length, stream) == length ? 0 : SPNG_IO_ERROR;
}

codec_status encoder_failure(int code) {
  return codec_failure_text(codec_fault::png_encoder, spng_strerror(code));
}

// Row `y` of the image as PNG stores it: one byte per pixel at 8 bits, two
// pixels per byte at 4 bits (left pixel in the high nibble, a last odd
// pixel with a low nibble of 0).
void pack_row(const bitmap& image, std::uint32_t y, std::uint8_t* out) {
  const std::uint8_t* row = image.rows[y];
  if (image.bit_count == 8) {
    std::copy(row, row + image.width, out);
    return;
  }
  pack_4bit(row, image.width, 0, (std::uint64_t{image.width} + 1) / 2, nibble_order::left_high, out);
}

// The checks every PNG needs: at least one row and column, none beyond the
// format's limit.
codec_status check_png_size(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return codec_failure(codec_fault::png_empty);
  if (width > png_max_dimension || height > png_max_dimension)
    return codec_failure(codec_fault::png_too_large);
  return {};
}

// Encodes one PNG with libspng: the header, then `prepare` (palette and
// options; returns a libspng code), then the rows from `fill`, each
// `row_bytes` long.
template <class Prepare, class Fill>
codec_status encode_png(const spng_ihdr& header, std::uint64_t row_bytes, std::FILE* stream,
               Prepare prepare, Fill fill) {
  row_ptr packed(allocate<std::uint8_t>(row_bytes));
  if (!packed) return codec_failure(codec_fault::png_row_memory);
  context_ptr context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return encoder_failure(SPNG_EMEM);
  spng_ctx* ctx = context.get();
  std::rewind(stream);
  int code = spng_set_png_stream(ctx, write_to_stream, stream);
  spng_ihdr ihdr = header;
  if (code == 0) code = spng_set_ihdr(ctx, &ihdr);
  if (code == 0) code = prepare(ctx);
  if (code == 0)
    code = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG,
                             SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (std::uint32_t y = 0; code == 0 && y < header.height; ++y) {
    fill(y, packed.get());
    code = spng_encode_row(ctx, packed.get(), row_bytes);
  }
  // The last row returns SPNG_EOI once the file is finished.
  if (code != SPNG_EOI) return encoder_failure(code == 0 ? SPNG_EOI : code);
  return {};
}

}  // namespace

codec_status write_png_file(const bitmap& image, std::FILE* stream) {
  if (image.bit_count != 8 && image.bit_count != 4) return codec_failure(codec_fault::write_depth);
  if (const codec_status status = check_png_size(image.width, image.height); !status.ok()) return status;
  spng_ihdr header{};
  header.width = image.width;
  header.height = image.height;
  header.bit_depth = static_cast<std::uint8_t>(image.bit_count);
  header.color_type = SPNG_COLOR_TYPE_INDEXED;
  const std::uint64_t row_bytes = (std::uint64_t{image.width} * image.bit_count + 7) / 8;
  const auto prepare = [&image](spng_ctx* ctx) {
    const std::uint32_t entries = color_count(image.bit_count);
    spng_plte palette{};
    palette.n_entries = entries;
    for (std::uint32_t k = 0; k < entries; ++k)
      palette.entries[k] = {image.colors.entries[k].red, image.colors.entries[k].green,
                            image.colors.entries[k].blue, 255};
    int code = spng_set_plte(ctx, &palette);
    const std::vector<std::uint8_t>& alpha = image.colors.alpha;
    if (code == 0 && !alpha.empty()) {
      spng_trns transparency{};
      transparency.n_type3_entries =
          static_cast<std::uint32_t>(std::min<std::size_t>(alpha.size(), entries));
      std::copy(alpha.begin(), alpha.begin() + transparency.n_type3_entries,
                transparency.type3_alpha);
      code = spng_set_trns(ctx, &transparency);
    }
    // Palette images gain little from row filters (PNG's own advice), so
    // rows go unfiltered; zlib's default level keeps writing fast.
    if (code == 0) code = spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    return code;
  };
  return encode_png(header, row_bytes, stream, prepare,
                    [&image](std::uint32_t y, std::uint8_t* out) { pack_row(image, y, out); });
}

codec_status write_png_rgb(std::uint64_t width, std::uint64_t height, const void* picture,
                           rgb_row_source source, std::FILE* stream) {
  if (const codec_status status = check_png_size(width, height); !status.ok()) return status;
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(width);
  header.height = static_cast<std::uint32_t>(height);
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  return encode_png(header, width * 3, stream, [](spng_ctx*) { return 0; },
                    [picture, source](std::uint32_t y, std::uint8_t* out) { source(picture, y, out); });
}

}  // namespace brinzel
