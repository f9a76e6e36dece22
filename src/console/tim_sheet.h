// A TIM sheet as the console meets it, from its plan: where video memory
// takes the image and its colour table, which entries stay transparent,
// and where each frame's cell is sampled from. The arithmetic itself
// (units, pages, colour-table ids) is console/vram.h's; this is the one place
// that applies it to a plan, for the run, the frame tables and the preview.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "cli/options.h"
#include "image/bitmap.h"
#include "console/preview.h"
#include "console/vram.h"
#include "sheet/frame_records.h"
#include "sheet/plan.h"

namespace brinzel::tim_sheet {

// The placement the options give: image and colour table at the positions
// of -org and -plt, and -k's keep-black with every frame's background
// entries (entry 0, and the entry the conversion keyed each frame on)
// left transparent.
[[nodiscard]] tim_fields placement_of(const sheet_plan& plan, std::uint32_t image_x,
                                      std::uint32_t image_y, std::uint32_t clut_x,
                                      std::uint32_t clut_y, bool keep_black);

// Checks that `sheet` placed as plan.tim says can be loaded (the messages
// of check_tim_placement in image/tim.h), then warns, console and log,
// "\n-W- Frame %s cannot be sampled within one texture page" for every
// frame whose cell crosses a page edge. 0 when it can be loaded; 1 after
// the message.
[[nodiscard]] int check_placement(const sheet_plan& plan, const bitmap& sheet);

// The colour-table entries of `sheet` (written as plan.tim says) that the
// file holds as 0x0000, in entry order, each with whether a pixel uses it
// (in a sheet of several tables, entry e of table t as 16 * t + e, used
// when a pixel of a frame drawn with table t has entry e).
[[nodiscard]] std::vector<transparent_entry> transparent_entries(const sheet_plan& plan,
                                                                 const bitmap& sheet);

// Where the frame's cell is sampled from, with the sheet at plan.tim's
// image position.
[[nodiscard]] vram::texture_spot spot_of(const sheet_plan& plan, const planned_frame& frame);

// The id polygons name the sheet's colour table `table` by (its row: the
// tables of a sheet of several lie one below the other from -plt's
// position).
[[nodiscard]] std::uint16_t clut_id(const sheet_plan& plan, std::size_t table);

// The TIM descriptor's parts (sheet/formats.h):
//
// The plan's TIM part: with -org, -plt or -k the placement (checked, with
// -org or -plt, by check_placement: 1 after its message); with a frame
// table the transparent entries. 0 when set.
[[nodiscard]] int complete_plan(const run_options& options, bitmap& sheet, sheet_plan& plan);
//
// The writer: the sheet as a TIM file placed as plan.tim says.
[[nodiscard]] codec_status write(const bitmap& sheet, const sheet_plan& plan, std::FILE* stream);

// The frame table's TIM fields: the sheet's image and colour-table
// positions, colour-table id and transparent entries, and every frame's
// texture page, u, v, whether it fits the page, and colour-table id.
void add_records(const sheet_plan& plan, table_records& records);

// The console's colours: each entry's 15-bit value as written (-k
// included) with its five-bit channels expanded back to eight bits; the
// entries written as 0x0000 transparent. A sheet of several tables shows
// each frame in its own table's colours.
void preview_colors(const sheet_plan& plan, preview_palette& colors);

}  // namespace brinzel::tim_sheet
