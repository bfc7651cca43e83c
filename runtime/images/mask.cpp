/*
 * Answers two collision questions about bit masks: whether any bit is set in a rectangle, and
 * whether two placed masks share a solid pixel. AnySolid clips the rectangle and scans whole
 * 64-bit words, trimming the first and last word of each row. MasksOverlap rejects unusable masks,
 * intersects the two rectangles, and narrows the rows using each mask's per-word row ranges when
 * present. It then skips rows whose solid spans cannot meet, and ANDs 64 columns at a time, read
 * at any alignment through BitsAt.
 */
#include "runtime/images/mask.h"

#include <algorithm>
#include <tuple>

namespace corvelin {

bool AnySolid(const BitMask& m, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, m.width);
  y1 = std::min(y1, m.height);
  // An empty or fully clipped-away rectangle returns false here; this also keeps x1 - 1 below from
  // reaching a negative column.
  if (x0 >= x1 || y0 >= y1) return false;
  const int32_t w0 = x0 >> 6, w1 = (x1 - 1) >> 6;
  // Example: x0 = 70 gives w0 = 1 and a shift of 6, so bits 0 to 5 of word 1 are cleared; x1 = 130
  // gives w1 = 2 and keeps only bits 0 and 1 of word 2.
  const uint64_t first = ~uint64_t{0} << (x0 & 63);
  const uint64_t last = ~uint64_t{0} >> (63 - ((x1 - 1) & 63));
  for (int32_t y = y0; y < y1; ++y) {
    const uint64_t* row = m.words.data() + static_cast<size_t>(y) * m.words_per_row;
    for (int32_t w = w0; w <= w1; ++w) {
      uint64_t bits = row[w];
      if (w == w0) bits &= first;
      if (w == w1) bits &= last;
      if (bits != 0) return true;
    }
  }
  return false;
}

namespace {

// 64 bits of a mask row from bit `pos` on (bits past the row's end read as 0).
inline uint64_t BitsAt(const uint64_t* row, int32_t words, int64_t pos) {
  const int64_t w = pos >> 6;
  const int s = static_cast<int>(pos & 63);
  uint64_t bits = row[w] >> s;
  // The s != 0 test avoids a 64-bit shift, which C++ leaves undefined, and the words bound stops
  // the read at the row's last word.
  if (s != 0 && w + 1 < words) bits |= row[w + 1] << (64 - s);
  return bits;
}

// A usable mask has positive sides, enough words per row for its width, and a word vector long
// enough for every row.
bool Usable(const BitMask& m) {
  return m.width > 0 && m.height > 0 && m.words_per_row >= (m.width + 63) / 64 &&
         m.words.size() >= static_cast<size_t>(m.words_per_row) * static_cast<size_t>(m.height);
}

}  // namespace

bool MasksOverlap(const BitMask& a, int32_t ax, int32_t ay, const BitMask& b, int32_t bx,
                  int32_t by) {
  if (!Usable(a) || !Usable(b)) return false;
  const int64_t x0 = std::max<int64_t>(ax, bx);
  const int64_t x1 = std::min<int64_t>(int64_t{ax} + a.width, int64_t{bx} + b.width);
  int64_t y0 = std::max<int64_t>(ay, by);
  int64_t y1 = std::min<int64_t>(int64_t{ay} + a.height, int64_t{by} + b.height);
  if (x0 >= x1 || y0 >= y1) return false;
  // Only the rows where the common columns hold something in both masks.
  for (const auto& [m, mx, my] : {std::tuple<const BitMask&, int64_t, int64_t>{a, ax, ay},
                                  std::tuple<const BitMask&, int64_t, int64_t>{b, bx, by}}) {
    // Row ranges whose sizes do not match words_per_row are treated as unknown, and this mask
    // leaves the row range as it is.
    if (m.word_first_row.size() != static_cast<size_t>(m.words_per_row) ||
        m.word_last_row.size() != static_cast<size_t>(m.words_per_row)) {
      continue;
    }
    // The range starts out empty, so if every word in the common columns is empty, y1 falls to or
    // below y0 and the test returns false.
    int64_t first = m.height, last = -1;
    for (int64_t w = (x0 - mx) >> 6; w <= (x1 - 1 - mx) >> 6; ++w) {
      first = std::min<int64_t>(first, m.word_first_row[static_cast<size_t>(w)]);
      last = std::max<int64_t>(last, m.word_last_row[static_cast<size_t>(w)]);
    }
    y0 = std::max(y0, my + first);
    y1 = std::min(y1, my + last + 1);
    if (y0 >= y1) return false;
  }

  const int64_t length = x1 - x0;
  const int64_t a_start = x0 - ax;  // first column of the common span in each mask
  const int64_t b_start = x0 - bx;
  const bool spans = a.row_first.size() == static_cast<size_t>(a.height) &&
                     a.row_last.size() == static_cast<size_t>(a.height) &&
                     b.row_first.size() == static_cast<size_t>(b.height) &&
                     b.row_last.size() == static_cast<size_t>(b.height);
  for (int64_t y = y0; y < y1; ++y) {
    if (spans) {
      // The solid spans of the two rows, in common coordinates, must meet.
      const int64_t ra = y - ay, rb = y - by;
      const int64_t lo =
          std::max({ax + int64_t{a.row_first[ra]}, bx + int64_t{b.row_first[rb]}, x0});
      const int64_t hi =
          std::min({ax + int64_t{a.row_last[ra]}, bx + int64_t{b.row_last[rb]}, x1 - 1});
      if (lo > hi) continue;
    }
    const uint64_t* row_a = a.words.data() + (y - ay) * a.words_per_row;
    const uint64_t* row_b = b.words.data() + (y - by) * b.words_per_row;
    for (int64_t k = 0; k < length; k += 64) {
      uint64_t both =
          BitsAt(row_a, a.words_per_row, a_start + k) & BitsAt(row_b, b.words_per_row, b_start + k);
      const int64_t left = length - k;
      // Bits past the common span are dropped: with length 70, the pass at k = 64 keeps only its
      // low 6 bits.
      if (left < 64) both &= (uint64_t{1} << left) - 1;
      if (both != 0) return true;
    }
  }
  return false;
}

}  // namespace corvelin
