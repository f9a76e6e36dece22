// The frame table: where each frame lies in the sheet and where it came
// from, written beside the sheet as JSON ("-m", "-ma") or as a C header
// ("-mc").
//
// JSON, in the layout web game engines load (keys in this order):
//   frames:  "-m": an object with one record per frame, keyed by the
//            frame's input name as given (a name given again: name#2,
//            name#3, ..., the first that is no input name); "-ma": an
//            array of the records in input order, each starting with
//            "filename", that key. A record:
//     frame             {x, y, w, h}: the frame's cell in the sheet
//     rotated           false (frames are never rotated)
//     trimmed           true when cropping kept less than the whole frame
//                       and the frame was not resized
//     spriteSourceSize  {x, y, w, h}: where the cell's pixels lie within
//                       the untrimmed frame (w, h the cell's size)
//     sourceSize        {w, h}: the untrimmed frame's size
//       A resized frame has no untrimmed size in the sheet's pixels: it is
//       then its own untrimmed frame (trimmed false, spriteSourceSize
//       {0, 0, w, h}, sourceSize {w, h}), and its origin is in source.
//     index             position in the input list, from 0
//     row, column       the frame's row of the sheet and its place in it
//     resized           true when resizing changed the kept size
//     source            {x, y, w, h}: the rectangle of the original frame
//                       that was kept (after cropping, before resizing)
//     source_size       {w, h}: the original frame's size
//   animations: one per sequential input that found files, named after its
//            base ("walk" for walk0001.bmp+; a base used again: base#2, ...),
//            listing its frames' keys in order.
//   meta:    app "brinzel", version, image (the sheet's file name, beside
//            the table), preview and preview_scale (with -v: the preview's
//            file name and scale), format ("I4" or "I8": 4 or 8 bits per
//            pixel, indexed), size {w, h} (the written image's; for TIM
//            the padded width), scale "1", then file_format ("bmp", "tim"
//            or "png"), bits, colors (16 or 256) and rows (of frames).
// For a TIM sheet (what the console needs to draw from it; see image/vram.h):
//   meta:    image_position  {x, y}: where the image is loaded in video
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
// Names that are not valid UTF-8 have each bad byte replaced by U+FFFD.
//
// C header (C99): for an output name with stem S made into an identifier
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

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/options.h"
#include "image/codecs.h"

namespace brinzel {

struct frame_entry {
  std::string file;
  std::uint32_t x = 0;  // the cell in the sheet
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  std::uint32_t source_x = 0;  // the kept rectangle of the original frame
  std::uint32_t source_y = 0;
  std::uint32_t source_width = 0;
  std::uint32_t source_height = 0;
  std::uint32_t original_width = 0;
  std::uint32_t original_height = 0;
};

// For a TIM sheet: where the console loads it and which colour-table
// entries it draws as transparent.
struct tim_sheet_entry {
  std::uint32_t image_x = 0;  // units
  std::uint32_t image_y = 0;
  std::uint32_t clut_x = 0;
  std::uint32_t clut_y = 0;
  struct transparent_entry {
    std::uint32_t entry;
    bool used;  // some pixel of the sheet has this index
  };
  std::vector<transparent_entry> transparent;  // entries written as 0x0000, in order
};

// The frames of one sequential input, by their positions in the input list.
struct animation_entry {
  std::string name;
  std::vector<std::size_t> frames;
};

struct sheet_entry {
  std::string file;  // the output name as given
  output_format format = output_format::bmp;
  std::uint64_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bit_count = 8;
  std::uint32_t rows = 0;
  std::optional<tim_sheet_entry> tim;  // TIM sheets only
  std::vector<animation_entry> animations;
  std::string preview;  // the preview's name (-v), or empty
  std::uint32_t preview_scale = 0;
};

// The table's file name: the output name with its extension (".bmp",
// ".tim" or ".png") replaced by ".json" or ".h".
[[nodiscard]] std::string frame_table_name(const std::string& output_name,
                                           frame_table_format format);

// The C identifier the header's names start with, from the output name.
[[nodiscard]] std::string frame_table_identifier(const std::string& output_name);

// Writes the table in `format` (one of the JSON layouts or c_header) to `stream`. 0 when
// written; 1 when the text could not be made (memory) or the stream
// refused it, after printing "\n-E- Error writing frame table %s".
[[nodiscard]] int write_frame_table(const sheet_entry& sheet, const std::vector<frame_entry>& frames,
                                    frame_table_format format, const std::string& name,
                                    std::FILE* stream);

}  // namespace brinzel
