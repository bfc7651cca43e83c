// Collision masks, their overlap test and zoomed template images.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>

#include "runtime/images/image.h"
#include "tests/mask_reference.h"

namespace corvelin {
namespace {

// Both colours have full alpha, so each counts as solid unless it equals the frame's transparent
// colour.
constexpr Pixel kRed = 0xFFFF0000;
constexpr Pixel kGreen = 0xFF00FF00;

// Copies the buffer into a plain vector so that EXPECT_EQ can compare it with a vector literal.
std::vector<Pixel> Plain(const PixelBuffer& pixels) {
  return {pixels.begin(), pixels.end()};
}

// The pixels and the transparent colour are set before BuildMask, which derives the solid mask
// from them. display_ms is fixed at 80 here; the multi-frame test overwrites it for each frame.
Frame MakeFrame(int w, int h, std::vector<Pixel> pixels, std::optional<Pixel> transparent) {
  Frame f;
  f.pixels = PixelBuffer(pixels);
  f.transparent = transparent;
  f.display_ms = 80;
  BuildMask(f, w, h);
  return f;
}

// The image's own width and height match those given to the frame's mask, since the zoom tests
// read both.
SharedImage OneFrame(int w, int h, std::vector<Pixel> pixels,
                     std::optional<Pixel> transparent = std::nullopt) {
  auto image = std::make_shared<Image>();
  image->width = w;
  image->height = h;
  image->frames().push_back(MakeFrame(w, h, std::move(pixels), transparent));
  return image;
}

// Widths 1, 63, 64, 65 and 130 cover a row inside one word, a row filling exactly one word, one
// bit into a second word, and three words.
TEST(BuildMask, EveryBitFollowsTheFramesTransparencyAcrossWordEdges) {
  // Pixels are 0xAARRGGBB; alpha 0 is a pixel the picture never painted. A
  // pixel is solid unless it is unpainted (whatever colour bits it carries)
  // or equals the frame's transparent colour.
  struct Kind {
    Pixel pixel;
    // The three flags follow the order of keys below.
    bool solid[3];  // with no transparent colour, with red, with white
  };
  const Kind kinds[] = {
      {kUnpainted, {false, false, false}}, {kOpaqueWhite, {true, true, false}},
      {kRed, {true, false, true}},         {kGreen, {true, true, true}},
      {0x00123456, {false, false, false}}, {0x00FF0000, {false, false, false}},
  };
  const std::optional<Pixel> keys[] = {std::nullopt, kRed, kOpaqueWhite};
  // A fixed seed makes any failure repeat with the same pixels.
  std::mt19937 rng(7);
  for (const int w : {1, 63, 64, 65, 130}) {
    const int h = 3;
    std::vector<size_t> kind(static_cast<size_t>(w * h));
    for (size_t& k : kind) k = rng() % std::size(kinds);
    std::vector<Pixel> pixels;
    for (const size_t k : kind) pixels.push_back(kinds[k].pixel);
    for (size_t key = 0; key < std::size(keys); ++key) {
      const Frame f = MakeFrame(w, h, pixels, keys[key]);
      // Rows round up to whole 64-bit words, so 65 columns give (65 + 63) / 64 = 2 words and 130
      // give 3.
      ASSERT_EQ(f.solid.words_per_row, (w + 63) / 64);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const Kind& k = kinds[kind[static_cast<size_t>(y * w + x)]];
          ASSERT_EQ(f.solid.At(x, y), k.solid[key]) << "w " << w << " key " << key << " at " << x
                                                    << "," << y << ": " << std::hex << k.pixel;
        }
        // Padding past the last column stays clear.
        const uint64_t last =
            f.solid.words[static_cast<size_t>((y + 1) * f.solid.words_per_row - 1)];
        // At 65 columns only bit 0 of the last word is used, so shifting right by 1 must leave
        // nothing. When the width is a multiple of 64 there is no padding to check.
        if (w % 64 != 0) {
          EXPECT_EQ(last >> (w % 64), 0u);
        }
      }
    }
  }
}

using testing::BruteOverlap;

// Each pixel is solid with a chance of percent_solid in 100. Red with no transparent colour is
// always solid, and unpainted never is.
BitMask RandomMask(std::mt19937& rng, int w, int h, int percent_solid) {
  std::vector<Pixel> pixels(static_cast<size_t>(w * h));
  for (Pixel& p : pixels) p = static_cast<int>(rng() % 100) < percent_solid ? kRed : kUnpainted;
  return MakeFrame(w, h, pixels, std::nullopt).solid;
}

// A mask with exactly one solid pixel.
BitMask Dot(int w, int h, int x, int y) {
  std::vector<Pixel> pixels(static_cast<size_t>(w * h), kUnpainted);
  // Green is solid whatever the transparent colour, so this one pixel is the only set bit.
  pixels[static_cast<size_t>(y * w + x)] = kGreen;
  return MakeFrame(w, h, pixels, std::nullopt).solid;
}

