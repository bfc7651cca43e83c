// Collision masks: one bit per pixel of a frame, and the questions the
// canvas asks of them (is anything solid here, do two masks meet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvelin {

// One bit per pixel, 1 = solid. Rows are padded to whole 64-bit words so that a
// collision test handles 64 pixels per operation.
struct BitMask {
  int32_t width = 0;
  int32_t height = 0;
  int32_t words_per_row = 0;
  std::vector<uint64_t> words;
  // First and last solid column of each row (first > last for an empty row),
  // so that an overlap test skips rows whose solid spans cannot meet. Empty
  // vectors: not known, every row is tested.
  std::vector<int32_t> row_first;
  std::vector<int32_t> row_last;
  // First and last row with a solid bit in each 64-column word, so that a
  // test over a few columns starts and ends where those columns hold
  // anything. Empty vectors: not known.
  std::vector<int32_t> word_first_row;
  std::vector<int32_t> word_last_row;
  // Every pixel is solid: drawn, the frame hides all that lies below it.
  bool all_solid = false;

  bool At(int32_t x, int32_t y) const {
    return (words[static_cast<size_t>(y) * words_per_row + (x >> 6)] >> (x & 63)) & 1u;
  }
};

// True if some point is solid in both masks, with mask `a`'s top-left corner
// at (ax, ay) and `b`'s at (bx, by) in one coordinate space. Works on whole
// 64-bit words, whatever the alignment of the two masks.
bool MasksOverlap(const BitMask& a, int32_t ax, int32_t ay, const BitMask& b, int32_t bx,
                  int32_t by);

// Whether any bit of `mask` is set in the half-open rectangle [x0, x1) x
// [y0, y1) of mask coordinates (clipped to the mask).
bool AnySolid(const BitMask& mask, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

}  // namespace corvelin
