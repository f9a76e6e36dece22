// The frame table's content as plain records, derived from the plan once:
// every serializer (sheet/frame_tables.h) writes these and computes nothing
// of its own. Fields and their meaning: sheet/frame_table_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sheet/plan.h"

namespace brinzel {

// One colour table of a TIM sheet of several (-cluts): its row in video
// memory and the id polygons name it by.
struct clut_record {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t id = 0;
};

// A TIM sheet's fields (console/tim_sheet.h). A format's own fields are
// optional members here, filled by its descriptor's add_records.
struct console_sheet_record {
  std::uint32_t image_x = 0;
  std::uint32_t image_y = 0;
  std::uint32_t clut_x = 0;
  std::uint32_t clut_y = 0;
  std::uint32_t clut_id = 0;
  std::vector<transparent_entry> transparent;
  std::vector<clut_record> cluts;  // -cluts: every table, in table order
};

// A file name as Unicode text (UTF-8): as it is when it is valid UTF-8;
// otherwise each byte is taken as the Latin-1 character of that code point,
// so that the name stays whole, and two names that differ stay different.
[[nodiscard]] std::string text_name(const std::string& name);

struct sheet_record {
  std::string file;
  // As text (text_name): the sheet's file name as seen from the table
  // beside it, and the preview's (-v; empty without).
  std::string image;
  std::string version;  // the program's
  std::string preview;
  std::uint32_t preview_scale = 0;
  const char* format = "";  // the format's name: "bmp", "tim", "png"
  std::uint64_t width = 0;  // as the file stores it
  std::uint32_t height = 0;
  std::uint32_t bits = 0;
  std::uint32_t colors = 0;
  std::uint32_t rows = 0;
  std::uint32_t cluts = 0;  // -cluts: the number of 16-entry tables; 0 for one table
  // Packed sheets: the padding and extrusion around every frame.
  bool packed = false;
  std::uint32_t padding = 0;
  std::uint32_t extrusion = 0;
  std::optional<console_sheet_record> console;  // TIM sheets
  std::optional<planned_palette> palette;        // colour mode
};

// A frame's fields on a TIM sheet.
struct console_frame_record {
  std::uint32_t page_x = 0;
  std::uint32_t page_y = 0;
  std::uint32_t page = 0;
  std::uint32_t u = 0;
  std::uint32_t v = 0;
  bool in_page = false;
  std::uint32_t clut_id = 0;
};

struct frame_record {
  std::size_t index = 0;
  std::string file;
  // Unique among the frames: the input name as text (text_name), and for a
  // name given again name#2, name#3, ... (the first that is neither an
  // input name nor taken).
  std::string key;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  bool resized = false;
  plan_rect source;  // the kept rectangle of the original frame
  std::uint32_t source_size_w = 0;
  std::uint32_t source_size_h = 0;
  std::optional<std::uint32_t> clut;  // -cluts: the table the frame is drawn with
  // The frame as an engine draws it, at its untrimmed size: the cell's
  // place within it, and whether that is less than the whole. A resized
  // frame has no untrimmed size in the sheet's pixels: it is its own whole
  // frame (at 0,0, untrimmed size = cell size).
  plan_rect in_untrimmed;
  std::uint32_t untrimmed_w = 0;
  std::uint32_t untrimmed_h = 0;
  bool shown_trimmed = false;
  // A frame stored once for several: the index and key of the first.
  std::optional<std::size_t> duplicate_of;
  std::string duplicate_of_key;
  std::optional<console_frame_record> console;  // TIM sheets
};

// A sequence's frames by key; its name as text, and a name a sequence took
// before made name#2, name#3, ...
struct animation_record {
  std::string name;
  std::vector<std::string> keys;
};

struct table_records {
  sheet_record sheet;
  std::vector<frame_record> frames;  // in sheet order
  std::vector<animation_record> animations;
};

// The records of a planned sheet, with the fields its format adds.
[[nodiscard]] table_records records_of(const sheet_plan& plan);

}  // namespace brinzel
