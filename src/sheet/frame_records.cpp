#include "sheet/frame_records.h"

#include <set>

#include "sheet/formats.h"

namespace brinzel {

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
  for (std::size_t n = 2; !free(candidate); ++n) candidate = name + "#" + std::to_string(n);
  return candidate;
}

void set_keys(std::vector<frame_record>& frames) {
  std::set<std::string> names;
  for (const frame_record& f : frames) names.insert(f.file);
  std::set<std::string> taken;
  for (frame_record& f : frames) {
    f.key = first_free(f.file, [&](const std::string& key) {
      return taken.count(key) == 0 && (key == f.file || names.count(key) == 0);
    });
    taken.insert(f.key);
  }
}

void set_untrimmed(frame_record& r) {
  if (r.resized) {
    r.in_untrimmed = {0, 0, r.w, r.h};
    r.untrimmed_w = r.w;
    r.untrimmed_h = r.h;
  } else {
    r.in_untrimmed = {r.source.x, r.source.y, r.w, r.h};
    r.untrimmed_w = r.source_size_w;
    r.untrimmed_h = r.source_size_h;
  }
  r.shown_trimmed = r.w != r.untrimmed_w || r.h != r.untrimmed_h;
}

}  // namespace

table_records records_of(const sheet_plan& plan) {
  table_records table;
  sheet_record& sheet = table.sheet;
  sheet.file = plan.file;
  sheet.image = file_part(plan.file);
  sheet.version = BRINZEL_VERSION;
  if (!plan.preview.empty()) {
    sheet.preview = file_part(plan.preview);
    sheet.preview_scale = plan.preview_scale;
  }
  sheet.format = output_codec_of(plan.format).name;
  sheet.width = plan.stored_width;
  sheet.height = plan.height;
  sheet.bits = plan.bit_count;
  sheet.colors = color_count(plan.bit_count);
  sheet.rows = plan.rows;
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
    table.frames.push_back(std::move(r));
  }
  const output_codec& codec = output_codec_of(plan.format);
  if (codec.add_records != nullptr) codec.add_records(plan, table);
  set_keys(table.frames);
  std::set<std::string> named;
  for (const planned_animation& a : plan.animations) {
    animation_record animation;
    animation.name = first_free(a.name, [&](const std::string& name) { return named.count(name) == 0; });
    named.insert(animation.name);
    for (const std::size_t k : a.frames) animation.keys.push_back(table.frames[k].key);
    table.animations.push_back(std::move(animation));
  }
  return table;
}

}  // namespace brinzel
