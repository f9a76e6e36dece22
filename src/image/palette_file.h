// Palette files (-pal FILE): the colours a sheet is mapped to, in the
// file's order and count.
//
// Formats, told apart by their first bytes, then by the name's extension
// (any case):
//   PNG           a palette PNG: its PLTE, every entry
//   BMP           a 4- or 8-bit BMP: its colour table (the colours-used
//                 count of entries when the header gives one below 16 or 256)
//   GIMP (.gpl)   "GIMP Palette", then lines "R G B [name]"; "Name:" and
//                 "Columns:" lines, comments ("#") and blank lines are skipped
//   JASC (.pal)   "JASC-PAL", the version "0100", the count, then that many
//                 lines "R G B"
//   Adobe (.act)  768 bytes: 256 entries red, green, blue; or 772: the same,
//                 then the count of entries in use (16 bits, big-endian) and
//                 the index of a transparent one (not used: entry 0 is the
//                 sheet's transparent entry)
//   hex (.hex)    one colour a line, RRGGBB (a leading "#" is allowed);
//                 blank lines are skipped
// Text files may end their lines in CR LF. Numbers are decimal 0 to 255.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "image/bitmap.h"

namespace brinzel {

// The most entries a palette file may hold.
constexpr std::size_t max_palette_file_colors = 256;

// Reads the palette file `name` into `colors` (reserved bytes 0). Ok when
// it holds 1 to 256 colours. Otherwise one of (codec_fault):
//   palette_unreadable
//   palette_unknown_kind  (not GIMP .gpl, JASC .pal, .act, .hex, palette PNG or BMP)
//   palette_line          text formats: the line (from 1), and as text one of
//       "no \"GIMP Palette\" header", "no \"JASC-PAL\" header",
//       "the version is not 0100", "the colour count is not a number from 1 to 256",
//       "a colour needs three numbers from 0 to 255", "a colour is six hex digits RRGGBB",
//       "more than 256 colours"
//   palette_ends_early    line, colours read, colours the JASC count announced
//   palette_content       binary formats, its text one of:
//       "an .act file is 768 or 772 bytes", "the count of an .act file is above 256",
//       "a PNG palette file must be a palette image",
//       "a BMP palette file must be a 4- or 8-bit image", "it holds no colours"
//   or the PNG or BMP reader's failure for a damaged file
[[nodiscard]] codec_status read_palette_file(const std::string& name,
                                             std::vector<color_entry>& colors);

// The same on an open stream positioned at its start; `name` gives the
// extension. The file reader is this behind an open; the fuzz target feeds
// it bytes held in memory.
[[nodiscard]] codec_status read_palette_stream(std::FILE* stream, const std::string& name,
                                               std::vector<color_entry>& colors);

}  // namespace brinzel