// Offsets move each mask's only solid pixel to a known spot. At (-129, -1) wide_end's dot at (129,
// 1) lands on (0, 0), where one sits, but at -128 it lands on (1, 0). word_edge's dot at x 64
// shifted by -3 lands on 61, and so does wide_end's dot at 129 shifted by -68, while -67 moves it
// to 62.
TEST(MasksOverlap, Table) {
  const BitMask wide_end = Dot(130, 2, 129, 1);
  const BitMask one = Dot(1, 1, 0, 0);
  const BitMask word_edge = Dot(70, 1, 64, 0);
  struct Case {
    const char* name;
    const BitMask& a;
    int ax, ay;
    const BitMask& b;
    int bx, by;
    bool overlap;
  };
  const Case cases[] = {
      {"same spot", one, 5, 5, one, 5, 5, true},
      {"one pixel apart", one, 5, 5, one, 6, 5, false},
      {"last column of a third word", wide_end, -129, -1, one, 0, 0, true},
      {"just past it", wide_end, -128, -1, one, 0, 0, false},
      {"unaligned word edge on both sides", word_edge, -3, 0, wide_end, -68, -1, true},
      {"unaligned, off by one", word_edge, -3, 0, wide_end, -67, -1, false},
      {"far negative offsets", one, -2000000000, -2000000000, one, -2000000000, -2000000000, true},
      {"rectangles apart", wide_end, 0, 0, one, 500, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is checked in both argument orders and against the per-pixel reference, so an
    // error in the table itself shows up too.
    EXPECT_EQ(MasksOverlap(c.a, c.ax, c.ay, c.b, c.bx, c.by), c.overlap);
    EXPECT_EQ(MasksOverlap(c.b, c.bx, c.by, c.a, c.ax, c.ay), c.overlap);
    EXPECT_EQ(BruteOverlap(c.a, c.ax, c.ay, c.b, c.bx, c.by), c.overlap);
  }
}

TEST(MasksOverlap, AgreesWithPerPixelReferenceOnRandomMasks) {
  std::mt19937 rng(12345);
  int overlaps = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int aw = 1 + static_cast<int>(rng() % 150);
    const int ah = 1 + static_cast<int>(rng() % 6);
    const int bw = 1 + static_cast<int>(rng() % 150);
    const int bh = 1 + static_cast<int>(rng() % 6);
    // Sparse masks so that the answer often depends on exact bits.
    const int percent = 2 + static_cast<int>(rng() % 10);
    const BitMask a = RandomMask(rng, aw, ah, percent);
    const BitMask b = RandomMask(rng, bw, bh, percent);
    const int ax = static_cast<int>(rng() % 400) - 200;
    const int ay = static_cast<int>(rng() % 10) - 5;
    // b's left edge ranges from bw columns left of a, where the two share no column, to a's last
    // column. With aw 3 and bw 2, bx runs from ax - 2 to ax + 2. The rows are chosen the same way,
    // so most pairs have touching or overlapping rectangles.
    const int bx = ax + static_cast<int>(rng() % (aw + bw)) - bw;
    const int by = ay + static_cast<int>(rng() % (ah + bh)) - bh;
    const bool expected = BruteOverlap(a, ax, ay, b, bx, by);
    overlaps += expected;
    ASSERT_EQ(MasksOverlap(a, ax, ay, b, bx, by), expected)
        << "trial " << trial << ": " << aw << "x" << ah << "@" << ax << "," << ay << " vs " << bw
        << "x" << bh << "@" << bx << "," << by;
  }
  // Both answers must have been exercised plenty.
  EXPECT_GT(overlaps, 300);
  // Between 10% and 90% of the 3000 trials must overlap.
  EXPECT_LT(overlaps, 2700);
}

// A default-built mask has no bits, so it overlaps nothing, in either argument position.
TEST(MasksOverlap, EmptyMasksNeverOverlap) {
  const BitMask empty;
  const BitMask one = Dot(1, 1, 0, 0);
  EXPECT_FALSE(MasksOverlap(empty, 0, 0, one, 0, 0));
  EXPECT_FALSE(MasksOverlap(one, 0, 0, empty, 0, 0));
}

// Zoom is in thousandths: 400 at 350 gives 140. Halves round up, so 1.5 becomes 2 and 2.5 becomes
// 3, while 3.33 becomes 3 and 7.007 becomes 7.
TEST(ZoomImage, SidesRoundToTheNearestPixel) {
  struct Case {
    int side, zoom, expected;
  };
  const Case cases[] = {{400, 350, 140}, {3, 500, 2}, {5, 500, 3},  {10, 333, 3},
                        {10, 1500, 15},  {1, 100, 1}, {2, 2000, 4}, {7, 1001, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.side << " at " << c.zoom);
    const SharedImage image =
        OneFrame(c.side, c.side, std::vector<Pixel>(static_cast<size_t>(c.side * c.side), kRed));
    const SharedImage zoomed = ZoomImage(image, c.zoom);
    ASSERT_TRUE(zoomed);
    EXPECT_EQ(zoomed->width, c.expected);
    EXPECT_EQ(zoomed->height, c.expected);
    ASSERT_EQ(zoomed->frames().size(), 1u);
    EXPECT_EQ(zoomed->frames()[0].pixels.size(), static_cast<size_t>(c.expected * c.expected));
  }
}

