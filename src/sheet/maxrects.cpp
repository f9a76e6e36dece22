#include "sheet/maxrects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brinzel::pack {

namespace {

// a mod m for m > 0, in 0 .. m - 1 also for negative a.
std::int64_t floor_mod(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The first position at or after `at` where `length` (of which the last
// `spill` may pass the page) lies within one page of pages `page` long
// whose edges lie every `step` from `phase`.
std::int64_t next_in_page(std::int64_t at, std::int64_t length, std::int64_t spill,
                          std::int64_t page, std::int64_t step, std::int64_t phase) {
  const std::int64_t held = length - spill;
  if (held <= 0) return at;
  const std::int64_t start = at - floor_mod(at - phase, step);
  if (at + held <= start + page) return at;
  return start + step;
}

}  // namespace

maxrects_bin::maxrects_bin(std::uint32_t width, std::uint32_t height, std::optional<page_rule> pages,
                           std::uint32_t margin)
    : pages_(pages) {
  x_.push_back(static_cast<std::int32_t>(std::min(margin, largest_side)));
  y_.push_back(static_cast<std::int32_t>(std::min(margin, largest_side)));
  r_.push_back(static_cast<std::int32_t>(std::min(width, largest_side)));
  b_.push_back(static_cast<std::int32_t>(std::min(height, largest_side)));
}

bool maxrects_bin::position_in(std::size_t k, std::int32_t w, std::int32_t h, rect& at) const {
  if (w > r_[k] - x_[k] || h > b_[k] - y_[k]) return false;
  std::int64_t x = x_[k];
  std::int64_t y = y_[k];
  if (pages_) {
    const page_rule& p = *pages_;
    const std::int64_t lead = p.lead;
    if (std::int64_t{w} - lead - p.spill > p.page || std::int64_t{h} - lead - p.spill > p.page)
      return false;
    x = next_in_page(x + lead, w - lead, p.spill, p.page, p.step_x, p.phase_x) - lead;
    y = next_in_page(y + lead, h - lead, p.spill, p.page, p.page, p.phase_y) - lead;
    if (x + w > r_[k] || y + h > b_[k]) return false;
  }
  at = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(x + w),
        static_cast<std::int32_t>(y + h)};
  return true;
}

bool maxrects_bin::insert(item_size size, spot& placed) {
  if (size.width > largest_side || size.height > largest_side) return false;
  const auto w = static_cast<std::int32_t>(size.width);
  const auto h = static_cast<std::int32_t>(size.height);
  bool found = false;
  rect best{};
  std::int32_t best_short = 0;
  std::int32_t best_long = 0;
  for (std::size_t k = 0; k < x_.size(); ++k) {
    rect at{};
    if (!position_in(k, w, h, at)) continue;
    const std::int32_t left_w = r_[k] - at.r;
    const std::int32_t left_h = b_[k] - at.b;
    const std::int32_t short_side = std::min(left_w, left_h);
    const std::int32_t long_side = std::max(left_w, left_h);
    const bool better =
        !found || short_side < best_short ||
        (short_side == best_short &&
         (long_side < best_long ||
          (long_side == best_long && (at.y < best.y || (at.y == best.y && at.x < best.x)))));
    if (better) {
      found = true;
      best = at;
      best_short = short_side;
      best_long = long_side;
    }
  }
  if (!found) return false;
  cut_free_space(best);
  placed = {static_cast<std::uint32_t>(best.x), static_cast<std::uint32_t>(best.y)};
  return true;
}

void maxrects_bin::remove_free(std::size_t k) {
  x_[k] = x_.back();
  y_[k] = y_.back();
  r_[k] = r_.back();
  b_[k] = b_.back();
  x_.pop_back();
  y_.pop_back();
  r_.pop_back();
  b_.pop_back();
}

void maxrects_bin::cut_free_space(const rect& used) {
  // An empty item takes no room.
  if (used.r == used.x || used.b == used.y) return;
  touched_.clear();
  for (std::size_t k = 0; k < x_.size(); ++k)
    if (used.x < r_[k] && x_[k] < used.r && used.y < b_[k] && y_[k] < used.b) touched_.push_back(k);
  pieces_.clear();
  // From the last: removing one moves the last rectangle, which is not one
  // still to be cut, into its place.
  for (std::size_t t = touched_.size(); t-- > 0;) {
    const std::size_t k = touched_[t];
    const rect f{x_[k], y_[k], r_[k], b_[k]};
    if (used.x > f.x) pieces_.push_back({f.x, f.y, used.x, f.b});
    if (used.r < f.r) pieces_.push_back({used.r, f.y, f.r, f.b});
    if (used.y > f.y) pieces_.push_back({f.x, f.y, f.r, used.y});
    if (used.b < f.b) pieces_.push_back({f.x, used.b, f.r, f.b});
    remove_free(k);
  }
  // No free rectangle lies inside another: an untouched one cannot lie in a
  // piece (the piece lies in the rectangle it came from), so only the
  // pieces need checking, against each other and the untouched ones. An
  // untouched one that holds a piece overlaps the pieces' bounding box:
  // those are found first, in one pass.
  rect box = used;
  for (const rect& p : pieces_)
    box = {std::min(box.x, p.x), std::min(box.y, p.y), std::max(box.r, p.r), std::max(box.b, p.b)};
  near_.clear();
  const std::size_t untouched = x_.size();
  for (std::size_t k = 0; k < untouched; ++k)
    if (x_[k] < box.r && box.x < r_[k] && y_[k] < box.b && box.y < b_[k]) near_.push_back(k);
  for (std::size_t a = 0; a < pieces_.size(); ++a) {
    const rect p = pieces_[a];
    const auto holds = [&p](const rect& q) { return q.x <= p.x && q.y <= p.y && q.r >= p.r && q.b >= p.b; };
    bool inside = false;
    for (std::size_t c = 0; c < pieces_.size() && !inside; ++c) {
      if (c == a) continue;
      const rect& q = pieces_[c];
      // Of two equal pieces the first stays.
      const bool equal = q.x == p.x && q.y == p.y && q.r == p.r && q.b == p.b;
      inside = equal ? c < a : holds(q);
    }
    for (std::size_t c = 0; c < near_.size() && !inside; ++c) {
      const std::size_t k = near_[c];
      inside = holds({x_[k], y_[k], r_[k], b_[k]});
    }
    if (inside) continue;
    x_.push_back(p.x);
    y_.push_back(p.y);
    r_.push_back(p.r);
    b_.push_back(p.b);
  }
}

std::vector<std::size_t> packing_order(const std::vector<item_size>& items) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&items](std::size_t a, std::size_t b) {
    const item_size& p = items[a];
    const item_size& q = items[b];
    const std::uint32_t p_long = std::max(p.width, p.height);
    const std::uint32_t q_long = std::max(q.width, q.height);
    if (p_long != q_long) return p_long > q_long;
    return std::min(p.width, p.height) > std::min(q.width, q.height);
  });
  return order;
}

