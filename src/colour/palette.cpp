/*
 * Turns frames into colour keys, builds one colour table from a set of frames and redraws each
 * frame with it. Pixels become 32-bit keys through key_of, with every pixel below the alpha
 * threshold folded into key 0. count_colours tallies a frame's keys. A palette_maker collects keys
 * through add or add_colours, keeping an exact table in exact_ and taken_ until more colours
 * arrive than entries, and, unless a fixed table is set, also feeds libimagequant's histogram.
 * finish then settles on the fixed, exact or quantized table, and map, which needs finish first,
 * writes each frame's indices through index_of or the quantizer's remap.
 */
#include "colour/palette.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <cstring>

#include "base/report.h"
#include "image/codec_messages.h"
#include "image/alloc.h"
#include "image/bmp.h"

namespace brinzel {

namespace {

// A pixel as the palette sees it, packed red | green << 8 | blue << 16 |
// alpha << 24; 0 is the transparent pixel (every other key has alpha 128
// or more).
constexpr std::uint32_t transparent_key = 0;
// Pixels with alpha below this become the transparent key, so every other key has its top byte at
// 128 or more and never equals 0.
constexpr std::uint8_t alpha_threshold = 128;

// Keeps the top five bits and repeats their top three in the low bits, so 255 stays 255, 8 stays 8
// and 7 becomes 0. Applying it twice gives the same value.
std::uint8_t five_bits(std::uint8_t c) {
  const unsigned top = c >> 3;
  return static_cast<std::uint8_t>(top << 3 | top >> 2);
}

// Example: r 10, g 20, b 30, a 200 with keep_alpha off gives 0xFF1E140A. With keep_alpha on, the
// top byte stays 0xC8.
std::uint32_t key_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a,
                     const colour_settings& s) {
  if (a < alpha_threshold) return transparent_key;
  if (!s.keep_alpha) a = 255;
  if (s.fifteen_bits) {
    r = five_bits(r);
    g = five_bits(g);
    b = five_bits(b);
  }
  return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
}

// Alpha is dropped here; callers keep it in the palette's separate alpha list.
color_entry color_of(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key >> 16), 0};
}

// Keys of a palette frame's entries: entry 0 and entries whose tRNS alpha
// is below 128 are transparent.
std::vector<std::uint32_t> entry_keys(const bitmap& image, const colour_settings& s) {
  // Entry 0 stays transparent whatever colour it holds. Entries past the end of the alpha list
  // count as opaque (255).
  const std::uint32_t n = color_count(image.bit_count);
  std::vector<std::uint32_t> keys(n, transparent_key);
  const std::vector<std::uint8_t>& alpha = image.colors.alpha;
  for (std::uint32_t i = 1; i < n; ++i) {
    const color_entry& c = image.colors.entries[i];
    keys[i] = key_of(c.red, c.green, c.blue, i < alpha.size() ? alpha[i] : 255, s);
  }
  return keys;
}

// Turns every pixel of an RGBA frame into its key's bytes, in place.
void normalise(rgba_image& image, const colour_settings& s) {
  // Because five_bits and the alpha rule give the same result when applied again, normalising an
  // already normalised frame leaves it unchanged, so count_colours, add and map may each normalise
  // the same frame.
  const std::size_t count = std::size_t{image.width} * image.height;
  for (std::size_t k = 0; k < count; ++k) {
    std::uint8_t* p = image.pixels + 4 * k;
    const std::uint32_t key = key_of(p[0], p[1], p[2], p[3], s);
    p[0] = static_cast<std::uint8_t>(key);
    p[1] = static_cast<std::uint8_t>(key >> 8);
    p[2] = static_cast<std::uint8_t>(key >> 16);
    p[3] = static_cast<std::uint8_t>(key >> 24);
  }
}

