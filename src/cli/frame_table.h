// The frame table: where each frame lies in the sheet and where it came
// from, written beside the sheet as JSON ("-m") or as a C header ("-mc").
//
// JSON (keys in this order):
//   sheet:  file      the sheet's name as given on the command line
//           format    "bmp", "tim" or "png"
//           width     the written image's width (for TIM the padded width)
//           height    the written image's height
//           bits      bits per pixel, 4 or 8
//           colors    colour-table entries, 16 or 256
//           rows      rows of frames in the sheet
//   frames: one object per frame, in sheet order (the input order):
//           index     position in the input list, from 0
//           file      the input name as given
//           x, y, w, h  the sheet cell holding the frame's pixels after
//                     every stage (top-left corner, size)
//           row, column  the frame's row of the sheet and its place in it
//           trimmed   true when cropping kept less than the whole frame
//           resized   true when resizing changed the kept size
//           source    {x, y, w, h}: the rectangle of the original frame that
//                     was kept (after cropping, before resizing)
//           source_size  {w, h}: the original frame's size
// For a TIM sheet (what the console needs to draw from it; see image/vram.h):
//   sheet:  image     {x, y}: where the image is loaded in video memory
//                     (units, rows)
//           clut      {x, y, id}: where the colour table is loaded, and id,
//                     its position as polygons name it (y * 64 + x / 16)
//           transparent  [{entry, used}]: the colour-table entries written
//                     as 0x0000, which the console leaves transparent, and
//                     whether any pixel of the sheet has that index
//   frames: page      {x, y, number}: the texture page that holds the
//                     cell's top-left texel (x a multiple of 64 units, y of
//                     256 rows) and its number for the draw mode
//                     (x / 64 + 16 * (y / 256))
//           u, v      the cell's top-left texel within that page
//           in_page   true when the whole cell lies within that page
//           clut_id   the colour table's id, as in sheet.clut
// A name (of the sheet or a frame) that is not valid UTF-8 is written as if
// it were Latin-1: each byte becomes the character of that code point
// (0xE9 becomes U+00E9), so that such names stay whole and distinct.
//
// C header (C99), sheet/table_c_header.cpp: for an output name with stem S made into an identifier
// s (letters and digits kept, other characters '_', lower case, "sheet_"
// before a stem that starts with a digit or '_' or is empty):
//   S_SHEET_WIDTH, S_SHEET_HEIGHT, S_SHEET_BITS, S_SHEET_COLORS,
//   S_SHEET_ROWS and S_FRAME_COUNT macros (S = s in upper case), `struct
//   s_frame` with the file name and the same numbers as the JSON frames
//   (x, y, w, h, row, column, source_x .. source_h, source_size_w,
//   source_size_h; unsigned long) and `static const struct s_frame
//   s_frames[S_FRAME_COUNT]` in sheet order. For a TIM sheet also the macros
//   S_IMAGE_X, S_IMAGE_Y, S_CLUT_X, S_CLUT_Y, S_CLUT_ID and
//   S_TRANSPARENT_COUNT, the frame fields page_x, page_y, page, u, v,
//   in_page and clut_id, and (when the count is above 0) `static const
//   struct s_transparent_entry s_transparent[S_TRANSPARENT_COUNT]` of
//   {entry, used}. File names are C string
//   literals whose bytes other than letters, digits and ". _ - + / " are
//   octal escapes.
#pragma once

#include <cstdio>
#include <string>

#include "sheet/frame_tables.h"
#include "sheet/plan.h"

namespace brinzel {

// The table's file name: the output name with its extension (".bmp",
// ".tim" or ".png") replaced by the table format's (".json" or ".h").
[[nodiscard]] std::string frame_table_name(const std::string& output_name,
                                           frame_table_format format);

// Writes the table of `plan` in `format` (json or c_header) to `stream`. 0
// when written; 1 when the text could not be made (memory) or the stream
// refused it, after printing "\n-E- Error writing frame table %s".
[[nodiscard]] int write_frame_table(const sheet_plan& plan, frame_table_format format,
                                    const std::string& name, std::FILE* stream);

}  // namespace brinzel