namespace {

// One packing of the items in their order into a bin of width x height.
struct attempt {
  std::vector<spot> spots;            // per item
  std::vector<std::size_t> unplaced;  // items left out, in packing order
  std::uint64_t used_width = 0;
  std::uint64_t used_height = 0;
};

// Packs into a width x height bin. With `all_or_nothing`, stops at the
// first item that does not fit.
attempt pack_into(const std::vector<item_size>& items, const std::vector<std::size_t>& order,
                  std::uint64_t width, std::uint64_t height, const std::optional<page_rule>& pages,
                  std::uint32_t margin, bool all_or_nothing) {
  attempt result;
  result.spots.assign(items.size(), spot{0, 0});
  maxrects_bin bin(static_cast<std::uint32_t>(std::min<std::uint64_t>(width, largest_side)),
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(height, largest_side)), pages,
                   margin);
  for (const std::size_t k : order) {
    spot at{};
    if (!bin.insert(items[k], at)) {
      result.unplaced.push_back(k);
      if (all_or_nothing) return result;
      continue;
    }
    result.spots[k] = at;
    result.used_width = std::max<std::uint64_t>(result.used_width, std::uint64_t{at.x} + items[k].width);
    result.used_height = std::max<std::uint64_t>(result.used_height, std::uint64_t{at.y} + items[k].height);
  }
  return result;
}

