#include "colour/clut_groups.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace brinzel {

namespace {

constexpr double unreachable = std::numeric_limits<double>::infinity();

// The union of two histograms: counts added, `a`'s colours first.
std::vector<colour_count> joined(const std::vector<colour_count>& a,
                                 const std::vector<colour_count>& b) {
  std::vector<colour_count> out = a;
  std::unordered_map<std::uint32_t, std::size_t> slot;
  for (std::size_t k = 0; k < out.size(); ++k) slot.emplace(out[k].key, k);
  for (const colour_count& colour : b) {
    const auto [found, added] = slot.emplace(colour.key, out.size());
    if (added) out.push_back({colour.key, 0});
    out[found->second].count += colour.count;
  }
  return out;
}

}  // namespace

std::vector<colour_count> reduce_histogram(std::vector<colour_count> colours, std::size_t limit) {
  for (unsigned shift = 1; colours.size() > limit && shift < 8; ++shift) {
    std::vector<colour_count> out;
    std::unordered_map<std::uint32_t, std::size_t> slot;
    const std::uint32_t keep = 0xFFu << shift & 0xFFu;
    const std::uint32_t middle = 1u << (shift - 1);
    for (const colour_count& colour : colours) {
      std::uint32_t key = colour.key & 0xFF000000u;
      for (int c = 0; c < 24; c += 8) key |= ((colour.key >> c & keep) | middle) << c;
      const auto [found, added] = slot.emplace(key, out.size());
      if (added) out.push_back({key, 0});
      out[found->second].count += colour.count;
    }
    colours = std::move(out);
  }
  return colours;
}

namespace {

// A group being formed: its items, its exact colours while they fit a
// table, its (reduced) histogram, palette and error.
struct group {
  std::vector<std::size_t> items;
  bool fits = true;
  std::unordered_set<std::uint32_t> keys;  // exact colours, kept while `fits`
  std::vector<colour_count> colours;
  std::vector<std::uint32_t> palette;
  double error = 0;
  std::size_t id = 0;
};

class grouper {
 public:
  explicit grouper(const clut_settings& settings)
      : settings_(settings), room_(settings.colour.limit - 1) {}

  // Gives `g` its palette and error from its histogram. False after the
  // quantizer's message.
  bool settle(group& g) const {
    g.palette.clear();
    if (g.colours.size() <= room_) {
      for (const colour_count& colour : g.colours) g.palette.push_back(colour.key);
      g.error = 0;
      return true;
    }
    palette_maker maker(settings_.colour);
    if (!maker.add_colours(g.colours) || !maker.finish()) return false;
    const sheet_palette& made = maker.palette();
    for (std::size_t i = 1; i < made.colors.size(); ++i) {
      const color_entry& c = made.colors[i];
      g.palette.push_back(std::uint32_t{c.red} | std::uint32_t{c.green} << 8 |
                          std::uint32_t{c.blue} << 16 | std::uint32_t{made.alpha[i]} << 24);
    }
    g.error = drawing_error(g.colours, g.palette);
    return true;
  }

  // `a` and `b` as one group (not settled).
  group merged(const group& a, const group& b) const {
    group out;
    out.items = a.items;
    out.items.insert(out.items.end(), b.items.begin(), b.items.end());
    std::sort(out.items.begin(), out.items.end());
    out.fits = a.fits && b.fits;
    if (out.fits) {
      out.keys = a.keys;
      out.keys.insert(b.keys.begin(), b.keys.end());
      out.fits = out.keys.size() <= room_;
      if (!out.fits) out.keys.clear();
    }
    out.colours = reduce_histogram(joined(a.colours, b.colours), settings_.histogram_limit);
    return out;
  }

  // What merging adds by the estimate: one group drawn with the other's
  // palette, the cheaper way round; 0 when the union fits a table.
  double estimate(const group& a, const group& b) const {
    if (a.fits && b.fits) {
      std::size_t extra = 0;
      for (std::uint32_t key : b.keys) extra += a.keys.count(key) == 0 ? 1 : 0;
      if (a.keys.size() + extra <= room_) return 0;
    }
    const double a_in_b = drawing_error(a.colours, b.palette) - a.error;
    const double b_in_a = drawing_error(b.colours, a.palette) - b.error;
    return std::min(a_in_b, b_in_a);
  }

  const clut_settings& settings_;
  const std::size_t room_;  // opaque colours a table holds
};

// A pair of groups by the estimate of what merging them adds.
struct pair_rank {
  double estimate;
  std::size_t i;
  std::size_t j;
};

// The better-ranked first: lower estimate, then lower indices.
bool by_rank(const pair_rank& a, const pair_rank& b) {
  if (a.estimate != b.estimate) return a.estimate < b.estimate;
  return a.i != b.i ? a.i < b.i : a.j < b.j;
}

// Step 1: every item into the group its colours grow least.
std::vector<group> pack(const std::vector<std::vector<colour_count>>& items, std::size_t room,
                        std::size_t histogram_limit) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return items[a].size() > items[b].size();
  });
  std::vector<group> groups;
  for (std::size_t item : order) {
    const std::vector<colour_count>& colours = items[item];
    std::size_t best = groups.size();
    std::size_t best_growth = room + 1;
    if (colours.size() <= room) {
      for (std::size_t k = 0; k < groups.size(); ++k) {
        if (!groups[k].fits) continue;
        std::size_t growth = 0;
        for (const colour_count& colour : colours) growth += groups[k].keys.count(colour.key) == 0;
        if (groups[k].keys.size() + growth <= room && growth < best_growth) {
          best = k;
          best_growth = growth;
        }
      }
    }
    if (best == groups.size()) groups.emplace_back();
    group& g = groups[best];
    g.items.push_back(item);
    g.colours = joined(g.colours, colours);
    if (colours.size() > room) {
      g.fits = false;
    } else {
      for (const colour_count& colour : colours) g.keys.insert(colour.key);
    }
  }
  for (group& g : groups) {
    std::sort(g.items.begin(), g.items.end());
    // Each group's histogram in item order, so that colours are met in the
    // order the frames show them.
    g.colours.clear();
    for (std::size_t item : g.items) g.colours = joined(g.colours, items[item]);
    g.colours = reduce_histogram(std::move(g.colours), histogram_limit);
  }
  return groups;
}

}  // namespace

