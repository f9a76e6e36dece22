// Frames that are identical after their stages (same size, same pixels,
// drawn with the same colour table): a layout that holds the frames until
// all are in stores each such frame once, and the later ones share its
// cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "image/bitmap.h"

namespace brinzel {

class duplicate_finder {
 public:
  // The input position of the first earlier frame added that has the
  // size and pixels of `image` and its colour table `table` (the sheet's
  // table number; a TIM sheet of several tables holds entries within each
  // frame's table); `held` holds the added frames by input position.
  [[nodiscard]] std::optional<std::size_t> find(const bitmap& image,
                                                const std::vector<bitmap_ptr>& held,
                                                std::size_t table = 0) const;
  // Adds the frame at input position `index` (held there from now on),
  // drawn with table `table`.
  void add(std::size_t index, const bitmap& image, std::size_t table = 0);

 private:
  // Frames (input position, table) by a digest of their size and pixels;
  // equal digests are then compared pixel by pixel.
  std::unordered_multimap<std::uint64_t, std::pair<std::size_t, std::size_t>> by_digest_;
};

}  // namespace brinzel
