// The packed layout: frames placed freely by the MaxRects packer
// (sheet/maxrects.h) into the smallest sheet it finds, instead of rows.
//
// Each frame takes its own size, plus `extrusion` pixels on every side (its
// edge pixels repeated outward when the sheet is rendered) and `padding`
// pixels after it to the right and below; the sheet keeps `padding` pixels
// at its top and left too, so that padding lies between any two frames and
// along every edge. A frame's cell is its own rectangle, without padding or
// extrusion. Frames marked as duplicates take no room: their cell is the
// one of the frame they repeat. On a console sheet no frame's cell crosses
// a texture page (256 texels wide and high, one every 64 units of video
// memory, counted from where the image is loaded), so that each can be
// drawn from one page. The plan's rows, and every frame's row and column,
// are 0: a packed sheet has no rows.
#pragma once

#include <cstdint>

#include "sheet/layout.h"
#include "sheet/maxrects.h"

namespace brinzel {

struct pack_options {
  bool power_of_two = false;
  std::uint32_t max_width = pack::largest_side;
  std::uint32_t max_height = pack::largest_side;
  std::uint32_t padding = 0;
  std::uint32_t extrusion = 0;
  // Console sheets: where the image is loaded (units, rows); the plan's
  // bit depth gives the texels per unit.
  bool texture_pages = false;
  std::uint32_t origin_x = 0;
  std::uint32_t origin_y = 0;
};

// What -pot, -max, -pad, -ext and a TIM output (with -org) ask of the packer.
[[nodiscard]] pack_options pack_options_of(const run_options& options);

class packed_layout final : public layout {
 public:
  explicit packed_layout(const pack_options& options) : options_(options) {}
  // Frames wait for finish, which knows them all.
  bool add(planned_frame&) override { return false; }
  [[nodiscard]] bool places_at_once() const override { return false; }
  // Packs the frames that are no duplicates (the plan's bit_count set). False
  // after printing, console then log, for the first frame in input order
  // that the largest sheet allowed leaves out, one of:
  //   "\n-E- Frame %s is larger than a texture page (256 x 256)"
  //   "\n-E- Frame %s does not fit in a sheet of at most %u x %u"
  bool finish(sheet_plan& plan) override;

 private:
  pack_options options_;
};

}  // namespace brinzel