// Reads back the four bytes in the order normalise and expand write them.
std::uint32_t key_at(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Blocks from allocate are handed back through release when the owning pointer goes.
struct pixel_block_deleter {
  void operator()(std::uint8_t* block) const noexcept { release(block); }
};
using pixel_block = std::unique_ptr<std::uint8_t, pixel_block_deleter>;

// An RGBA copy of a palette frame, its pixels as keys. Null after the
// message when it cannot be had.
pixel_block expand(const bitmap& image, const std::vector<std::uint32_t>& keys) {
  // The copy holds four bytes per pixel in row order, the layout liq_image_create_rgba is given.
  const std::size_t count = std::size_t{image.width} * image.height;
  pixel_block block(allocate<std::uint8_t>(count * 4));
  if (!block) {
    to_both("\n-E- NULL pointer returned for pixel row array");
    return nullptr;
  }
  std::uint8_t* out = block.get();
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x, out += 4) {
      const std::uint32_t key = keys[image.rows[y][x]];
      out[0] = static_cast<std::uint8_t>(key);
      out[1] = static_cast<std::uint8_t>(key >> 8);
      out[2] = static_cast<std::uint8_t>(key >> 16);
      out[3] = static_cast<std::uint8_t>(key >> 24);
    }
  return block;
}

void report_quantizer(int error) {
  to_both("\n-E- The colour quantizer failed (libimagequant error %d)", error);
}

}  // namespace

// Sums squared differences over all four bytes, alpha included: opaque grey 10 against grey 13
// gives 3 × 9 = 27. The largest possible sum, 4 × 255², fits easily in 32 bits.
std::uint32_t key_distance(std::uint32_t a, std::uint32_t b) {
  std::uint32_t sum = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF);
    sum += static_cast<std::uint32_t>(d * d);
  }
  return sum;
}

// slot maps each key to its place in colours, so colours come out in order of first appearance.
// Transparent keys and palette entries no pixel uses add nothing. For a palette frame, entries
// sharing one key are summed into a single colour. An RGBA frame is normalised in place first.
std::vector<colour_count> count_colours(frame_image& frame, const colour_settings& settings) {
  std::vector<colour_count> colours;
  std::unordered_map<std::uint32_t, std::size_t> slot;
  const auto count = [&](std::uint32_t key, std::uint64_t pixels) {
    if (key == transparent_key || pixels == 0) return;
    const auto [found, added] = slot.emplace(key, colours.size());
    if (added) colours.push_back({key, 0});
    colours[found->second].count += pixels;
  };
  if (frame.indexed) {
    const bitmap& image = *frame.indexed;
    const std::vector<std::uint32_t> keys = entry_keys(image, settings);
    std::vector<std::uint64_t> used(keys.size(), 0);
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) ++used[image.rows[y][x]];
    for (std::uint32_t i = 0; i < keys.size(); ++i) count(keys[i], used[i]);
  } else if (frame.rgba) {
    rgba_image& image = *frame.rgba;
    normalise(image, settings);
    const std::size_t pixels = std::size_t{image.width} * image.height;
    for (std::size_t k = 0; k < pixels; ++k) count(key_at(image.pixels + 4 * k), 1);
  }
  return colours;
}

// libimagequant's state: settings, the histogram of pass 1 and the result.
struct palette_maker::quantizer {
  liq_attr* attr = nullptr;
  liq_histogram* histogram = nullptr;
  liq_result* result = nullptr;
  ~quantizer() {
    if (result != nullptr) liq_result_destroy(result);
    if (histogram != nullptr) liq_histogram_destroy(histogram);
    if (attr != nullptr) liq_attr_destroy(attr);
  }
};

// taken_ has one flag per table entry, with entry 0 reserved for transparency. kept_ covers every
// 8-bit source index.
palette_maker::palette_maker(colour_settings settings)
    : settings_(std::move(settings)), taken_(settings_.limit, false), kept_(256, false) {
  taken_[0] = true;
}

palette_maker::~palette_maker() = default;

