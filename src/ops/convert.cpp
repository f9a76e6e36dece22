#include "ops/convert.h"

#include "ops/detect.h"

namespace brinzel {

namespace {

// Pixels within tolerance of black take the index of the first black entry.
// Without one, the entry of the first such pixel (rows from the top, left to
// right) is blackened and serves from then on; its reserved byte is kept.
// Returns the black entry, or -1 when there was none.
int convert_to_black(bitmap& image, std::int32_t tolerance) {
  const std::uint32_t entries = color_count(image.bit_count);
  bool have_black = false;
  std::uint8_t black = 0;
  for (std::uint32_t i = 0; i < entries && !have_black; ++i) {
    const color_entry& entry = image.colors.entries[i];
    if (entry.red == 0 && entry.green == 0 && entry.blue == 0) {
      have_black = true;
      black = static_cast<std::uint8_t>(i);
    }
  }

  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* pixels = image.rows[y];
    for (std::uint32_t x = 0; x < image.width; ++x) {
      color_entry& entry = image.colors.entries[pixels[x]];
      if (!within_tolerance(color_distance(entry), tolerance)) continue;
      if (!have_black) {
        entry.red = entry.green = entry.blue = 0;
        black = pixels[x];
        have_black = true;
      }
      pixels[x] = black;
    }
  }
  return have_black ? black : -1;
}

// Pixels within tolerance of the reference entry take its index.
void convert_to_reference(bitmap& image, std::uint8_t reference, std::int32_t tolerance) {
  const color_entry background = image.colors.entries[reference];
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint8_t* pixels = image.rows[y];
    for (std::uint32_t x = 0; x < image.width; ++x) {
      if (pixels[x] == reference) continue;
      if (within_tolerance(color_distance(image.colors.entries[pixels[x]], background), tolerance))
        pixels[x] = reference;
    }
  }
}

}  // namespace

int convert_tolerance(bitmap& image, background source, std::int32_t tolerance,
                      std::uint8_t default_entry) {
  if (image.width == 0 || image.height == 0) return -1;
  if (source == background::black) return convert_to_black(image, tolerance);
  // Type 1 keys on the top-left pixel, read before anything changes; any
  // other type on the default entry (entry 0 unless the run chose another).
  const std::uint8_t reference = source == background::pixel ? image.rows[0][0] : default_entry;
  convert_to_reference(image, reference, tolerance);
  return reference;
}

}  // namespace brinzel
