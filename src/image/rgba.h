// A frame without a colour table (truecolour, alpha, 16-bit samples,
// 24- and 32-bit BMP), as its reader returns it: four bytes per pixel,
// red, green, blue, alpha, rows top first with no padding. The colour
// stage maps it to the sheet's palette before any operation sees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/bitmap.h"

namespace brinzel {

constexpr std::uint32_t rgba_bytes_per_pixel = 4;

class rgba_image {
 public:
  rgba_image() = default;
  ~rgba_image();
  rgba_image(const rgba_image&) = delete;
  rgba_image& operator=(const rgba_image&) = delete;

  [[nodiscard]] std::uint8_t* row(std::uint32_t y) {
    return pixels + std::size_t{y} * width * rgba_bytes_per_pixel;
  }
  [[nodiscard]] const std::uint8_t* row(std::uint32_t y) const {
    return pixels + std::size_t{y} * width * rgba_bytes_per_pixel;
  }

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t* pixels = nullptr;  // from `allocate`, owned
};

struct rgba_deleter {
  void operator()(rgba_image* image) const noexcept;
};
using rgba_ptr = std::unique_ptr<rgba_image, rgba_deleter>;

// A new RGBA image of width x height, its pixels all 0, with a pixel block
// of at least `bytes_per_pixel` (4 or more) bytes a pixel: a reader that
// decodes wider samples first narrows them in place. Record and pixels come
// from `allocate`, in that order. Null after the message of
// `messages.record` or `messages.table` (for the pixels) when either
// cannot be had, or when the byte count does not fit in memory's size
// (messages.failure, when set, gets no_record_memory or
// no_row_table_memory); nothing stays allocated.
[[nodiscard]] rgba_ptr create_rgba(std::uint32_t width, std::uint32_t height,
                                   std::uint32_t bytes_per_pixel,
                                   const allocation_messages& messages);

// A frame as a reader returns it: a palette image, or an RGBA image for a
// file without a colour table. At most one is set; neither after a failed
// read, whose reason `status` holds.
struct frame_image {
  bitmap_ptr indexed;
  rgba_ptr rgba;
  codec_status status;

  [[nodiscard]] explicit operator bool() const { return indexed || rgba; }
  [[nodiscard]] std::uint32_t width() const { return indexed ? indexed->width : rgba ? rgba->width : 0; }
  [[nodiscard]] std::uint32_t height() const {
    return indexed ? indexed->height : rgba ? rgba->height : 0;
  }
};

}  // namespace brinzel