std::uint64_t power_of_two_at_least(std::uint64_t n) {
  std::uint64_t p = 1;
  while (p < n) p *= 2;
  return p;
}

std::uint64_t power_of_two_at_most(std::uint64_t n) {
  std::uint64_t p = 1;
  while (p * 2 <= n) p *= 2;
  return p;
}

// True when a sheet of w1 x h1 is better than w2 x h2: smaller, then
// squarer, then wider.
bool better_sheet(std::uint64_t w1, std::uint64_t h1, std::uint64_t w2, std::uint64_t h2) {
  const std::uint64_t a1 = w1 * h1;
  const std::uint64_t a2 = w2 * h2;
  if (a1 != a2) return a1 < a2;
  // Squarer: long1 / short1 < long2 / short2.
  const std::uint64_t l1 = std::max(w1, h1), s1 = std::min(w1, h1);
  const std::uint64_t l2 = std::max(w2, h2), s2 = std::min(w2, h2);
  const long double r1 = static_cast<long double>(l1) * s2;
  const long double r2 = static_cast<long double>(l2) * s1;
  if (r1 != r2) return r1 < r2;
  return w1 > w2;
}

struct search {
  const std::vector<item_size>& items;
  const std::vector<std::size_t>& order;
  const sheet_limits& limits;
  packing best;

  // Keeps `a` (all placed) when its sheet, `width` x `height`, is better.
  void consider(attempt& a, std::uint64_t width, std::uint64_t height) {
    if (best.fits && !better_sheet(width, height, best.width, best.height)) return;
    best.fits = true;
    best.width = width;
    best.height = height;
    best.spots = std::move(a.spots);
  }

  // The least height (by halving between `low` and what a tall bin uses,
  // to within 1/256 of it) at which every item fits `width` wide.
  void try_width(std::uint64_t width, std::uint64_t low, std::uint64_t tall) {
    attempt a = pack_into(items, order, width, tall, limits.pages, limits.margin, true);
    if (!a.unplaced.empty()) return;
    std::uint64_t high = a.used_height;
    consider(a, a.used_width, a.used_height);
    while (low < high && (high - low) * 256 > high) {
      const std::uint64_t mid = low + (high - low) / 2;
      attempt b = pack_into(items, order, width, mid, limits.pages, limits.margin, true);
      if (b.unplaced.empty()) {
        high = b.used_height;
        consider(b, b.used_width, b.used_height);
      } else {
        low = mid + 1;
      }
    }
  }

  // Powers of two: for each width the least power-of-two height that holds
  // every item.
  void try_power_of_two_width(std::uint64_t width, std::uint64_t low, std::uint64_t tall) {
    for (std::uint64_t height = power_of_two_at_least(low); height <= tall; height *= 2) {
      if (best.fits && !better_sheet(width, height, best.width, best.height)) return;
      attempt a = pack_into(items, order, width, height, limits.pages, limits.margin, true);
      if (a.unplaced.empty()) {
        consider(a, width, height);
        return;
      }
    }
  }
};

// The items' sizes summed up; the widest and tallest with the margin.
struct item_totals {
  std::uint64_t area = 0;
  std::uint64_t widest = 0;
  std::uint64_t tallest = 0;
  std::uint64_t sum_w = 0;
  std::uint64_t sum_h = 0;
};

item_totals totals_of(const std::vector<item_size>& items, std::uint32_t margin) {
  item_totals t;
  for (const item_size& s : items) {
    t.area += std::uint64_t{s.width} * s.height;
    t.widest = std::max<std::uint64_t>(t.widest, s.width);
    t.tallest = std::max<std::uint64_t>(t.tallest, s.height);
    t.sum_w += s.width;
    t.sum_h += s.height;
  }
  // The margin counts with the widest and tallest item.
  t.widest += margin;
  t.tallest += margin;
  return t;
}