// A zoom of 1000, zero or a negative value hands back the same shared pointer, not a copy, and a
// null image gives null.
TEST(ZoomImage, NeutralZoomSharesTheImage) {
  const SharedImage image = OneFrame(150, 150, std::vector<Pixel>(150 * 150, kRed), kOpaqueWhite);
  EXPECT_EQ(ZoomImage(image, 1000), image);
  EXPECT_EQ(ZoomImage(image, 0), image);
  EXPECT_EQ(ZoomImage(image, -5), image);
  EXPECT_EQ(ZoomImage(nullptr, 350), nullptr);
}

// Before zooming, every pixel is the transparent white, so every mask bit is clear. Each frame's
// delay differs by one so that frame order and timing can be checked.
TEST(ZoomImage, FourHundredAtThreeFiftyIsOneFortyAndAllSolid) {
  auto image = std::make_shared<Image>();
  image->width = image->height = 400;
  for (int i = 0; i < 3; ++i) {
    image->frames().push_back(
        MakeFrame(400, 400, std::vector<Pixel>(400 * 400, kOpaqueWhite), kOpaqueWhite));
    image->frames().back().display_ms = 80u + static_cast<uint32_t>(i);
  }
  const SharedImage zoomed = ZoomImage(image, 350);
  ASSERT_TRUE(zoomed);
  EXPECT_EQ(zoomed->width, 140);
  EXPECT_EQ(zoomed->height, 140);
  ASSERT_EQ(zoomed->frames().size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const Frame& f = zoomed->frames()[i];
    EXPECT_EQ(f.display_ms, 80u + i);
    EXPECT_FALSE(f.transparent);
    // White was transparent before scaling; now every pixel is solid.
    ASSERT_EQ(f.solid.width, 140);
    ASSERT_EQ(f.solid.height, 140);
    for (int y = 0; y < 140; ++y) {
      for (int x = 0; x < 140; ++x) {
        ASSERT_TRUE(f.solid.At(x, y)) << "frame " << i << " at " << x << "," << y;
      }
    }
  }
  // Only frame 0 of the source is checked to show it was not changed.
  EXPECT_FALSE(image->frames()[0].solid.At(0, 0)) << "the source image is left alone";
}

// At 2000 each source pixel becomes a 2 x 2 block. In the zoomed frame only the unpainted
// top-right block stays clear; white becomes solid because the zoomed frame has no transparent
// colour.
TEST(ZoomImage, KeepsPixelValuesAndUnpaintedStaysTransparent) {
  // 2 x 2: red, unpainted / white, green; white was the transparent colour.
  const SharedImage image = OneFrame(2, 2, {kRed, kUnpainted, kOpaqueWhite, kGreen}, kOpaqueWhite);
  const SharedImage up = ZoomImage(image, 2000);
  ASSERT_TRUE(up);
  ASSERT_EQ(up->width, 4);
  const std::vector<Pixel> expected = {kRed,         kRed,         kUnpainted, kUnpainted,  //
                                       kRed,         kRed,         kUnpainted, kUnpainted,  //
                                       kOpaqueWhite, kOpaqueWhite, kGreen,     kGreen,      //
                                       kOpaqueWhite, kOpaqueWhite, kGreen,     kGreen};
  EXPECT_EQ(Plain(up->frames()[0].pixels), expected);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(up->frames()[0].solid.At(x, y), !(x >= 2 && y < 2)) << x << "," << y;
    }
  }
  // Down to one pixel: a value from the source, never a blend.
  const SharedImage down = ZoomImage(image, 500);
  ASSERT_TRUE(down);
  ASSERT_EQ(down->width, 1);
  // Scaling 2 x 2 down to 1 x 1 keeps the bottom-right source pixel, green, unchanged.
  EXPECT_EQ(Plain(down->frames()[0].pixels), std::vector<Pixel>{kGreen});
}

// A 1000-pixel row at 20000 would be 20000 wide and is refused with null; at 16000 the 16000-wide
// result is accepted, so the limit lies between the two.
TEST(ZoomImage, RefusesSizesBeyondItsLimit) {
  const SharedImage image = OneFrame(1000, 1, std::vector<Pixel>(1000, kRed));
  EXPECT_EQ(ZoomImage(image, 20000), nullptr);  // 20000 pixels wide
  EXPECT_TRUE(ZoomImage(image, 16000));
}

}  // namespace
}  // namespace corvelin
