/*
 * Builds and frees RGBA frames whose record and pixel block both come from allocate and go back
 * through release. create_rgba allocates the record first and the pixels second, reporting
 * whichever step fails through the caller's messages. When it returns null, the rgba_ptr has
 * already freed the record.
 */
#include "image/rgba.h"

#include <limits>

#include "image/alloc.h"

namespace brinzel {

rgba_image::~rgba_image() { release(pixels); }

void rgba_deleter::operator()(rgba_image* image) const noexcept { release(image); }

rgba_ptr create_rgba(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel,
                     const allocation_messages& messages) {
  rgba_ptr image(allocate<rgba_image>(1));
  if (!image) {
    if (messages.failure != nullptr) *messages.failure = codec_failure(codec_fault::no_record_memory);
    if (messages.record != nullptr) messages.record();
    return nullptr;
  }
  // 2^32 * 2^32 * 8 does not fit in 64 bits: check in two steps.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // Capping the pixel count at the size_t maximum divided by 16 keeps the product below within
  // size_t for up to 16 bytes a pixel.
  const bool fits = pixels <= std::numeric_limits<std::size_t>::max() / 16;
  image->pixels = fits ? allocate<std::uint8_t>(static_cast<std::size_t>(pixels * bytes_per_pixel))
                       : nullptr;
  // Returning here destroys the record through rgba_ptr; pixels is still null, so the destructor's
  // release has no pixel block to free.
  if (image->pixels == nullptr) {
    if (messages.failure != nullptr) *messages.failure = codec_failure(codec_fault::no_row_table_memory);
    if (messages.table != nullptr) messages.table();
    return nullptr;
  }
  image->width = width;
  image->height = height;
  return image;
}

}  // namespace brinzel
