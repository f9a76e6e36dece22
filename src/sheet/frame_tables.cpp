/*
 * Maps each frame-table format to its file extension and serializer through a constant table,
 * which frame_table_kind_of searches from the start.
 */
#include "sheet/frame_tables.h"

namespace brinzel {

// The serializers, each in its own file.
std::string json_hash_frame_table(const table_records& records);
std::string json_array_frame_table(const table_records& records);
std::string c_header_frame_table(const table_records& records);

namespace {

constexpr frame_table_kind kinds[] = {
    {frame_table_format::json_hash, ".json", json_hash_frame_table},
    {frame_table_format::json_array, ".json", json_array_frame_table},
    {frame_table_format::c_header, ".h", c_header_frame_table},
};

}  // namespace

const frame_table_kind& frame_table_kind_of(frame_table_format format) {
  for (const frame_table_kind& kind : kinds)
    if (kind.format == format) return kind;
  // A format without a row, such as none, falls back to the first row: JSON keyed by name.
  return kinds[0];
}

}  // namespace brinzel