// rgb_seen_ has 2^21 bytes, one bit per 24-bit colour: byte rgb >> 3, bit rgb & 7. Once it is in
// use, rgb_few_ is emptied and only the bits are consulted. palette_.distinct counts each
// red-green-blue value once, whatever its alpha.
void palette_maker::count_distinct(std::uint32_t rgb) {
  // Colours are counted by red, green and blue alone (a count over alpha
  // too could need a set as large as the frames): in a set while they are
  // few, so that the many makers of a sheet of many tables stay small, then
  // in a bit per 24-bit colour (2 MiB), which such a set would outgrow.
  if (rgb_seen_.empty()) {
    if (!rgb_few_.insert(rgb).second) return;
    ++palette_.distinct;
    if (rgb_few_.size() <= few_colours) return;
    rgb_seen_.assign(std::size_t{1} << 21, 0);
    for (const std::uint32_t seen : rgb_few_)
      rgb_seen_[seen >> 3] = static_cast<std::uint8_t>(rgb_seen_[seen >> 3] | 1u << (seen & 7));
    rgb_few_ = {};
    return;
  }
  std::uint8_t& bits = rgb_seen_[rgb >> 3];
  if ((bits >> (rgb & 7) & 1) == 0) {
    bits = static_cast<std::uint8_t>(bits | 1u << (rgb & 7));
    ++palette_.distinct;
  }
}

// Always returns true. A new key takes the lowest free entry: with limit 16, fifteen distinct keys
// fill entries 1 to 15, and the sixteenth sets overflow_ and drops exact_, after which only
// distinct counting goes on.
bool palette_maker::add_key(std::uint32_t key) {
  if (key == transparent_key) return true;
  count_distinct(key & 0xFFFFFF);
  if (overflow_ || !settings_.fixed.empty() || exact_.count(key) != 0) return true;
  const auto free = std::find(taken_.begin(), taken_.end(), false);
  if (free == taken_.end()) {
    overflow_ = true;
    exact_.clear();
    return true;
  }
  *free = true;
  exact_.emplace(key, static_cast<std::uint8_t>(free - taken_.begin()));
  return true;
}

// The quantizer is created on first use and then reused. The colour limit passed to it includes
// the fixed transparent colour. With fifteen_bits, a posterization of 3 bits matches the 5-bit cut
// of key_of.
bool palette_maker::start_quantizer() {
  if (quantizer_) return true;
  // One thread, like the rest of the program: on a machine shared with
  // other work, libimagequant's OpenMP threads mostly spin waiting for
  // each other (a run of 64 frames of 256 x 256 took 4.8 s with two
  // threads and 3.0 s with one on two busy cores; the bytes are the same).
  omp_set_num_threads(1);
  quantizer_ = std::make_unique<quantizer>();
  quantizer_->attr = liq_attr_create();
  if (quantizer_->attr == nullptr) {
    report_quantizer(LIQ_OUT_OF_MEMORY);
    return false;
  }
  liq_set_max_colors(quantizer_->attr, static_cast<int>(settings_.limit));
  if (settings_.fifteen_bits) liq_set_min_posterization(quantizer_->attr, 3);
  quantizer_->histogram = liq_histogram_create(quantizer_->attr);
  if (quantizer_->histogram == nullptr) {
    report_quantizer(LIQ_OUT_OF_MEMORY);
    return false;
  }
  // Entry 0: the transparent one, in every palette.
  liq_histogram_add_fixed_color(quantizer_->histogram, liq_color{0, 0, 0, 0}, 0);
  return true;
}