double drawing_error(const std::vector<colour_count>& colours,
                     const std::vector<std::uint32_t>& palette) {
  double total = 0;
  for (const colour_count& colour : colours) {
    if (palette.empty()) return unreachable;
    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    for (std::uint32_t entry : palette) best = std::min(best, key_distance(colour.key, entry));
    total += static_cast<double>(best) * static_cast<double>(colour.count);
  }
  return total;
}

namespace {

// Step 2: merging by error, until at most `tables` of `groups` are alive.
// Estimates are kept for every pair and renewed for the pairs of a merged
// group; real merges are kept by the pair's ids (a group that changes gets
// a new id from `next_id`). False after the quantizer's message.
bool merge_by_error(const grouper& g, std::size_t tables, std::size_t probes,
                    std::vector<group>& groups, std::vector<bool>& alive, std::size_t& next_id) {
  std::size_t living = groups.size();
  std::vector<std::vector<double>> estimates(groups.size(), std::vector<double>(groups.size(), 0));
  for (std::size_t i = 0; i < groups.size(); ++i)
    for (std::size_t j = i + 1; j < groups.size(); ++j) estimates[i][j] = g.estimate(groups[i], groups[j]);
  std::map<std::pair<std::size_t, std::size_t>, group> tried;
  while (living > tables) {
    std::vector<pair_rank> ranks;
    for (std::size_t i = 0; i < groups.size(); ++i)
      for (std::size_t j = i + 1; j < groups.size(); ++j)
        if (alive[i] && alive[j]) ranks.push_back({estimates[i][j], i, j});
    const std::size_t probed = std::min(std::max<std::size_t>(probes, 1), ranks.size());
    std::partial_sort(ranks.begin(), ranks.begin() + static_cast<std::ptrdiff_t>(probed),
                      ranks.end(), by_rank);
    std::size_t chosen = 0;
    double chosen_cost = unreachable;
    for (std::size_t p = 0; p < probed; ++p) {
      const group& a = groups[ranks[p].i];
      const group& b = groups[ranks[p].j];
      const std::pair<std::size_t, std::size_t> key{a.id, b.id};
      auto found = tried.find(key);
      if (found == tried.end()) {
        group union_of = g.merged(a, b);
        if (!g.settle(union_of)) return false;
        found = tried.emplace(key, std::move(union_of)).first;
      }
      const double cost = found->second.error - a.error - b.error;
      if (cost < chosen_cost) {
        chosen_cost = cost;
        chosen = p;
      }
    }
    const std::size_t i = ranks[chosen].i;
    const std::size_t j = ranks[chosen].j;
    const auto found = tried.find({groups[i].id, groups[j].id});
    groups[i] = std::move(found->second);
    groups[i].id = next_id++;
    tried.erase(found);
    alive[j] = false;
    --living;
    for (std::size_t k = 0; k < groups.size(); ++k) {
      if (!alive[k] || k == i) continue;
      estimates[std::min(i, k)][std::max(i, k)] = g.estimate(groups[std::min(i, k)], groups[std::max(i, k)]);
    }
  }
  return true;
}

// The living groups as the result, tables numbered by their first item.
clut_grouping numbered(const std::vector<group>& groups, const std::vector<bool>& alive,
                       std::size_t item_count) {
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < groups.size(); ++k)
    if (alive[k] && !groups[k].items.empty()) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return groups[a].items.front() < groups[b].items.front();
  });
  clut_grouping grouping;
  grouping.group_of.assign(item_count, 0);
  grouping.tables = order.size();
  for (std::size_t t = 0; t < order.size(); ++t) {
    const group& each = groups[order[t]];
    for (std::size_t item : each.items) grouping.group_of[item] = t;
    grouping.exact = grouping.exact && each.fits;
    grouping.error += each.error;
  }
  return grouping;
}

}  // namespace

bool group_cluts(const std::vector<std::vector<colour_count>>& items, const clut_settings& settings,
                 clut_grouping& grouping) {
  const grouper g(settings);
  std::vector<group> groups = pack(items, g.room_, settings.histogram_limit);
  std::size_t next_id = 0;
  for (group& each : groups) {
    each.id = next_id++;
    if (!g.settle(each)) return false;
  }
  std::vector<bool> alive(groups.size(), true);
  if (!merge_by_error(g, std::max<std::size_t>(settings.tables, 1), settings.probes, groups, alive,
                      next_id))
    return false;
  grouping = numbered(groups, alive, items.size());
  return true;
}

}  // namespace brinzel
