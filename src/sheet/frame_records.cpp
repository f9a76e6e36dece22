/*
 * Turns a sheet_plan into the plain records the serializers write. records_of copies the sheet's
 * and each frame's fields, derives where each cell lies in its untrimmed frame, and lets the
 * format's add_records add its own fields. It then gives every frame a unique text key and
 * resolves duplicate and animation references to those keys. Names pass through text_name before
 * they become keys, so keys are valid UTF-8.
 */
#include "sheet/frame_records.h"

#include <nlohmann/json.hpp>
#include <set>

#include "sheet/formats.h"

namespace brinzel {

std::string text_name(const std::string& name) {
  try {
    (void)nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return name;
  } catch (const nlohmann::json::type_error&) {
  }
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // Encodes the byte as a two-byte UTF-8 Latin-1 character: 0xE9 becomes 0xC3 0xA9.
      text += static_cast<char>(0xC0 | byte >> 6);
      text += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return text;
}

namespace {

// The last component of a path: a file beside the table as seen from it.
std::string file_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name`, or the first of name#2, name#3, ... that `free` accepts.
template <class F>
std::string first_free(const std::string& name, F free) {
  std::string candidate = name;
  // Takes the first unused name: "walk" taken gives "walk#2", then "walk#3".
  for (std::size_t n = 2; !free(candidate); ++n) candidate = name + "#" + std::to_string(n);
  return candidate;
}

// Keys from the names as text, so that two names that read alike after
// text_name still get keys of their own.
void set_keys(std::vector<frame_record>& frames) {
  std::vector<std::string> texts;
  for (const frame_record& f : frames) texts.push_back(text_name(f.file));
  const std::set<std::string> names(texts.begin(), texts.end());
  std::set<std::string> taken;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const std::string& text = texts[k];
    frames[k].key = first_free(text, [&](const std::string& key) {
      // A key is free when no earlier frame took it and it is the frame's own text or no frame's
      // text. So inputs "a", "a", "a#2" get "a", "a#3", "a#2", and the generated key never takes
      // another input's name.
      return taken.count(key) == 0 && (key == text || names.count(key) == 0);
    });
    taken.insert(frames[k].key);
  }
}

void set_untrimmed(frame_record& r) {
  // A resized frame is its own whole frame, so its cell starts at 0,0 and is the untrimmed size.
  if (r.resized) {
    r.in_untrimmed = {0, 0, r.w, r.h};
    r.untrimmed_w = r.w;
    r.untrimmed_h = r.h;
  } else {
    r.in_untrimmed = {r.source.x, r.source.y, r.w, r.h};
    r.untrimmed_w = r.source_size_w;
    r.untrimmed_h = r.source_size_h;
  }
  // Trimmed whenever the cell's size differs from the untrimmed size.
  r.shown_trimmed = r.w != r.untrimmed_w || r.h != r.untrimmed_h;
}

}  // namespace

table_records records_of(const sheet_plan& plan) {
  table_records table;
  sheet_record& sheet = table.sheet;
  sheet.file = plan.file;
  sheet.image = text_name(file_part(plan.file));
  sheet.version = BRINZEL_VERSION;
  if (!plan.preview.empty()) {
    sheet.preview = text_name(file_part(plan.preview));
    sheet.preview_scale = plan.preview_scale;
  }
  sheet.format = output_codec_of(plan.format).name;
  sheet.width = plan.stored_width;
  sheet.height = plan.height;
  sheet.bits = plan.bit_count;
  sheet.colors = color_count(plan.bit_count);
  sheet.rows = plan.rows;
  sheet.cluts = plan.clut_tables;
  sheet.packed = plan.packed;
  if (!plan.frames.empty()) {
    // Taken from the first frame; a plan with no frames leaves both at 0.
    sheet.padding = plan.frames.front().padding;
    sheet.extrusion = plan.frames.front().extrusion;
  }
  sheet.palette = plan.palette;
  for (const planned_frame& f : plan.frames) {
    frame_record r;
    r.index = f.index;
    r.file = f.name;
    r.x = f.cell.x;
    r.y = f.cell.y;
    r.w = f.cell.width;
    r.h = f.cell.height;
    r.row = f.row;
    r.column = f.column;
    r.resized = f.resized();
    r.source = f.kept;
    r.source_size_w = f.source_width;
    r.source_size_h = f.source_height;
    set_untrimmed(r);
    // Left empty for a single-table sheet so that no table number is recorded.
    if (plan.clut_tables > 0) r.clut = static_cast<std::uint32_t>(f.color_table);
    r.duplicate_of = f.duplicate_of;
    table.frames.push_back(std::move(r));
  }
  const output_codec& codec = output_codec_of(plan.format);
  // Runs once every frame record exists, so the format can fill each frame's own fields.
  if (codec.add_records != nullptr) codec.add_records(plan, table);
  set_keys(table.frames);
  for (frame_record& f : table.frames)
    if (f.duplicate_of) f.duplicate_of_key = table.frames[*f.duplicate_of].key;
  std::set<std::string> named;
  for (const planned_animation& a : plan.animations) {
    animation_record animation;
    animation.name =
        first_free(text_name(a.name), [&](const std::string& name) { return named.count(name) == 0; });
    named.insert(animation.name);
    // a.frames holds positions in plan.frames, which are also positions in table.frames.
    for (const std::size_t k : a.frames) animation.keys.push_back(table.frames[k].key);
    table.animations.push_back(std::move(animation));
  }
  return table;
}

}  // namespace brinzel
