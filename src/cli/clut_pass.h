// Sheets of several colour tables (-cluts#) from 4-bit palette frames:
// which table each frame is drawn with, and each frame as the sheet holds
// it.
//
// The colour-table pass hands every frame to `add` (in input order)
// instead of comparing tables; `finish` then decides the tables:
//   - frames whose tables are equal in 15 bits (all 16 entries) share one;
//     when there are at most as many such tables as the sheet may hold
//     (-cluts#, at most 16), each is one table of the sheet, as the first
//     frame with it has it, and every frame keeps its pixels;
//   - otherwise the tables are grouped (colour/clut_groups.h: tables whose
//     used colours fit 15 entries together first, then by error) and each
//     group's table is made from its frames' colours (colour/palette.h:
//     exact where they fit, else quantized); its frames are mapped to it.
// The sheet is assembled as an 8-bit record: pixel 16 * t + e is entry e
// of table t, and its colour table holds the tables one after another
// (entries past them black), which BMP and PNG sheets are written as and
// from which the TIM writer writes the 4-bit file of several tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cli/options.h"
#include "colour/palette.h"
#include "image/bitmap.h"

namespace brinzel {

class clut_pass {
 public:
  explicit clut_pass(const run_options& options);

  // The colour-table pass: one frame, in input order (taken and released).
  void add(bitmap_ptr frame);
  // Decides the tables and prints "\n  - Color tables: %zu for %zu frames"
  // with ", merged" when frames were grouped and ", quantized" when a
  // group's colours did not fit (console and log). False after the
  // quantizer's message.
  [[nodiscard]] bool finish();

  // The frame of input `k` (after its stages) as the sheet holds it;
  // `background_entry` (the conversion's, or -1) becomes its index in the
  // sheet's table. Null after the allocation message.
  [[nodiscard]] bitmap_ptr to_sheet(bitmap_ptr frame, std::size_t k, int& background_entry);

  [[nodiscard]] std::size_t table_of(std::size_t k) const { return table_of_[k]; }
  [[nodiscard]] const std::vector<std::vector<color_entry>>& tables() const { return tables_; }

 private:
  colour_settings colour_;
  std::size_t most_tables_;
  std::vector<std::vector<std::uint16_t>> distinct_;       // 15-bit values of each distinct table
  std::vector<std::vector<color_entry>> distinct_tables_;  // as the first frame with it has it
  std::vector<std::vector<colour_count>> distinct_colours_;  // used colours of its frames
  std::vector<std::size_t> distinct_of_;                   // per frame
  std::vector<std::size_t> table_of_;                      // per frame
  std::vector<std::vector<color_entry>> tables_;           // 16 entries each
  std::vector<std::unique_ptr<palette_maker>> makers_;     // per table; null: pixels kept
  std::vector<bool> mapped_;                               // a frame was mapped to the table
};

}  // namespace brinzel
