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

class packed_layout final : public layout {
 public:
  // The packer's limits are what -pot, -max, -pad, -ext and a TIM output
  // (with -org, where the image is loaded) ask of `options`.
  explicit packed_layout(const run_options& options) : options_(options) {}
  // Frames wait for finish, which knows them all.
  bool add(planned_frame&) override { return false; }
  [[nodiscard]] bool places_at_once() const override { return false; }
  // Packs the frames that are no duplicates (the plan's bit_count set). False
  // after printing, console then log, for the first frame in input order
  // that the largest sheet allowed leaves out, through `out`, one of:
  //   "\n-E- Frame %s is larger than a texture page (256 x 256)"
  //   "\n-E- Frame %s does not fit in a sheet of at most %u x %u"
  bool finish(sheet_plan& plan, reporter& out) override;

 private:
  run_options options_;
};

}  // namespace brinzel
