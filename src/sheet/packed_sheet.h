// The picture of a packed sheet, assembled whole in memory: the frames
// after their stages are kept (each once: a frame identical to an earlier
// one, same size and pixels, is dropped and marked as its duplicate) until
// the packer has placed them, then copied into one sheet, each released as
// soon as it is in. Memory at the peak: the kept frames plus the sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "image/bitmap.h"
#include "sheet/plan.h"

namespace brinzel {

class packed_frames {
 public:
  // The position (in input order) of an earlier kept frame with the same
  // size and pixels as `image`, if there is one.
  [[nodiscard]] std::optional<std::size_t> same_as(const bitmap& image) const;
  // Keeps the frame at input position `index` until the sheet is rendered.
  void keep(std::size_t index, bitmap_ptr image);

  // The sheet of `plan` (width, height, bit_count and cells set): index 0
  // (the background) where no frame lies, every kept frame in its cell with
  // its edge pixels repeated `extrusion` times outward, the colour table and
  // codec data of the first frame. The kept frames are released on the way.
  // Null after printing, console then log, when the sheet cannot be
  // allocated: "\n-E- Could not allocate memory for bitmap structure",
  // "-E- Could not allocate memory for color info", "\n-E- Could not
  // allocate new pixel row array" or "\n-E- NULL pointer returned for row
  // %u" then "\n    %llu kb allocated before NULL".
  [[nodiscard]] bitmap_ptr render(const sheet_plan& plan);

 private:
  std::vector<bitmap_ptr> frames_;  // by input position; null for duplicates
  std::unordered_multimap<std::uint64_t, std::size_t> by_hash_;
};

}  // namespace brinzel
