// Where the background colour of detection and conversion comes from.
#pragma once

namespace brinzel {

enum class background {
  entry_zero = 0,  // neither -crb nor -crX,Y: colour-table entry 0
  pixel = 1,       // -crX,Y: the pixel at (X, Y) for detection, the top-left one for conversion
  black = 2,       // -crb: black
};

}  // namespace brinzel
