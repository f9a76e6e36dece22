// Colour mode: one palette for the whole sheet, made by the tool from the
// frames (or read from a palette file), and every frame mapped to it.
//
// Pass 1 hands the maker every frame once, in input order (add); finish
// then fixes the palette. Pass 2 reads each frame again and maps it (map).
// The maker holds no frame between calls: only the colours it has counted
// and the quantizer's histogram.
//
// Pixels as the palette sees them:
//   - transparent: alpha below 128 (alpha channel, tRNS, 32-bit BMP alpha),
//     and entry 0 of a palette frame (its background). Every transparent
//     pixel becomes entry 0, whose colour is (0, 0, 0).
//   - opaque: the rest, with their red, green and blue; with `keep_alpha`
//     (PNG sheets) also their alpha from 128 to 255, else alpha 255. With
//     `fifteen_bits` (TIM sheets) each channel is first cut to its top five
//     bits (repeated below), so colours the console cannot tell apart are
//     one colour.
//
// The palette, in this order of preference:
//   - file (`fixed` not empty): the file's colours in its order; entry 0 is
//     the transparent one; an opaque pixel takes the nearest of the other
//     entries (squared distance over red, green, blue and alpha; the lowest
//     index on a tie).
//   - exact: when the distinct opaque colours plus entry 0 fit in `limit`
//     entries. Entries are handed out lowest index first, in the order the
//     colours first appear: frames in input order, each frame's pixels row
//     by row, left to right (a palette frame's by entry number). When the
//     first frame is a palette frame, each entry of its table that a pixel
//     of it uses keeps its index (below `limit`), and its colour is looked
//     up there by the frames after it.
//   - quantized: otherwise, libimagequant's histogram over every frame
//     (entry 0 added to it as a fixed colour), quantized once to `limit`
//     colours, each frame remapped with dithering when `dither` is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "colour/palette_source.h"
#include "image/bitmap.h"
#include "image/rgba.h"

namespace brinzel {

struct colour_settings {
  std::uint16_t bit_count = 8;  // of the sheet: 4 or 8
  std::uint32_t limit = 256;    // entries the palette may use, entry 0 included (2 .. 16 or 256)
  bool dither = false;
  bool fifteen_bits = false;
  bool keep_alpha = false;
  std::vector<color_entry> fixed;  // -pal: the file's colours
};

// One colour of a frame as the palette sees it (its key: red | green << 8 |
// blue << 16 | alpha << 24, alpha 255 unless `keep_alpha`; the channels cut
// to five bits with `fifteen_bits`) and how many pixels have it.
struct colour_count {
  std::uint32_t key = 0;
  std::uint64_t count = 0;
};

// The opaque colours of `frame` as the palette with `settings` sees them,
// in the order they first appear (a palette frame's by entry number), each
// with its pixel count; transparent pixels are left out. An RGBA frame is
// changed in place as palette_maker::add changes it.
[[nodiscard]] std::vector<colour_count> count_colours(frame_image& frame,
                                                      const colour_settings& settings);

// The squared distance between two keys over red, green, blue and alpha:
// what an opaque pixel's nearest entry is chosen by.
[[nodiscard]] std::uint32_t key_distance(std::uint32_t a, std::uint32_t b);

struct sheet_palette {
  palette_source source = palette_source::exact;
  std::vector<color_entry> colors;   // the entries in use, entry 0 first
  std::vector<std::uint8_t> alpha;   // one per entry: 0 for entry 0, 255 for opaque ones
  std::uint64_t distinct = 0;        // colours (red, green, blue) of the frames' visible pixels
};

class palette_maker {
 public:
  explicit palette_maker(colour_settings settings);
  ~palette_maker();
  palette_maker(const palette_maker&) = delete;
  palette_maker& operator=(const palette_maker&) = delete;

  // Pass 1: counts the frame's colours (an RGBA frame is changed in place:
  // transparent pixels become 0, 0, 0, 0, the others take their colour as
  // the palette sees it). False after the message when memory runs out.
  [[nodiscard]] bool add(frame_image& frame);
  // Pass 1 from colours already counted (count_colours), as if frames
  // holding them had been added: the exact palette hands out entries in
  // their order, the quantizer weighs each by its count. False after the
  // message when memory runs out.
  [[nodiscard]] bool add_colours(const std::vector<colour_count>& colours);
  // Fixes the palette once every frame was added. False after the message
  // when the quantizer fails.
  [[nodiscard]] bool finish();
  [[nodiscard]] const sheet_palette& palette() const { return palette_; }

  // Pass 2: the frame (as read again; an RGBA frame is changed in place) as
  // a new palette image at the sheet's bit depth holding the palette
  // (padded with 0, 0, 0, 0 to 16 or 256 entries), owned by the caller; its
  // palette's alpha (colors.alpha) is this one's when `keep_alpha` is set.
  // `first` is true for the first frame of the input list. Null after the
  // allocation message.
  [[nodiscard]] bitmap_ptr map(frame_image& frame, bool first);

 private:
  struct quantizer;
  bool start_quantizer();
  void count_distinct(std::uint32_t rgb);
  bool add_key(std::uint32_t key);
  std::uint8_t nearest(std::uint32_t key) const;
  std::uint8_t index_of(std::uint32_t key);
  bool remap_quantized(const std::uint8_t* rgba, bitmap& out);

  colour_settings settings_;
  sheet_palette palette_;
  bool first_added_ = false;
  bool overflow_ = false;                              // exact no longer fits
  std::unordered_map<std::uint32_t, std::uint8_t> exact_;  // colour -> entry
  std::vector<bool> taken_;                            // entries handed out
  std::vector<bool> kept_;                             // first frame's entries keeping their index
  static constexpr std::size_t few_colours = 1 << 15;
  std::unordered_set<std::uint32_t> rgb_few_;          // up to few_colours colours, for `distinct`
  std::vector<std::uint8_t> rgb_seen_;                 // then a bit per 24-bit colour
  std::unordered_map<std::uint32_t, std::uint8_t> nearest_cache_;
  std::unique_ptr<quantizer> quantizer_;
};

// "4,812": a count with a comma between each group of three digits.
[[nodiscard]] std::string grouped(std::uint64_t count);

}  // namespace brinzel