// Marking first_added_ means a later add never treats its frame as the first, so only add can keep
// source indices. Keys still go through add_key with a fixed table, for the distinct count. Each
// colour becomes one histogram entry, its pixel count clamped to 32 bits.
bool palette_maker::add_colours(const std::vector<colour_count>& colours) {
  first_added_ = true;
  for (const colour_count& colour : colours) add_key(colour.key);
  if (!settings_.fixed.empty() || colours.empty()) return true;
  if (!start_quantizer()) return false;
  std::vector<liq_histogram_entry> entries;
  entries.reserve(colours.size());
  for (const colour_count& colour : colours) {
    const std::uint32_t key = colour.key;
    liq_histogram_entry entry{};
    entry.color = liq_color{static_cast<unsigned char>(key), static_cast<unsigned char>(key >> 8),
                            static_cast<unsigned char>(key >> 16),
                            static_cast<unsigned char>(key >> 24)};
    entry.count = static_cast<unsigned>(std::min<std::uint64_t>(colour.count, UINT32_MAX));
    entries.push_back(entry);
  }
  const liq_error error = liq_histogram_add_colors(quantizer_->histogram, quantizer_->attr,
                                                   entries.data(), static_cast<int>(entries.size()), 0);
  if (error != LIQ_OK) {
    report_quantizer(error);
    return false;
  }
  return true;
}

// first is true only for the first add or add_colours call on this maker.
bool palette_maker::add(frame_image& frame) {
  const bool first = !first_added_;
  first_added_ = true;
  pixel_block expanded;
  const std::uint8_t* rgba = nullptr;
  if (frame.indexed) {
    const bitmap& image = *frame.indexed;
    const std::vector<std::uint32_t> keys = entry_keys(image, settings_);
    std::vector<bool> used(keys.size(), false);
    for (std::uint32_t y = 0; y < image.height; ++y)
      for (std::uint32_t x = 0; x < image.width; ++x) used[image.rows[y][x]] = true;
    // The first frame's entries keep their index; colours its table holds
    // twice are looked up at the first of them.
    if (first)
      for (std::uint32_t i = 1; i < keys.size(); ++i)
        if (used[i] && keys[i] != transparent_key && i < settings_.limit && settings_.fixed.empty()) {
          // Recording the entry in kept_, taken_ and exact_ lets map copy this frame's indices
          // unchanged and keeps later keys out of those entries.
          kept_[i] = true;
          taken_[i] = true;
          exact_.emplace(keys[i], static_cast<std::uint8_t>(i));
        }
    // Entries already in exact_ are skipped by add_key, so the kept indices are not taken twice.
    for (std::uint32_t i = 0; i < keys.size(); ++i)
      if (used[i]) add_key(keys[i]);
    if (settings_.fixed.empty()) {
      // The quantizer reads RGBA, so a palette frame is expanded into keys before its histogram is
      // added.
      expanded = expand(image, keys);
      if (!expanded) return false;
      rgba = expanded.get();
    }
  } else if (frame.rgba) {
    rgba_image& image = *frame.rgba;
    normalise(image, settings_);
    const std::size_t count = std::size_t{image.width} * image.height;
    std::uint32_t last = transparent_key;
    // add_key would change nothing for a key equal to the previous pixel's, so runs of one colour
    // are passed to it once.
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t key = key_at(image.pixels + 4 * k);
      if (key != last || k == 0) add_key(key);
      last = key;
    }
    rgba = image.pixels;
  }
  // Nothing goes to the histogram with a fixed table, or for a frame that is neither palette nor
  // RGBA.
  if (!settings_.fixed.empty() || rgba == nullptr) return true;
  if (!start_quantizer()) return false;
  liq_image* image = liq_image_create_rgba(quantizer_->attr, rgba, static_cast<int>(frame.width()),
                                           static_cast<int>(frame.height()), 0);
  if (image == nullptr) {
    report_quantizer(LIQ_OUT_OF_MEMORY);
    return false;
  }
  const liq_error error = liq_histogram_add_image(quantizer_->histogram, quantizer_->attr, image);
  liq_image_destroy(image);
  if (error != LIQ_OK) {
    report_quantizer(error);
    return false;
  }
  return true;
}

