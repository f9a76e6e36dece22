/*
 * Builds the colour tables of a multi-table sheet and turns each frame into the sheet's 8-bit
 * form. In the table pass, `add` runs once per frame and folds tables that are equal in 15-bit
 * console values into one distinct table, summing their colour counts; `finish` then keeps those
 * tables or groups them and builds one palette maker per group. In colour mode, `make_tables` does
 * counting, grouping and palette making itself. Both paths leave `table_of_`, `tables_`, `makers_`
 * and `mapped_` set, and `to_sheet` and `load_for_sheet` read them afterwards, so one of the two
 * must come first.
 */
#include "sheet/clut_pass.h"

#include <algorithm>

#include "base/report.h"
#include "image/codec_messages.h"
#include "cli/files.h"
#include "colour/clut_groups.h"
#include "image/bmp.h"
#include "console/vram.h"
#include "sheet/formats.h"

namespace brinzel {

namespace {

// Entries in one 4-bit table, and the stride between tables in a BMP or PNG sheet: table t starts
// at entry 16 * t.
constexpr std::size_t table_entries = 16;

// `colours` with those of `more` added (counts summed, first seen first).
void add_counts(std::vector<colour_count>& colours, const std::vector<colour_count>& more) {
  // A linear search by key, so the result keeps the first-seen order and a key present in both
  // lists is summed, never duplicated.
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

// `options.cluts` is capped by the format's limit, so a BMP or PNG sheet never plans more tables
// than 8 bits can index.
clut_pass::clut_pass(const run_options& options)
    : entries_only_(output_codec_of(options.format).console_texture),
      most_tables_(static_cast<std::size_t>(
          std::min(options.cluts, entries_only_ ? most_cluts : most_cluts_in_8_bits))) {
  colour_.bit_count = 4;
  colour_.limit = table_entries;
  // Only a TIM sheet rounds colours to 15 bits, the console's form.
  colour_.fifteen_bits = entries_only_;  // the console's 15-bit colours
}

void clut_pass::add(bitmap_ptr image) {
  const bitmap& frame = *image;
  // Tables are compared by their 15-bit console values, so two tables differing only below that
  // precision count as one.
  std::vector<std::uint16_t> values(table_entries, 0);
  for (std::size_t e = 0; e < table_entries; ++e) values[e] = vram::color_value(frame.colors.entries[e]);
  const std::vector<color_entry> table(frame.colors.entries, frame.colors.entries + table_entries);
  frame_image held;
  held.indexed = std::move(image);
  const std::vector<colour_count> colours = count_colours(held, colour_);
  const auto found = std::find(distinct_.begin(), distinct_.end(), values);
  // The new table's index equals the size before the push. With two distinct tables and a new one,
  // d = 2, which is the slot the push creates.
  const std::size_t d = static_cast<std::size_t>(found - distinct_.begin());
  if (found == distinct_.end()) {
    distinct_.push_back(values);
    distinct_tables_.push_back(table);
    distinct_colours_.emplace_back();
  }
  // Counts accumulate per distinct table, so grouping later weighs every frame drawn with it.
  add_counts(distinct_colours_[d], colours);
  distinct_of_.push_back(d);
}

bool clut_pass::finish() {
  const bool merged = distinct_.size() > most_tables_;
  if (!merged) {
    tables_ = distinct_tables_;
    table_of_ = distinct_of_;
    // Null makers mark tables kept as read; `to_sheet` then copies the frames' pixels without
    // mapping.
    makers_.resize(tables_.size());
  } else {
    clut_settings settings;
    settings.tables = most_tables_;
    settings.colour = colour_;
    clut_grouping grouping;
    if (!group_cluts(distinct_colours_, settings, grouping)) return false;
    table_of_.clear();
    // Grouping is per distinct table, then spread to each frame through its distinct index.
    for (std::size_t d : distinct_of_) table_of_.push_back(grouping.group_of[d]);
    for (std::size_t t = 0; t < grouping.tables; ++t) {
      std::vector<colour_count> colours;
      for (std::size_t d = 0; d < distinct_colours_.size(); ++d)
        if (grouping.group_of[d] == t) add_counts(colours, distinct_colours_[d]);
      auto maker = std::make_unique<palette_maker>(colour_);
      if (!maker->add_colours(colours) || !maker->finish()) return false;
      std::vector<color_entry> table = maker->palette().colors;
      // A palette with fewer than 16 colours is padded with black, keeping every table 16 entries
      // long.
      table.resize(table_entries, color_entry{0, 0, 0, 0});
      tables_.push_back(std::move(table));
      makers_.push_back(std::move(maker));
    }
  }
  // Records whether a table has mapped a frame yet; `to_sheet` passes the negation to `map`.
  mapped_.assign(tables_.size(), false);
  report(merged);
  return true;
}

void clut_pass::report(bool merged) const {
  bool quantized = false;
  for (const auto& maker : makers_)
    quantized = quantized || (maker && maker->palette().source == palette_source::quantized);
  to_both("\n  - Color tables: %zu for %zu frames%s%s", tables_.size(), table_of_.size(),
          merged ? ", merged" : "", quantized ? ", quantized" : "");
}

int clut_pass::make_tables(const command_line& parsed, colour_settings settings) {
  colour_mode_ = true;
  colour_ = std::move(settings);
  const std::vector<std::string>& names = parsed.input_names;
  clut_settings grouping_settings;
  grouping_settings.tables = most_tables_;
  grouping_settings.colour = colour_;
  std::vector<std::vector<colour_count>> items;
  for (const std::string& name : names) {
    to_both("\n  - Reading %s", name.c_str());
    frame_image frame = load_frame(name);
    if (!frame) return 1;
    // Each input is read twice: here only its reduced histogram is kept, and the histograms are
    // cleared before the second read to free memory.
    items.push_back(reduce_histogram(count_colours(frame, colour_), grouping_settings.histogram_limit));
  }
  clut_grouping grouping;
  if (!group_cluts(items, grouping_settings, grouping)) return 1;
  items.clear();
  table_of_ = grouping.group_of;
  for (std::size_t t = 0; t < grouping.tables; ++t)
    makers_.push_back(std::make_unique<palette_maker>(colour_));
  // Each table's palette from its frames as they are.
  for (std::size_t k = 0; k < names.size(); ++k) {
    frame_image frame = load_frame(names[k]);
    // Frames reach their table's maker in input order.
    if (!frame || !makers_[table_of_[k]]->add(frame)) return 1;
  }
  for (const auto& maker : makers_) {
    if (!maker->finish()) return 1;
    std::vector<color_entry> table = maker->palette().colors;
    table.resize(table_entries, color_entry{0, 0, 0, 0});
    tables_.push_back(std::move(table));
  }
  mapped_.assign(tables_.size(), false);
  report(false);
  return 0;
}

// Scans the earlier frames. With `table_of_` = {0, 1, 0}, first_of(1) is true and first_of(2) is
// false.
bool clut_pass::first_of(std::size_t k) const {
  for (std::size_t j = 0; j < k; ++j)
    if (table_of_[j] == table_of_[k]) return false;
  return true;
}

planned_palette clut_pass::summary() const {
  planned_palette summary;
  for (const auto& maker : makers_) {
    if (!maker) continue;
    const sheet_palette& palette = maker->palette();
    if (palette.source == palette_source::quantized) summary.source = palette_source::quantized;
    // Colours are summed over every table, not taken as the largest.
    summary.colors += static_cast<std::uint32_t>(palette.colors.size());
  }
  return summary;
}

bitmap_ptr load_for_sheet(const std::string& name, std::size_t k, palette_maker* colours,
                          clut_pass* cluts, bool* without_table, std::optional<bmp_fields>* header) {
  // In colour mode the frame is mapped as it is read, through its table's maker.
  if (cluts != nullptr && cluts->colour_mode())
    return load_input(name, cluts->maker_of(k), cluts->first_of(k), without_table);
  return load_input(name, colours, k == 0, without_table, header);
}

bitmap_ptr clut_pass::to_sheet(bitmap_ptr frame, std::size_t k, int& background_entry) {
  const std::size_t t = table_of_[k];
  bitmap_ptr source = std::move(frame);
  // Mapping happens only for tables that were grouped outside colour mode; a colour-mode frame was
  // already mapped when it was loaded.
  if (makers_[t] && !colour_mode_) {
    // Where the keyed background lies, to find its entry after mapping.
    std::uint32_t key_x = 0;
    std::uint32_t key_y = 0;
    bool keyed = false;
    // Entry 0 is not searched. The first pixel holding the keyed entry is remembered so its mapped
    // value can be read at the same spot; without such a pixel the background becomes -1.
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
  codec_status failure;
  allocation_messages messages;
  messages.failure = &failure;
  bitmap_ptr out = create_bitmap(source->width, source->height, 8, messages);
  if (!out) {
    report_codec_failure(failure);
    return nullptr;
  }
  // A TIM sheet's pixels are entries within their frame's table, whose
  // colours come first; a BMP or PNG sheet's are 16 * t + e.
  if (entries_only_) {
    std::copy(tables_[t].begin(), tables_[t].end(), out->colors.entries);
  } else {
    for (std::size_t table = 0; table < tables_.size(); ++table)
      std::copy(tables_[table].begin(), tables_[table].end(), out->colors.entries + table * table_entries);
  }
  // For example, table 2 in a BMP sheet gives base 32, so entry 5 becomes pixel 37. The mask keeps
  // only the low 4 bits.
  const std::uint8_t base = entries_only_ ? 0 : static_cast<std::uint8_t>(t * table_entries);
  for (std::uint32_t y = 0; y < source->height; ++y)
    for (std::uint32_t x = 0; x < source->width; ++x)
      out->rows[y][x] = static_cast<std::uint8_t>(base + (source->rows[y][x] & 0x0F));
  // The offset is added for both kinds of sheet, giving the number among the tables placed one
  // after another.
  if (background_entry >= 0) background_entry += static_cast<int>(t * table_entries);
  // A PNG sheet keeps each table's alpha (entry 0 transparent).
  if (colour_mode_ && colour_.keep_alpha) {
    // Entries default to opaque, and each table's own alpha is copied in at offset 16 * t.
    out->colors.alpha.assign(tables_.size() * table_entries, 255);
    for (std::size_t table = 0; table < makers_.size(); ++table) {
      const std::vector<std::uint8_t>& alpha = makers_[table]->palette().alpha;
      std::copy(alpha.begin(), alpha.end(),
                out->colors.alpha.begin() + static_cast<std::ptrdiff_t>(table * table_entries));
    }
  }
  return out;
}

}  // namespace brinzel
