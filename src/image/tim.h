// TIM texture files: one 15-bit colour lookup table (CLUT) and 4- or 8-bit
// pixels, both placed at (0, 0) unless the writer's tim_fields place them.
// Layout in image/tim.cpp; what the console does with it in console/vram.h.
#pragma once

#include <cstdint>
#include <cstdio>

#include "image/bitmap.h"
#include "image/tim_fields.h"
#include "console/vram.h"

namespace brinzel {

// The width a TIM file stores for an image `width` pixels wide: rounded up
// to whole 16-bit units of 2 (8-bit) or 4 (4-bit) pixels.
constexpr std::uint64_t tim_padded_width(std::uint32_t width, std::uint16_t bit_count) {
  return vram::units_for(width, bit_count) * vram::pixels_per_unit(bit_count);
}

// Writes the record as a TIM file from the start of `stream` (open for binary
// writing; left open), placed, keyed and in as many colour tables as
// `place` says (tim_fields{}: the usual file at (0, 0); several tables take
// their colours from place.clut_colors). Ok when the whole file was
// written, else one of (codec_fault): tim_no_stream (null stream, nothing
// written), write_depth, tim_too_wide, tim_too_high. What was written
// before a failure stays in the file.
[[nodiscard]] codec_status write_tim_file(const bitmap& image, const tim_fields& place,
                                          std::FILE* stream);

// Whether `image` placed as `place` says can be loaded: the colour table's
// X a multiple of 16, table (all its rows) and image inside video memory,
// the two not overlapping. Ok when so; else the first failed check
// (codec_fault):
//   tim_clut_x_step    colour table x
//   tim_clut_outside   entries, x, y
//   tim_cluts_outside  entries, rows, x, y (several tables)
//   tim_image_outside  units, rows, x, y
//   tim_overlap        image x, y, colour table x, y, tables (0 for one)
[[nodiscard]] codec_status check_tim_placement(const bitmap& image, const tim_fields& place);

}  // namespace brinzel
