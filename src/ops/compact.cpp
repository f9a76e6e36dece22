#include "ops/compact.h"

#include <cstring>

#include "image/alloc.h"

namespace brinzel {

namespace {

// Moves `count` elements within one array; short runs by hand, since the
// spaced removals of a resize move a byte or two at a time.
template <class T>
void move_within(T* base, std::uint32_t to, std::uint32_t from, std::uint32_t count) {
  if (count == 0 || to == from) return;
  if (count > 16) {
    std::memmove(base + to, base + from, std::size_t{count} * sizeof(T));
  } else if (to < from) {
    for (std::uint32_t k = 0; k < count; ++k) base[to + k] = base[from + k];
  } else {
    for (std::uint32_t k = count; k-- > 0;) base[to + k] = base[from + k];
  }
}

// The lines one halving pass leaves of n: n / 2 + 1, or n when n < 3.
std::uint32_t halved(std::uint32_t n) { return n < 3 ? n : n / 2 + 1; }

// One halving pass over an array of n elements: keeps the even positions
// and the last one. Returns the new count.
template <class T>
std::uint32_t halve(T* line, std::uint32_t n) {
  if (n < 3) return n;
  const std::uint32_t kept = halved(n);
  for (std::uint32_t j = 1; j + 1 < kept; ++j) line[j] = line[2 * j];
  line[kept - 1] = line[n - 1];
  return kept;
}

}  // namespace

void keep_row_range(bitmap& image, std::uint32_t top, std::uint32_t count) {
  const std::uint32_t height = image.height;
  for (std::uint32_t y = 0; y < top; ++y) release(image.rows[y]);
  for (std::uint32_t y = top + count; y < height; ++y) release(image.rows[y]);
  move_within(image.rows, 0, top, count);
  image.height = count;
}

void keep_column_range(bitmap& image, std::uint32_t left, std::uint32_t count) {
  if (left != 0) {
    for (std::uint32_t y = 0; y < image.height; ++y) std::memmove(image.rows[y], image.rows[y] + left, count);
  }
  image.width = count;
}

void halve_rows(bitmap& image, std::uint32_t passes) {
  std::uint32_t n = image.height;
  for (std::uint32_t pass = 0; pass < passes && n >= 3; ++pass) {
    // The odd positions below the last line go; their rows are released.
    for (std::uint32_t y = 1; y + 1 < n; y += 2) release(image.rows[y]);
    n = halve(image.rows, n);
  }
  image.height = n;
}

void halve_columns(bitmap& image, std::uint32_t passes) {
  const std::uint32_t width = image.width;
  // Every row takes all passes while it is in the cache.
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::uint32_t n = width;
    for (std::uint32_t pass = 0; pass < passes; ++pass) n = halve(image.rows[y], n);
  }
  std::uint32_t n = width;
  for (std::uint32_t pass = 0; pass < passes; ++pass) n = halved(n);
  image.width = n;
}

line_remover::line_remover(bitmap& image, axis which)
    : image_(image),
      axis_(which),
      lines_(which == axis::rows ? image.height : image.width),
      gap_start_(lines_),
      gap_length_(0),
      batch_{} {}

// The lines stand in their array as: remaining lines 0 .. gap_start - 1,
// then gap_length removed places, then the remaining lines from gap_start
// on. Removing line i moves the gap to i and widens it by one.
void line_remover::remove(std::uint32_t index) {
  std::uint32_t removed_place = 0;
  if (index < gap_start_) {
    // Lines index + 1 .. gap_start - 1 move up behind the gap.
    add({index + 1 + gap_length_, index + 1, gap_start_ - index - 1});
    removed_place = index;
  } else {
    // Lines gap_start .. index - 1 move down in front of the gap.
    add({gap_start_, gap_start_ + gap_length_, index - gap_start_});
    removed_place = index + gap_length_;
  }
  if (axis_ == axis::rows) {
    // The row's place is already outside the moved range.
    release(image_.rows[removed_place]);
    image_.rows[removed_place] = nullptr;
  }
  gap_start_ = index;
  ++gap_length_;
  --lines_;
}

void line_remover::finish() {
  add({gap_start_, gap_start_ + gap_length_, lines_ - gap_start_});
  apply_batch();
  gap_start_ = lines_;
  gap_length_ = 0;
  if (axis_ == axis::rows)
    image_.height = lines_;
  else
    image_.width = lines_;
}

void line_remover::add(line_move move) {
  if (move.count == 0) return;
  if (axis_ == axis::rows) {
    move_within(image_.rows, move.to, move.from, move.count);
    return;
  }
  batch_[batched_++] = move;
  if (batched_ == batch_size) apply_batch();
}

void line_remover::apply_batch() {
  if (batched_ == 0) return;
  for (std::uint32_t y = 0; y < image_.height; ++y) {
    std::uint8_t* row = image_.rows[y];
    for (std::uint32_t k = 0; k < batched_; ++k) move_within(row, batch_[k].to, batch_[k].from, batch_[k].count);
  }
  batched_ = 0;
}

}  // namespace brinzel
