// One colour-table entry, shared by the image record and the TIM fields.
#pragma once

#include <cstdint>

namespace brinzel {

// One colour-table entry, in memory order red, green, blue, reserved.
// (BMP files store blue, green, red, reserved.)
struct color_entry {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  std::uint8_t reserved;
};

}  // namespace brinzel
