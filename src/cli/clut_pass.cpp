/*
 * Gathers each frame's 16-entry colour table and used colours, then decides the sheet's tables and
 * writes frames into an 8-bit sheet record. The calls must run in order: add for every frame in
 * input order, then finish once, then to_sheet for each frame by the same index k. Frames whose
 * tables give equal vram::color_value for all 16 entries share one distinct table with summed
 * colour counts. finish keeps those tables, or, when there are too many, groups them and builds a
 * palette_maker per group.
 */
#include "cli/clut_pass.h"

#include <algorithm>

#include "base/report.h"
#include "colour/clut_groups.h"
#include "image/bmp.h"
#include "image/vram.h"

namespace brinzel {

namespace {

constexpr std::size_t table_entries = 16;

// `colours` with those of `more` added (counts summed, first seen first).
void add_counts(std::vector<colour_count>& colours, const std::vector<colour_count>& more) {
  for (const colour_count& colour : more) {
    const auto found = std::find_if(colours.begin(), colours.end(),
                                    [&](const colour_count& c) { return c.key == colour.key; });
    if (found == colours.end()) {
      colours.push_back(colour);
    } else {
      found->count += colour.count;
    }
  }
}

}  // namespace

clut_pass::clut_pass(const run_options& options)
    : most_tables_(static_cast<std::size_t>(std::min(options.cluts, most_cluts_held))) {
  colour_.bit_count = 4;
  colour_.limit = table_entries;
  colour_.fifteen_bits = options.format == output_format::tim;
}

void clut_pass::add(bitmap_ptr image) {
  const bitmap& frame = *image;
  std::vector<std::uint16_t> values(table_entries, 0);
  for (std::size_t e = 0; e < table_entries; ++e) values[e] = vram::color_value(frame.color_info[e]);
  const std::vector<color_entry> table(frame.color_info, frame.color_info + table_entries);
  frame_image held;
  held.indexed = std::move(image);
  const std::vector<colour_count> colours = count_colours(held, colour_);
  // Found or not, d is the table's index: a new table is pushed at the end, at the old size (with
  // two tables held, a new one gets d = 2).
  const auto found = std::find(distinct_.begin(), distinct_.end(), values);
  const std::size_t d = static_cast<std::size_t>(found - distinct_.begin());
  if (found == distinct_.end()) {
    distinct_.push_back(values);
    distinct_tables_.push_back(table);
    distinct_colours_.emplace_back();
  }
  add_counts(distinct_colours_[d], colours);
  distinct_of_.push_back(d);
}

bool clut_pass::finish() {
  const std::size_t frames = distinct_of_.size();
  // Grouping happens only past the limit: five distinct tables with a limit of four merge, while
  // four keep their own tables.
  const bool merged = distinct_.size() > most_tables_;
  bool quantized = false;
  if (!merged) {
    tables_ = distinct_tables_;
    table_of_ = distinct_of_;
    // Null makers tell to_sheet to keep each frame's pixels as they are.
    makers_.resize(tables_.size());
  } else {
    clut_settings settings;
    settings.tables = most_tables_;
    settings.colour = colour_;
    clut_grouping grouping;
    if (!group_cluts(distinct_colours_, settings, grouping)) return false;
    table_of_.clear();
    for (std::size_t d : distinct_of_) table_of_.push_back(grouping.group_of[d]);
    for (std::size_t t = 0; t < grouping.tables; ++t) {
      std::vector<colour_count> colours;
      for (std::size_t d = 0; d < distinct_colours_.size(); ++d)
        if (grouping.group_of[d] == t) add_counts(colours, distinct_colours_[d]);
      auto maker = std::make_unique<palette_maker>(colour_);
      if (!maker->add_colours(colours) || !maker->finish()) return false;
      quantized = quantized || maker->palette().source == palette_source::quantized;
      std::vector<color_entry> table = maker->palette().colors;
      // A group palette shorter than 16 entries is padded with zero entries, so every table fills
      // one block of 16.
      table.resize(table_entries, color_entry{0, 0, 0, 0});
      tables_.push_back(std::move(table));
      makers_.push_back(std::move(maker));
    }
  }
  mapped_.assign(tables_.size(), false);
  to_both("\n  - Color tables: %zu for %zu frames%s%s", tables_.size(), frames,
          merged ? ", merged" : "", quantized ? ", quantized" : "");
  return true;
}

bitmap_ptr clut_pass::to_sheet(bitmap_ptr frame, std::size_t k, int& background_entry) {
  const std::size_t t = table_of_[k];
  bitmap_ptr source = std::move(frame);
  if (makers_[t]) {
    // Where the keyed background lies, to find its entry after mapping.
    std::uint32_t key_x = 0;
    std::uint32_t key_y = 0;
    bool keyed = false;
    // Only a positive entry is searched for, taking the first matching pixel in row order. The
    // mapping may give that spot another index, which is read back after mapping, or -1 when no
    // pixel matched.
    for (std::uint32_t y = 0; y < source->height && !keyed && background_entry > 0; ++y)
      for (std::uint32_t x = 0; x < source->width && !keyed; ++x)
        if (source->rows[y][x] == background_entry) {
          key_x = x;
          key_y = y;
          keyed = true;
        }
    frame_image held;
    held.indexed = std::move(source);
    source = makers_[t]->map(held, !mapped_[t]);
    mapped_[t] = true;
    if (!source) return nullptr;
    if (background_entry > 0) background_entry = keyed ? source->rows[key_y][key_x] : -1;
  }
  allocation_messages messages;
  messages.record = [] { to_both("\n-E- Could not allocate memory for bitmap structure"); };
  messages.colors = [] { to_both("\n-E- NULL color info"); };
  messages.table = [] { to_both("\n-E- NULL pointer returned for pixel row array"); };
  messages.row = report_row_failure;
  bitmap_ptr out = create_bitmap(source->width, source->height, 8, messages);
  if (!out) return nullptr;
  for (std::size_t table = 0; table < tables_.size(); ++table)
    std::copy(tables_[table].begin(), tables_[table].end(), out->color_info + table * table_entries);
  const std::uint8_t base = static_cast<std::uint8_t>(t * table_entries);
  for (std::uint32_t y = 0; y < source->height; ++y)
    for (std::uint32_t x = 0; x < source->width; ++x)
      out->rows[y][x] = static_cast<std::uint8_t>(base + (source->rows[y][x] & 0x0F));
  if (background_entry >= 0) background_entry += base;
  return out;
}

}  // namespace brinzel