// Every source starts from entry 0, transparent with alpha 0.
bool palette_maker::finish() {
  palette_.colors.assign(1, color_entry{0, 0, 0, 0});
  palette_.alpha.assign(1, 0);
  if (!settings_.fixed.empty()) {
    palette_.source = palette_source::file;
    palette_.colors = settings_.fixed;
    palette_.alpha.assign(palette_.colors.size(), 255);
    palette_.alpha[0] = 0;
    return true;
  }
  // The exact table ends at the highest taken entry. Untaken entries below it stay black and
  // opaque: if entries 1, 2 and 5 are taken, the table has 6 entries, with 3 and 4 unused.
  if (!overflow_) {
    palette_.source = palette_source::exact;
    std::size_t size = 1;
    for (std::size_t i = 0; i < taken_.size(); ++i)
      if (taken_[i]) size = i + 1;
    palette_.colors.resize(size, color_entry{0, 0, 0, 0});
    palette_.alpha.resize(size, 255);
    for (const auto& [key, index] : exact_) {
      palette_.colors[index] = color_of(key);
      palette_.alpha[index] = static_cast<std::uint8_t>(key >> 24);
    }
    return true;
  }
  // With too many colours, libimagequant picks the table from everything added to the histogram.
  palette_.source = palette_source::quantized;
  const liq_error error =
      liq_histogram_quantize(quantizer_->histogram, quantizer_->attr, &quantizer_->result);
  if (error != LIQ_OK) {
    report_quantizer(error);
    return false;
  }
  // The dithering level applies to the later remap in remap_quantized, not to the palette.
  liq_set_dithering_level(quantizer_->result, settings_.dither ? 1.0f : 0.0f);
  // The quantizer's colours, as the palette sees them (a TIM sheet's cut
  // to 15 bits: two that become one are one entry), after entry 0.
  const liq_palette* colors = liq_get_palette(quantizer_->result);
  for (unsigned i = 0; i < colors->count; ++i) {
    const liq_color& c = colors->entries[i];
    const std::uint32_t key = key_of(c.r, c.g, c.b, c.a, settings_);
    if (key == transparent_key || exact_.count(key) != 0) continue;
    // Entries that become transparent or repeat an earlier key after key_of are skipped. exact_
    // then maps each added key to its new index, so index_of finds the quantizer's colours
    // directly.
    if (palette_.colors.size() == settings_.limit) break;
    exact_.emplace(key, static_cast<std::uint8_t>(palette_.colors.size()));
    palette_.colors.push_back(color_of(key));
    palette_.alpha.push_back(static_cast<std::uint8_t>(key >> 24));
  }
  return true;
}

// Scans entries 1 onward, alpha included, and keeps the lower index on a tie. It returns 0 only
// when the table has no entry past 0.
std::uint8_t palette_maker::nearest(std::uint32_t key) const {
  std::uint8_t best = 0;
  std::uint32_t best_distance = UINT32_MAX;
  for (std::size_t i = 1; i < palette_.colors.size(); ++i) {
    const color_entry& c = palette_.colors[i];
    const std::uint32_t entry = std::uint32_t{c.red} | std::uint32_t{c.green} << 8 |
                                std::uint32_t{c.blue} << 16 | std::uint32_t{palette_.alpha[i]} << 24;
    const std::uint32_t d = key_distance(key, entry);
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<std::uint8_t>(i);
    }
  }
  return best;
}

// With a file table, exact_ is not consulted. Keys that miss exact_ are resolved by nearest once
// and remembered in nearest_cache_.
std::uint8_t palette_maker::index_of(std::uint32_t key) {
  if (key == transparent_key) return 0;
  if (palette_.source != palette_source::file) {
    const auto found = exact_.find(key);
    if (found != exact_.end()) return found->second;
  }
  const auto cached = nearest_cache_.find(key);
  if (cached != nearest_cache_.end()) return cached->second;
  const std::uint8_t index = nearest(key);
  nearest_cache_.emplace(key, index);
  return index;
}

