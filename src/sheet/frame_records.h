// The frame table's content as plain records, derived from the plan once:
// every serializer (sheet/frame_tables.h) writes these and computes nothing
// of its own. Fields and their meaning: cli/frame_table.h.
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

struct sheet_record {
  std::string file;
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
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint32_t row = 0;
  std::uint32_t column = 0;
  bool trimmed = false;
  bool resized = false;
  plan_rect source;  // the kept rectangle of the original frame
  std::uint32_t source_size_w = 0;
  std::uint32_t source_size_h = 0;
  std::optional<std::uint32_t> clut;  // -cluts: the table the frame is drawn with
  // A frame stored once for several: the index and file of the first.
  std::optional<std::size_t> duplicate_of;
  std::string duplicate_of_file;
  std::optional<console_frame_record> console;  // TIM sheets
};

struct table_records {
  sheet_record sheet;
  std::vector<frame_record> frames;  // in sheet order
};

// The records of a planned sheet, with the fields its format adds.
[[nodiscard]] table_records records_of(const sheet_plan& plan);

}  // namespace brinzel
