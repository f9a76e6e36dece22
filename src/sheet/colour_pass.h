// Colour mode in the run: whether the tool makes the sheet's palette, and
// the pass that makes it (colour/palette.h).
#pragma once

#include <memory>

#include "cli/options.h"
#include "colour/palette.h"

namespace brinzel {

// The palette's settings the options give: the sheet's depth, -colors#
// (at most the entries of the sheet), -dither, 15-bit colours for a TIM
// sheet, partial alpha for a PNG sheet. No palette file.
[[nodiscard]] colour_settings colour_settings_of(const run_options& options);

// True when the tool makes the palette: -pm, -pal, or an input without a
// colour table (told from its header when the input list was checked; see
// input_is_readable).
[[nodiscard]] bool wants_colour_mode(const command_line& parsed);

// The colour pass: reads the palette file (-pal), then every input once,
// printing "\n  - Reading %s" for each, and makes the palette, printing
//   "\n  - Palette: %u colours, exact"
//   "\n  - Palette: %u colours from %s (quantized)"  (the frames' colours, grouped)
//   "\n  - Palette: %u colours from palette file %s"
// (console and log). `maker` receives the maker for the passes after it.
// 0 when done; 1 after the message (an input or the palette file cannot be
// read, a palette file with more colours than the sheet holds, no memory).
[[nodiscard]] int make_palette(const command_line& parsed, std::unique_ptr<palette_maker>& maker);

// Outside colour mode: warns that -bpp#, -colors# and -dither do nothing.
void warn_unused_colour_options(const run_options& options);

}  // namespace brinzel
