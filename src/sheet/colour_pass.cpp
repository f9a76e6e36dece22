/*
 * Decides whether the run makes the sheet's palette and, when it does, makes it.
 * colour_settings_of turns the run's options into palette settings. make_palette may first load a
 * fixed palette from a file into those settings, then feeds every input frame once to a new
 * palette_maker, finishes it and reports where the colours came from. The maker is handed back
 * through the reference so later passes can use it. warn_unused_colour_options covers runs outside
 * colour mode.
 */
#include "sheet/colour_pass.h"

#include <algorithm>

#include "base/report.h"
#include "image/codec_messages.h"
#include "cli/files.h"
#include "image/palette_file.h"
#include "sheet/formats.h"

namespace brinzel {

colour_settings colour_settings_of(const run_options& o) {
  colour_settings settings;
  settings.bit_count = o.sheet_bits;
  const std::uint32_t entries = color_count(o.sheet_bits);
  // Zero or a negative -colors# means every entry the depth gives. A larger request is capped: if
  // color_count gives 16 and -colors is 40, the limit is 16.
  settings.limit = o.colors > 0 ? std::min<std::uint32_t>(static_cast<std::uint32_t>(o.colors), entries)
                                : entries;
  settings.dither = o.dither;
  settings.fifteen_bits = console_output(o);
  // Alpha is kept only when an output is named and that output's format keeps transparency.
  settings.keep_alpha = o.output_named && output_codec_of(o.format).keeps_transparency;
  return settings;
}

bool wants_colour_mode(const command_line& parsed) {
  const run_options& o = parsed.options;
  if (o.merge_palettes || o.palette_file_given) return true;
  // all_of is true on an empty list, so a run with no checked inputs and no -pm or -pal stays out
  // of colour mode.
  return !std::all_of(parsed.input_checks.begin(), parsed.input_checks.end(),
                      [](const input_check& check) { return check.has_color_table; });
}

int make_palette(const command_line& parsed, std::unique_ptr<palette_maker>& maker) {
  const run_options& o = parsed.options;
  colour_settings settings = colour_settings_of(o);
  const std::uint32_t entries = color_count(o.sheet_bits);
  if (o.palette_file_given) {
    const codec_status read = read_palette_file(o.palette_file, settings.fixed);
    report_codec_failure(read, o.palette_file);
    if (!read.ok()) return 1;
    // Checked after a successful read, so the message gives the file's actual colour count.
    if (settings.fixed.size() > entries) {
      to_both("\n-E- Palette file %s has %zu colours; a %u-bit sheet holds %u", o.palette_file.c_str(),
              settings.fixed.size(), static_cast<unsigned>(o.sheet_bits), entries);
      return 1;
    }
  }
  maker = std::make_unique<palette_maker>(settings);
  for (const std::string& name : parsed.input_names) {
    to_both("\n  - Reading %s", name.c_str());
    frame_image frame = load_frame(name);
    // Stops at the first frame that fails to load or add. `maker` is left set to the partly fed
    // maker.
    if (!frame || !maker->add(frame)) return 1;
  }
  // finish must come after every add; the palette read below exists only once it succeeds.
  if (!maker->finish()) return 1;
  const sheet_palette& palette = maker->palette();
  const auto count = static_cast<unsigned>(palette.colors.size());
  switch (palette.source) {
    case palette_source::exact:
      to_both("\n  - Palette: %u colours, exact", count);
      break;
    case palette_source::quantized:
      to_both("\n  - Palette: %u colours from %s (quantized)", count, grouped(palette.distinct).c_str());
      break;
    case palette_source::file:
      to_both("\n  - Palette: %u colours from palette file %s", count, o.palette_file.c_str());
      break;
  }
  return 0;
}

void warn_unused_colour_options(const run_options& o) {
  if (o.sheet_bits_given || o.colors != 0 || o.dither)
    to_both("\n-W- -bpp#, -colors# and -dither apply only when the tool makes the palette"
            " (frames without a colour table, -pm or -pal)");
}

}  // namespace brinzel
