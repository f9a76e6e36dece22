/*
 * Works out which texture page a cell of a placed image is sampled from, and the cell's texel
 * coordinates within that page.
 */
#include "console/vram.h"

namespace brinzel::vram {

texture_spot spot_of(std::uint32_t origin_x, std::uint32_t origin_y, std::uint32_t x,
                     std::uint32_t y, std::uint32_t width, std::uint32_t height,
                     std::uint16_t bit_count) {
  const std::uint64_t per_unit = pixels_per_unit(bit_count);
  // Texel columns counted from the left edge of video memory.
  const std::uint64_t left = std::uint64_t{origin_x} * per_unit + x;
  const std::uint64_t top = std::uint64_t{origin_y} + y;
  texture_spot spot{};
  // Example at 8 bits: origin_x 100 and x 40 give left 240 texels, or 120 units. That puts page_x
  // at 64 and u at 240 - 128 = 112.
  spot.page_x = static_cast<std::uint32_t>(left / per_unit / page_x_step * page_x_step);
  spot.page_y = static_cast<std::uint32_t>(top / page_y_step * page_y_step);
  spot.page = page_number(spot.page_x, spot.page_y);
  const std::uint64_t u = left - std::uint64_t{spot.page_x} * per_unit;
  const std::uint64_t v = top - spot.page_y;
  spot.u = static_cast<std::uint32_t>(u);
  spot.v = static_cast<std::uint32_t>(v);
  spot.fits = u + width <= page_texels && v + height <= page_texels;
  return spot;
}

}  // namespace brinzel::vram
