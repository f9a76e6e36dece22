// Which frames of a 4-bit sheet share a colour table, when the sheet may
// hold several (-cluts#). Each item is a set of frames that must share one
// table (one frame; or, for palette frames, every frame with one table),
// given by its opaque colours with their pixel counts (count_colours).
//
// The grouping, in two steps:
//   1. Packing, without error: items in order of colour count, most first
//      (the lower index first on a tie), each into the group its colours
//      grow least while the group's colours still fit a table (`limit`
//      entries less the transparent entry 0; the earliest such group on a
//      tie), else into a new group. Groups that fit are exact: every pixel
//      keeps its colour.
//   2. Merging by error, only while there are more groups than `tables`:
//      agglomerative. Each group has a palette (its own colours when they
//      fit, else libimagequant's for its colours) and an error: the sum over
//      its colours of pixel count times the squared distance to the nearest
//      palette entry. Every step ranks all pairs of groups by an estimate of
//      what merging them adds (the error of drawing one group's colours with
//      the other's palette, the cheaper way round), quantizes the union of
//      the `probes` best-ranked pairs, and merges the pair whose union adds
//      the least real error (the better-ranked on a tie).
// Histograms larger than `histogram_limit` colours enter the estimates
// with their low bits cut until they fit; the sheet's palettes are made
// from the frames themselves.
//
// Groups are numbered by their first item; the result depends only on the
// items and the settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/palette.h"

namespace brinzel {

struct clut_settings {
  std::size_t tables = 1;   // the most tables the sheet may hold (1 .. 256)
  colour_settings colour;   // of every table; colour.limit entries each, entry 0 included
  std::size_t probes = 4;
  std::size_t histogram_limit = 1024;
};

struct clut_grouping {
  std::vector<std::size_t> group_of;  // per item: its table
  std::size_t tables = 0;
  bool exact = true;                  // every table holds its frames' colours exactly
  double error = 0;                   // the estimated total squared error (0 when exact)
};

// Groups `items` into at most settings.tables tables as above. False after
// the quantizer's message (memory).
[[nodiscard]] bool group_cluts(const std::vector<std::vector<colour_count>>& items,
                               const clut_settings& settings, clut_grouping& grouping);

// `colours` with the low bits of red, green and blue cut (each channel to
// the middle of its step, counts added) until at most `limit` colours
// remain; as they are when they already fit.
[[nodiscard]] std::vector<colour_count> reduce_histogram(std::vector<colour_count> colours,
                                                         std::size_t limit);

// The total squared error of drawing `colours` with the nearest entry of
// `palette` (keys; an empty palette draws nothing: 0).
[[nodiscard]] double drawing_error(const std::vector<colour_count>& colours,
                                   const std::vector<std::uint32_t>& palette);

}  // namespace brinzel
