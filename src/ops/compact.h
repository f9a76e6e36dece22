// Removing many rows or columns of an image in place, in time linear in
// the pixels, with the same result as removing them one at a time with
// remove_bmp_row and remove_bmp_col (the test oracles in test/oracles.h).
// Used by the in-place crop and by resizing.
//
// None of these obtains memory, so none can fail or prints anything.
// Removed rows are released. Kept rows stay in their own blocks and columns
// are moved within them; the row table and the rows keep their room
// (image/bitmap.h), which then exceeds the height and the width.
#pragma once

#include <cstdint>

#include "image/bitmap.h"

namespace brinzel {

// Keeps rows top .. top + count - 1 and columns left .. left + count - 1
// respectively; the rest is removed. The range must lie inside the image.
void keep_row_range(bitmap& image, std::uint32_t top, std::uint32_t count);
void keep_column_range(bitmap& image, std::uint32_t left, std::uint32_t count);

// Removes the lines of one axis that a halving pass removes: every line at
// an odd position except the last, so n lines become n / 2 + 1 (lines 0..9
// become old lines 0, 2, 4, 6, 8, 9). `passes` halving passes in a row.
void halve_rows(bitmap& image, std::uint32_t passes);
void halve_columns(bitmap& image, std::uint32_t passes);

// Which axis a line_remover works on.
enum class axis { rows, columns };

// Takes single-line removals one after the other, each an index into the
// lines as they stand after the removals before it (as remove_bmp_row and
// remove_bmp_col take them), and carries them out together. The removed
// lines form a gap that moves to each next removal: lines between the old
// and the new place of the gap move once, so a run of removals that walks
// in one direction moves every line at most once. Row removals take effect
// at once; column removals are gathered and applied row by row in batches.
// finish() closes the gap and sets the axis' size; until then the image
// must not be read. The destructor does not finish.
class line_remover {
 public:
  line_remover(bitmap& image, axis which);
  line_remover(const line_remover&) = delete;
  line_remover& operator=(const line_remover&) = delete;

  // Lines that remain once every removal so far is done.
  [[nodiscard]] std::uint32_t lines() const { return lines_; }
  // Removes line `index` (0 <= index < lines()).
  void remove(std::uint32_t index);
  void finish();

 private:
  // One move of `count` lines from position `from` to position `to` of the
  // row table or of every pixel row.
  struct line_move {
    std::uint32_t to;
    std::uint32_t from;
    std::uint32_t count;
  };
  static constexpr std::uint32_t batch_size = 1024;

  void add(line_move move);
  void apply_batch();

  bitmap& image_;
  axis axis_;
  std::uint32_t lines_;      // lines that remain
  std::uint32_t gap_start_;  // the gap's position among the remaining lines
  std::uint32_t gap_length_;
  line_move batch_[batch_size];
  std::uint32_t batched_ = 0;
};

}  // namespace brinzel