bitmap_ptr palette_maker::map(frame_image& frame, bool first) {
  codec_status failure;
  allocation_messages messages;
  messages.failure = &failure;
  bitmap_ptr out = create_bitmap(frame.width(), frame.height(), settings_.bit_count, messages);
  if (!out) {
    report_codec_failure(failure);
    return nullptr;
  }
  // The table's entries, and its alpha list when alpha is kept, go into the output before any
  // pixel is written.
  std::copy(palette_.colors.begin(), palette_.colors.end(), out->colors.entries);
  if (settings_.keep_alpha) out->colors.alpha = palette_.alpha;

  pixel_block expanded;
  std::uint8_t* rgba = nullptr;
  if (frame.indexed) {
    const bitmap& image = *frame.indexed;
    const std::vector<std::uint32_t> keys = entry_keys(image, settings_);
    if (palette_.source != palette_source::quantized) {
      // For a non-quantized table, each source entry is resolved once, so every pixel costs a
      // single table lookup. The first frame's kept entries keep their own index.
      std::uint8_t index[256] = {};
      for (std::uint32_t i = 0; i < keys.size(); ++i)
        index[i] = first && kept_[i] ? static_cast<std::uint8_t>(i) : index_of(keys[i]);
      for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) out->rows[y][x] = index[image.rows[y][x]];
      return out;
    }
    // A quantized table remaps through libimagequant, which needs RGBA, so the palette frame is
    // expanded first.
    expanded = expand(image, keys);
    if (!expanded) return nullptr;
    rgba = expanded.get();
  } else {
    // Normalising again is harmless, since it gives the same keys, and it guarantees the keys
    // index_of expects.
    normalise(*frame.rgba, settings_);
    rgba = frame.rgba->pixels;
  }
  const std::uint32_t width = frame.width();
  if (palette_.source != palette_source::quantized) {
    for (std::uint32_t y = 0; y < out->height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        out->rows[y][x] = index_of(key_at(rgba + (std::size_t{y} * width + x) * 4));
    return out;
  }
  // Quantized tables go through the quantizer's remap, where dithering may apply.
  if (!remap_quantized(rgba, *out)) return nullptr;
  return out;
}

// The pixels `rgba` (out's size, four bytes each) remapped by the quantizer
// into `out`'s rows, its entries then turned into the sheet's. False after
// the quantizer's message.
bool palette_maker::remap_quantized(const std::uint8_t* rgba, bitmap& out) {
  // The quantizer's rows hold its own entry numbers; the loop below turns them into this table's.
  const std::uint32_t width = out.width;
  liq_image* image = liq_image_create_rgba(quantizer_->attr, rgba, static_cast<int>(width),
                                           static_cast<int>(out.height), 0);
  if (image == nullptr) {
    report_quantizer(LIQ_OUT_OF_MEMORY);
    return false;
  }
  const liq_error error = liq_write_remapped_image_rows(quantizer_->result, image, out.rows);
  liq_image_destroy(image);
  if (error != LIQ_OK) {
    report_quantizer(error);
    return false;
  }
  // The quantizer's entries to the sheet's; the transparent one only for
  // transparent pixels.
  const liq_palette* colors = liq_get_palette(quantizer_->result);
  std::uint8_t index[256] = {};
  for (unsigned i = 0; i < colors->count; ++i) {
    const liq_color& c = colors->entries[i];
    // Each quantizer entry is turned into its key and looked up. After finish, most quantizer
    // entries are found in exact_.
    index[i] = index_of(key_of(c.r, c.g, c.b, c.a, settings_));
  }
  for (std::uint32_t y = 0; y < out.height; ++y) {
    std::uint8_t* row = out.rows[y];
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t key = key_at(rgba + (std::size_t{y} * width + x) * 4);
      // A transparent pixel always gets 0. An opaque pixel that the quantizer sent to an entry
      // resolving to 0, such as the fixed transparent colour, is looked up by its own key instead.
      row[x] = key == transparent_key ? 0 : index[row[x]] != 0 ? index[row[x]] : index_of(key);
    }
  }
  return true;
}

// Puts a comma before every third digit counting from the right: 1234567 becomes "1,234,567", and
// numbers below 1000 are left as they are.
std::string grouped(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    if (k > 0 && (digits.size() - k) % 3 == 0) out.push_back(',');
    out.push_back(digits[k]);
  }
  return out;
}

}  // namespace brinzel
