// Which parts of a first frame (or of an exposure the X server filled) the
// SDL backend sends: the rows of each 64-pixel square that hold anything but
// the background, squares side by side joined into runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/platform/sdl/surface.h"

namespace corvelin::platform::sdl {
namespace {

constexpr uint32_t kBack = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF000000;

struct Dot {
  int32_t x, y;  // view coordinates
};

struct Case {
  const char* name;
  Size view;         // the view's pixels, all background but `dots`
  int32_t at_x = 0;  // where the view's origin lies on the surface
  int32_t at_y = 0;
  Size surface;
  std::vector<Dot> dots;
  std::vector<Rect> sent;
};

TEST(SdlSurface, TilesToSendKeepTheRowsOfEachSquareThatDifferAndJoinNeighbours) {
  const Case cases[] = {
      {"all background", {200, 100}, 0, 0, {200, 100}, {}, {}},
      {"lone pixel on a square's first row",
       {200, 100},
       0,
       0,
       {200, 100},
       {{70, 64}},
       {{64, 64, 64, 1}}},
      {"lone pixel on a square's last row",
       {200, 100},
       0,
       0,
       {200, 200},
       {{5, 63}},
       {{0, 63, 64, 1}}},
      {"first and last row of one square",
       {200, 200},
       0,
       0,
       {200, 200},
       {{10, 64}, {60, 127}},
       {{0, 64, 64, 64}}},
      {"partial square at the right edge",
       {200, 100},
       0,
       0,
       {200, 100},
       {{199, 3}},
       {{192, 3, 8, 1}}},
      {"partial square at the bottom edge",
       {200, 100},
       0,
       0,
       {200, 100},
       {{0, 99}},
       {{0, 99, 64, 1}}},
      {"neighbours join and keep the rows either needs",
       {200, 100},
       0,
       0,
       {200, 100},
       {{63, 3}, {64, 10}},
       {{0, 3, 128, 8}}},
      {"a square between breaks the run",
       {200, 100},
       0,
       0,
       {200, 100},
       {{0, 5}, {130, 5}},
       {{0, 5, 64, 1}, {128, 5, 64, 1}}},
      {"each row of squares on its own",
       {200, 200},
       0,
       0,
       {200, 200},
       {{0, 63}, {0, 64}},
       {{0, 63, 64, 1}, {0, 64, 64, 1}}},
      // Beyond the view the surface is background: nothing there to send.
      {"a view smaller than the surface", {50, 40}, 0, 0, {300, 200}, {{49, 39}}, {{0, 39, 64, 1}}},
      // The view's origin left of and above the surface, as for a control
      // wider than the window.
      {"a view that starts off the surface",
       {300, 200},
       -70,
       -10,
       {200, 100},
       {{70, 10}},
       {{0, 0, 64, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t stride = c.view.width + 3;  // rows further apart than they are wide
    std::vector<uint32_t> pixels(static_cast<size_t>(stride) * c.view.height, kBack);
    for (const Dot& d : c.dots) pixels[static_cast<size_t>(d.y) * stride + d.x] = kInk;
    const PixelView view{pixels.data(), c.view.width, c.view.height, stride};
    EXPECT_EQ(TilesToSend(view, c.at_x, c.at_y, c.surface, kBack), c.sent);
  }
}

TEST(SdlSurface, TilesToSendCompareColourNotAlpha) {
  // The control's pixels carry alpha 0 where nothing was painted; the
  // background colour is compared without it.
  std::vector<uint32_t> pixels(64 * 64, 0x00123456);
  pixels[5 * 64 + 5] = 0xFF123457;
  const PixelView view{pixels.data(), 64, 64, 64};
  EXPECT_EQ(TilesToSend(view, 0, 0, {64, 64}, 0xFF123456), (std::vector<Rect>{{0, 5, 64, 1}}));
  EXPECT_EQ(TilesToSend({}, 0, 0, {64, 64}, 0xFF123456), std::vector<Rect>{});
}

}  // namespace
}  // namespace corvelin::platform::sdl
