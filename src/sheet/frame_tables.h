// The frame-table formats: one serializer each, over the records of
// sheet/frame_records.h, chosen by one table in sheet/frame_tables.cpp. A
// new format is its serializer's own file plus one enumerator below and one
// row (with its declaration) in that table.
#pragma once

#include <string>

#include "sheet/frame_records.h"

namespace brinzel {

// The frame table written beside the sheet: none, JSON with the frames
// keyed by name ("-m") or listed ("-ma"), or a C header ("-mc").
enum class frame_table_format { none, json_hash, json_array, c_header };

// Makes the whole text of a table. May throw std::bad_alloc (ordinary heap
// memory); the caller treats that like a refused write.
using table_serializer = std::string (*)(const table_records& records);

struct frame_table_kind {
  frame_table_format format;
  const char* extension;  // of the table's file, with its point
  table_serializer make;
};

// The row of `format` (not none).
[[nodiscard]] const frame_table_kind& frame_table_kind_of(frame_table_format format);

}  // namespace brinzel
