// Packing rectangles into the smallest sheet: a MaxRects bin with the
// best-short-side-fit rule (J. Jylänki, "A Thousand Ways to Pack the Bin",
// 2010), and a search over sheet sizes around it.
//
// The bin keeps every maximal free rectangle (they overlap). A rectangle
// goes where the free rectangle it fits in leaves the least room along its
// shorter leftover side (ties: the least along the longer side, then the
// topmost, then the leftmost spot), at that free rectangle's top-left
// corner. Every free rectangle the new one overlaps is cut into the up to
// four maximal pieces around it, and pieces inside other free rectangles
// are dropped. No rotation.
//
// Items are packed in one fixed order, the packing key: the longer side
// first (largest first), then the shorter side (largest first), then the
// item's position in the list. The same items give the same placement on
// every machine: all arithmetic is on integers.
//
// Texture pages (an optional rule): the plane is covered by pages `page`
// wide and high whose left edges lie every `step_x` (which may be less than
// `page`: pages then overlap) and whose top edges every `page`, with one
// page starting at (phase_x, phase_y). An item must lie within one page,
// except for its first `lead` and last `spill` columns and rows (the
// margins around a frame). A spot that breaks the rule moves right (down)
// until the next page's edge meets the item's held part, inside the same
// free rectangle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brinzel::pack {

struct item_size {
  std::uint32_t width;
  std::uint32_t height;
};

struct spot {
  std::uint32_t x;
  std::uint32_t y;
};

struct page_rule {
  std::uint32_t page = 256;    // a page's width and height
  std::uint32_t step_x = 256;  // between the left edges of neighbouring pages
  std::uint32_t phase_x = 0;   // a page's left edge lies here (mod step_x)
  std::uint32_t phase_y = 0;   // a page's top edge lies here (mod page)
  std::uint32_t lead = 0;      // the columns and rows of an item allowed before its page
  std::uint32_t spill = 0;     // and after it
};

// Sides of a bin, of a sheet and of an item are at most this.
constexpr std::uint32_t largest_side = 1u << 30;

// One bin of fixed size. Positions and sizes are counted from its top-left.
class maxrects_bin {
 public:
  // width, height: at most largest_side. Nothing goes in the first
  // `margin` columns and rows.
  maxrects_bin(std::uint32_t width, std::uint32_t height, std::optional<page_rule> pages,
               std::uint32_t margin = 0);

  // Places an item of `size` by best-short-side fit. False when no free
  // rectangle holds it (the bin is then unchanged).
  [[nodiscard]] bool insert(item_size size, spot& placed);

 private:
  // Edges: left, top, right and bottom (past the last column and row).
  struct rect {
    std::int32_t x, y, r, b;
  };
  // Where an item of w x h goes inside free rectangle k, the page rule
  // kept; false when it does not fit there.
  [[nodiscard]] bool position_in(std::size_t k, std::int32_t w, std::int32_t h, rect& at) const;
  void cut_free_space(const rect& used);
  void remove_free(std::size_t k);

  // The free rectangles, one array per edge (the loops over them are the
  // packer's whole cost).
  std::vector<std::int32_t> x_, y_, r_, b_;
  std::vector<rect> pieces_;           // scratch for cut_free_space
  std::vector<std::size_t> touched_;   // scratch for cut_free_space
  std::vector<std::size_t> near_;      // scratch for cut_free_space
  std::optional<page_rule> pages_;
};

// The items' packing order (see the top): indices into `items`.
[[nodiscard]] std::vector<std::size_t> packing_order(const std::vector<item_size>& items);

struct sheet_limits {
  std::uint64_t max_width = largest_side;   // the largest sheet allowed
  std::uint64_t max_height = largest_side;
  bool power_of_two = false;              // both sides powers of two
  std::uint32_t margin = 0;               // columns and rows left empty at the top and left
  std::optional<page_rule> pages;
};

struct packing {
  bool fits = false;
  std::uint64_t width = 0;     // the sheet: the placed items' extent (from 0), or with
  std::uint64_t height = 0;    // power_of_two the powers of two holding it
  std::vector<spot> spots;     // per item, in the items' order
  std::vector<std::size_t> unplaced;  // when !fits: the items left out, in the items' order
};

// Packs every item into the smallest sheet the search finds: for several
// widths, each between the widest item and the limit, the least height
// that holds every item (by halving), the sheet cropped to what is used;
// the smallest area wins, then the squarer sheet, then the wider. When no
// sheet within the limits holds them all, `fits` is false and `unplaced`
// lists the items a sheet of the largest allowed size leaves out.
[[nodiscard]] packing pack_items(const std::vector<item_size>& items, const sheet_limits& limits);

}  // namespace brinzel::pack
