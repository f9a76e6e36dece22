// Sheets of several colour tables (-cluts#): which table each frame is
// drawn with, and each frame as the sheet holds it.
//
// From 4-bit palette frames, the colour-table pass hands every frame to
// `add` (in input order) instead of comparing tables; `finish` then
// decides the tables:
//   - frames whose tables are equal in 15 bits (all 16 entries) share one;
//     when there are at most as many such tables as the sheet may hold
//     (-cluts#; at most 16 in a BMP or PNG sheet), each is one table of the sheet, as the first
//     frame with it has it, and every frame keeps its pixels;
//   - otherwise the tables are grouped (colour/clut_groups.h: tables whose
//     used colours fit 15 entries together first, then by error) and each
//     group's table is made from its frames' colours (colour/palette.h:
//     exact where they fit, else quantized); its frames are mapped to it.
// In colour mode with a 4-bit sheet (-bpp4), `make_tables` is the colour
// pass: it counts every frame's colours, groups the frames
// (colour/clut_groups.h: frames whose colours fit 15 entries together
// first, then by error) and makes each table's palette from its frames,
// read once more (exact where they fit, else libimagequant over the
// table's frames); later passes read each frame mapped to its table's
// palette (load_for_sheet).
// A BMP or PNG sheet is assembled as an 8-bit record whose pixel
// 16 * t + e is entry e of table t and whose colour table holds the tables
// one after another (entries past them black), as the file holds it. A TIM
// sheet (up to 256 tables) is assembled as an 8-bit record of entries
// within each frame's table: the plan tells which table a frame's cell is
// drawn with, and the TIM writer takes the tables from the plan's
// placement (console/tim_sheet.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"
#include "sheet/plan.h"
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

  // Colour mode: the colour pass with the palette's `settings` (4 bits),
  // printing "\n  - Reading %s" for each input and the tables' line as
  // `finish` does. 0 when done; 1 after the message (an input cannot be
  // read, no memory).
  [[nodiscard]] int make_tables(const command_line& parsed, colour_settings settings);
  [[nodiscard]] bool colour_mode() const { return colour_mode_; }
  // Colour mode: the palette maker of input k's table, and whether k is
  // the first frame drawn with it.
  [[nodiscard]] palette_maker* maker_of(std::size_t k) const { return makers_[table_of_[k]].get(); }
  [[nodiscard]] bool first_of(std::size_t k) const;
  // Colour mode: where the palettes came from (quantized when any table
  // was) and the entries they use together.
  [[nodiscard]] planned_palette summary() const;

  // The frame of input `k` (after its stages) as the sheet holds it;
  // `background_entry` (the conversion's, or -1) becomes its number among
  // the tables one after another (16 * t + e). Null after the allocation
  // message.
  [[nodiscard]] bitmap_ptr to_sheet(bitmap_ptr frame, std::size_t k, int& background_entry);

  [[nodiscard]] std::size_t table_of(std::size_t k) const { return table_of_[k]; }
  // True for a TIM sheet, whose pixels are each frame's 4-bit entries
  // within its table; BMP and PNG sheets hold 16 * table + entry in 8 bits.
  [[nodiscard]] bool entries_only() const { return entries_only_; }
  [[nodiscard]] const std::vector<std::vector<color_entry>>& tables() const { return tables_; }

 private:
  void report(bool merged) const;

  colour_settings colour_;
  bool colour_mode_ = false;
  bool entries_only_;  // a TIM sheet: pixels are entries within their table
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

// Input `name` (number k in the list) read for a pass after the colour
// pass: in colour mode mapped to its table's palette (`cluts`) or to the
// sheet's (`colours`), else as it is. Null after the message. In colour
// mode `without_table` (when given) tells whether the frame as read has no
// colour table of its own. Outside colour mode `header` (when given) gets
// the BMP header values the file was read with (load_input).
[[nodiscard]] bitmap_ptr load_for_sheet(const std::string& name, std::size_t k,
                                        palette_maker* colours, clut_pass* cluts,
                                        bool* without_table = nullptr,
                                        std::optional<bmp_fields>* header = nullptr);

}  // namespace brinzel
