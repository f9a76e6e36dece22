// Where a sheet's palette came from, in colour mode.
#pragma once

namespace brinzel {

enum class palette_source { exact, quantized, file };

// "exact", "quantized" or "file", as the frame table names it.
constexpr const char* palette_source_name(palette_source source) {
  return source == palette_source::exact ? "exact" : source == palette_source::quantized ? "quantized" : "file";
}

}  // namespace brinzel
