// Layout strategies: where each frame of a plan lies in the sheet.
//
// The run hands a strategy every frame, in input order, as soon as the
// frame's size after its stages is known, then calls finish once. A
// strategy that can decide a frame's place at once (rows of N) fills the
// frame's cell x, row and column in add, so that the renderer can place
// the pixels while the next frame is read; one that needs every size first
// (a packer) may leave the cells to finish. finish fills every cell and the
// plan's width, height and rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/report.h"
#include "cli/options.h"
#include "sheet/plan.h"

namespace brinzel {

class layout {
 public:
  virtual ~layout() = default;
  // Takes the next frame (its width and height set). True when the frame
  // begins a new row of the sheet after the first (the run reports it).
  virtual bool add(planned_frame& frame) = 0;
  // Completes the cells and the sheet's width, height and rows. False
  // after printing through `out` why the frames cannot be laid out (a
  // packer's limits).
  [[nodiscard]] virtual bool finish(sheet_plan& plan, reporter& out) = 0;
  // True when add fills the frame's cell x, row and column for good, so
  // that the frame can go into the rows of the sheet at once (sheet/rows.h);
  // false when the run must hold the frames until finish and render them
  // then (sheet/render.h).
  [[nodiscard]] virtual bool places_at_once() const = 0;
};

// Frames side by side in rows of `per_row` (0: one row), aligned at the
// top of their row; rows stacked at the left, each below the one before.
class rows_layout final : public layout {
 public:
  explicit rows_layout(std::uint32_t per_row) : per_row_(per_row) {}
  bool add(planned_frame& frame) override;
  bool finish(sheet_plan& plan, reporter& out) override;
  [[nodiscard]] bool places_at_once() const override { return true; }

 private:
  struct row_extent {
    std::uint64_t width = 0;
    std::uint32_t height = 0;
  };
  std::uint32_t per_row_;
  std::uint32_t fill_ = 0;  // frames in the last row
  std::vector<row_extent> rows_{row_extent{}};
};

// The strategy the run's options ask for: the packer with "-pack"
// (sheet/packed_layout.h), else rows of "-r#" (one row without it).
[[nodiscard]] std::unique_ptr<layout> make_layout(const run_options& options);

}  // namespace brinzel