// The largest bin the search tries: within the limits, and no larger than
// what a row (or column) of every item, each on a page of its own, needs,
// which is always wide (high) enough.
struct bin_size {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

bin_size largest_bin(std::size_t count, const item_totals& t, const sheet_limits& limits) {
  const std::uint64_t slack =
      limits.pages ? std::uint64_t{limits.pages->step_x + limits.pages->page} * count : 0;
  const auto bound = [&limits](std::uint64_t limit, std::uint64_t enough) {
    limit = std::min<std::uint64_t>(limit, largest_side);
    if (!limits.power_of_two) return std::min(limit, enough);
    return power_of_two_at_most(std::max<std::uint64_t>(std::min(limit, power_of_two_at_least(enough)), 1));
  };
  return {bound(limits.max_width, limits.margin + t.sum_w + slack),
          bound(limits.max_height, limits.margin + t.sum_h + slack)};
}

// Power-of-two sheets: every power-of-two width from the widest item's up
// to the largest bin's, each with its least power-of-two height.
packing search_powers_of_two(search& s, const item_totals& t, bin_size largest) {
  for (std::uint64_t width = power_of_two_at_least(t.widest); width <= largest.width; width *= 2) {
    const std::uint64_t low = std::max(t.tallest, (t.area + width - 1) / width);
    s.try_power_of_two_width(width, low, largest.height);
  }
  return std::move(s.best);
}

// Seven widths around the side of a square of the items' area, from
// 2^(-3/8) (0.77) to 2^(3/8) (1.30) times it, spaced by a factor of
// 2^(1/8), each at least the widest item's width and what the height
// limit asks for, and within the width limit. When none holds every item
// (a tight height limit), wider ones by the same factor up to the limit.
packing search_widths(search& s, const item_totals& t, bin_size largest) {
  const double side = std::sqrt(static_cast<double>(t.area));
  const std::uint64_t narrowest =
      std::min(std::max(t.widest, (t.area + largest.height - 1) / largest.height), largest.width);
  std::vector<std::uint64_t> widths;
  for (int k = -3; k <= 3; ++k) {
    const auto w = static_cast<std::uint64_t>(side * std::pow(2.0, k / 8.0));
    widths.push_back(std::clamp(w, narrowest, largest.width));
  }
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end()), widths.end());
  for (const std::uint64_t width : widths) {
    const std::uint64_t low = std::max(t.tallest, (t.area + width - 1) / width);
    s.try_width(width, low, largest.height);
  }
  for (double w = static_cast<double>(widths.back()); !s.best.fits;) {
    w = std::min(w * std::pow(2.0, 1.0 / 8.0) + 1, static_cast<double>(largest.width));
    const auto width = static_cast<std::uint64_t>(w);
    // At the width limit the first, tall bin is the one checked before the
    // search, which holds every item: the loop ends there at the latest.
    s.try_width(width, std::max(t.tallest, (t.area + width - 1) / width), largest.height);
  }
  return std::move(s.best);
}

}  // namespace

packing pack_items(const std::vector<item_size>& items, const sheet_limits& limits) {
  const std::vector<std::size_t> order = packing_order(items);
  const item_totals totals = totals_of(items, limits.margin);
  const bin_size largest = largest_bin(items.size(), totals, limits);
  // The largest sheet allowed must hold every item.
  packing result;
  {
    attempt whole = pack_into(items, order, largest.width, largest.height, limits.pages, limits.margin, false);
    if (!whole.unplaced.empty()) {
      result.unplaced = std::move(whole.unplaced);
      std::sort(result.unplaced.begin(), result.unplaced.end());
      return result;
    }
  }
  if (items.empty() || totals.area == 0) {
    result.fits = true;
    result.spots.assign(items.size(), spot{limits.margin, limits.margin});
    result.width = result.height = limits.margin;
    if (limits.power_of_two) result.width = result.height = power_of_two_at_least(limits.margin);
    return result;
  }
  search s{items, order, limits, packing{}};
  return limits.power_of_two ? search_powers_of_two(s, totals, largest) : search_widths(s, totals, largest);
}

}  // namespace brinzel::pack
