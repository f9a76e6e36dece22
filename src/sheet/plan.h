// The sheet as decided, before anything reads it: pass 1 (the assembly
// pass) writes down every frame as its stages leave it, a layout strategy
// (sheet/layout.h) gives each frame its cell, and the sheet's size, format,
// colour tables and placement are set once the last frame is in. The
// renderer places the pixels where the plan says; the frame tables, the C
// header and the preview only read the plan and compute nothing of their
// own.
//
// The value holds no pixels and no file handles: it can be made, compared
// and printed in a test without running anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/palette_source.h"
#include "image/bitmap.h"
#include "image/bmp_fields.h"
#include "image/codecs.h"
#include "image/tim_fields.h"

namespace brinzel {

struct output_codec;

// A rectangle in pixels: top-left corner and size.
struct plan_rect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const plan_rect&, const plan_rect&) = default;
};

// What a frame was as read: colour-table indices, or straight colour (RGBA)
// that colour mode mapped to the sheet's palette. Either way it reaches the
// sheet as indices into one of the plan's tables.
enum class frame_kind { indexed, rgba };

// Colour mode: where the sheet's one palette came from and how many
// entries it has (entry 0, the transparent one, included).
struct planned_palette {
  palette_source source = palette_source::exact;
  std::uint32_t colors = 0;
};

struct planned_frame {
  std::size_t index = 0;  // position in the input list
  std::string name;       // the input name as given
  frame_kind kind = frame_kind::indexed;
  std::uint32_t source_width = 0;  // the frame as read
  std::uint32_t source_height = 0;
  plan_rect kept;                  // the rectangle of it the stages kept, before resizing
  std::uint32_t width = 0;         // after every stage
  std::uint32_t height = 0;
  plan_rect cell;                  // where its pixels lie in the sheet (the layout's)
  std::uint32_t row = 0;           // the layout's row of the sheet and place in it
  std::uint32_t column = 0;
  std::size_t color_table = 0;     // index into sheet_plan::color_tables
  int background_entry = -1;       // the entry the conversion keyed it on; -1: none
  // The BMP header values its file was read with, for as long as its image
  // is the one read (unset for other formats, in colour mode and once -cluts
  // makes the image anew). A BMP written of it repeats them: its
  // intermediate files, and the sheet those of the first frame.
  std::optional<bmp_fields> bmp_header;
  // Room the structure keeps for what layouts may add: a frame drawn from
  // another frame's cell (none today), and margins around the cell (0).
  std::optional<std::size_t> duplicate_of;
  std::uint32_t padding = 0;
  std::uint32_t extrusion = 0;

  // The cell with the edge pixels the layout repeats around it
  // (extrusion): every sheet pixel the frame's colour table draws.
  [[nodiscard]] plan_rect extruded_cell() const {
    if (cell.width == 0 || cell.height == 0) return cell;
    return {cell.x - extrusion, cell.y - extrusion, cell.width + 2 * extrusion,
            cell.height + 2 * extrusion};
  }
  // Cropping kept less than the whole frame; resizing changed the kept size.
  [[nodiscard]] bool trimmed() const {
    return kept.width != source_width || kept.height != source_height;
  }
  [[nodiscard]] bool resized() const { return width != kept.width || height != kept.height; }
};

// A colour-table entry written as 0x0000 in a TIM sheet (drawn transparent
// by the console), and whether any pixel of the sheet has that index. In a
// sheet of several tables entry e of table t is 16 * t + e, and it is used
// when a pixel of a frame drawn with table t has entry e.
struct transparent_entry {
  std::uint32_t entry = 0;
  bool used = false;
};

// The frames of one sequential input, as positions in the input list.
struct planned_animation {
  std::string name;  // the sequence's base (the argument less its number and what follows)
  std::vector<std::size_t> frames;
};

struct sheet_plan {
  std::string file;  // the output name as given
  const output_codec* format = nullptr;  // sheet/formats.h; null: BMP
  std::uint16_t bit_count = 8;
  std::uint32_t width = 0;          // the laid-out picture
  std::uint32_t height = 0;
  std::uint64_t stored_width = 0;   // as the file holds it (the format's rule)
  std::uint32_t rows = 0;           // rows of frames (0 in a packed sheet)
  bool packed = false;              // laid out by the packer (sheet/packed_layout.h)
  std::vector<planned_frame> frames;  // in input order
  // The sheet's colour tables; frames name theirs by index. One (the table
  // the first frame leaves the stages with) unless -cluts makes several.
  std::vector<std::vector<color_entry>> color_tables;
  // -cluts: the number of 16-entry tables of a 4-bit sheet of several
  // tables (a BMP or PNG sheet's pixel 16 * t + e is entry e of table t; a
  // TIM sheet's pixels are entries within the table of the frame whose
  // extruded cell holds them); 0 for the usual sheet of one table.
  std::uint32_t clut_tables = 0;
  std::optional<planned_palette> palette;  // set in colour mode
  // TIM sheets: where video memory takes them and which entries -k keeps
  // visible (the defaults when neither -org, -plt nor -k is given), and the
  // entries written as 0x0000 (listed only when a frame table is written).
  std::optional<tim_fields> tim;
  std::vector<transparent_entry> transparent;
  std::vector<planned_animation> animations;  // one per sequence that found files
  std::string preview;                        // the preview's name (-v), or empty
  std::uint32_t preview_scale = 0;
};

}  // namespace brinzel
