// Pixel buffers and the frames of one image made together, small enough for
// the heap and large enough for blocks of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runtime/images/pixel_memory.h"

namespace corvelin {
namespace {

bool All(const PixelBuffer& buffer, Pixel value) {
  return std::all_of(buffer.begin(), buffer.end(), [&](Pixel p) { return p == value; });
}

// Sizes on both sides of the smallest buffer worth a block (64 KiB), and one
// that spans more than a huge page.
constexpr size_t kSizes[] = {1, 100, 16 * 1024 - 1, 16 * 1024, 700 * 1000};

TEST(PixelBuffer, HoldsItsFillAndCopiesIndependently) {
  for (const size_t n : kSizes) {
    SCOPED_TRACE(n);
    PixelBuffer a(n, 0xFF102030);
    ASSERT_EQ(a.size(), n);
    EXPECT_TRUE(All(a, 0xFF102030));
    PixelBuffer b = a;
    b[n - 1] = kUnpainted;
    EXPECT_EQ(a[n - 1], 0xFF102030u) << "the copy shares the original's pixels";
    PixelBuffer c = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(c.size(), n);
    EXPECT_TRUE(All(c, 0xFF102030));
    c = b;
    EXPECT_EQ(c[n - 1], kUnpainted);
    c[0] = kOpaqueWhite;
    EXPECT_NE(b[0], kOpaqueWhite);
  }
}

// Each frame has pixels of its own, also past the count the store was made
// for, and they outlive the store.
TEST(FramePixels, FramesAreSeparateAndOutliveTheirStore) {
  for (const size_t n : kSizes) {
    SCOPED_TRACE(n);
    std::vector<PixelBuffer> frames;
    {
      FramePixels store(n, 2);
      frames.push_back(store.Filled(kUnpainted));
      frames.push_back(store.CopyOf(frames[0]));
      frames.push_back(store.Filled(0xFF0000FF));  // one more than planned
      frames[1][n - 1] = 0xFF00FF00;
      frames[1][0] = 0xFFFF0000;
      frames.push_back(store.CopyOf(frames[1]));
    }
    ASSERT_EQ(frames.size(), 4u);
    for (const PixelBuffer& f : frames) EXPECT_EQ(f.size(), n);
    EXPECT_TRUE(All(frames[0], kUnpainted));
    EXPECT_TRUE(All(frames[2], 0xFF0000FF));
    for (const size_t i : {size_t{1}, size_t{3}}) {
      EXPECT_EQ(frames[i][0], 0xFFFF0000u);
      if (n > 2) {
        EXPECT_EQ(frames[i][n - 1], 0xFF00FF00u);
        EXPECT_EQ(frames[i][n / 2], kUnpainted);
      }
    }
  }
}

}  // namespace
}  // namespace corvelin
