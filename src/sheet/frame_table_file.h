// The frame table: where each frame lies in the sheet and where it came
// from, written beside the sheet as JSON ("-m", "-ma") or as a C header
// ("-mc").
//
// JSON, in the layout web game engines load (keys in this order):
//   frames:  "-m": an object with one record per frame, in input order,
//            keyed by the frame's input name as given (a name given again:
//            name#2, name#3, ..., the first that is no input name); "-ma":
//            an array of the records, each led by "filename", that key.
//            A record:
//     frame             {x, y, w, h}: the frame's cell in the sheet
//     rotated           false (frames are never rotated)
//     trimmed           true when the cell is less than the untrimmed frame
//     spriteSourceSize  {x, y, w, h}: where the cell lies within the
//                       untrimmed frame (w, h the cell's size)
//     sourceSize        {w, h}: the untrimmed frame's size: the original
//                       frame's. A resized frame has no untrimmed size in
//                       the sheet's pixels: it is its own whole frame
//                       (trimmed false, spriteSourceSize {0, 0, w, h},
//                       sourceSize {w, h}); source tells where it came from.
//     index             position in the input list, from 0
//     row, column       the frame's row of the sheet and its place in it
//     resized           true when resizing changed the kept size
//     source            {x, y, w, h}: the rectangle of the original frame
//                       that was kept (after cropping, before resizing)
//     source_size       {w, h}: the original frame's size
//   animations: one per sequential input that found files, named after its
//            base ("walk" for walk0001.bmp+, folders kept; a base used
//            again: base#2, ...), listing its frames' keys in order.
//   meta:    app "brinzel", version, image (the sheet's file name: the table
//            lies beside it), preview and preview_scale (with -v: the
//            preview's file name and scale), format ("I4" or "I8": 4 or 8
//            bits per pixel, indexed), size {w, h} (the written image's;
//            for TIM the padded width), scale "1", then file_format ("bmp",
//            "tim" or "png"), bits, colors (16 or 256) and rows (of frames).
// For a TIM sheet (what the console needs to draw from it; see console/vram.h):
//   meta:   image_position  {x, y}: where the image is loaded in video
//                     memory (units, rows)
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
//           clut_id   the colour table's id, as in meta.clut
// A name (of the sheet, a frame or an animation) that is not valid UTF-8
// is written as if it were Latin-1: each byte becomes the character of that
// code point (0xE9 becomes U+00E9), so that such names stay whole; keys stay
// distinct after that (name#2 where two names read alike).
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

// Writes the table of `plan` in `format` (a JSON layout or c_header) to `stream`. 0
// when written; 1 when the text could not be made (memory) or the stream
// refused it, after printing "\n-E- Error writing frame table %s".
[[nodiscard]] int write_frame_table(const sheet_plan& plan, frame_table_format format,
                                    const std::string& name, std::FILE* stream);

}  // namespace brinzel
