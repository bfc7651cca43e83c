// The rectangle operations every backend and the canvas share, near the ends
// of the 32-bit range included, and the merging of dirty regions.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "runtime/platform/geometry.h"

namespace corvelin::platform {
namespace {

TEST(Geometry, IntersectTouchesAndUnion) {
  struct Case {
    const char* name;
    Rect a, b;
    Rect intersection;
    bool touches;
    Rect unite;
  };
  const Case cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true, {0, 0, 15, 15}},
      {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true, {0, 0, 10, 10}},
      {"shared edge", {0, 0, 10, 10}, {10, 0, 5, 10}, {}, true, {0, 0, 15, 10}},
      {"apart", {0, 0, 10, 10}, {11, 0, 5, 10}, {}, false, {0, 0, 16, 10}},
      // 32-bit sums would wrap here: x + width passes INT32_MAX.
      {"far right edge",
       {INT32_MAX - 5, 0, 10, 10},
       {INT32_MAX - 20, 0, 30, 10},
       {INT32_MAX - 5, 0, 10, 10},
       true,
       {INT32_MAX - 20, 0, 30, 10}},
      {"far left",
       {INT32_MIN, 0, 10, 10},
       {INT32_MIN + 5, 5, 10, 10},
       {INT32_MIN + 5, 5, 5, 5},
       true,
       {INT32_MIN, 0, 15, 15}},
      {"huge apart",
       {INT32_MAX - 1, 0, 1, 1},
       {INT32_MIN, 0, 1, 1},
       {},
       false,
       {INT32_MIN, 0, INT32_MAX, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Intersect(c.a, c.b), c.intersection);
    EXPECT_EQ(Intersect(c.b, c.a), c.intersection);
    EXPECT_EQ(Empty(Intersect(c.a, c.b)), c.intersection == Rect{});
    EXPECT_EQ(Touches(c.a, c.b), c.touches);
    EXPECT_EQ(Touches(c.b, c.a), c.touches);
    EXPECT_EQ(Union(c.a, c.b), c.unite);
  }
  EXPECT_TRUE(Empty({0, 0, 0, 5}));
  EXPECT_TRUE(Empty({0, 0, 5, -1}));
  EXPECT_FALSE(Empty({0, 0, 1, 1}));
}

TEST(Geometry, DirtyRegionsMergeWhatTheyTouchAndCollapseAtTheLimit) {
  std::vector<Rect> dirty;
  AddDirty(dirty, {0, 0, 10, 10});
  AddDirty(dirty, {50, 0, 10, 10});
  EXPECT_EQ(dirty, (std::vector<Rect>{{0, 0, 10, 10}, {50, 0, 10, 10}}));
  // A rectangle that bridges both absorbs them, and what it grew into is
  // merged again until nothing it touches is left.
  AddDirty(dirty, {100, 0, 5, 5});
  AddDirty(dirty, {10, 0, 40, 2});
  EXPECT_EQ(dirty, (std::vector<Rect>{{100, 0, 5, 5}, {0, 0, 60, 10}}));
  AddDirty(dirty, {60, 9, 40, 1});  // touches both remaining ones
  EXPECT_EQ(dirty, (std::vector<Rect>{{0, 0, 105, 10}}));

  // With a limit, one rectangle too many collapses the list into one.
  std::vector<Rect> capped;
  for (int32_t i = 0; i < 3; ++i) AddDirty(capped, {i * 10, 0, 5, 5}, 3);
  EXPECT_EQ(capped.size(), 3u);
  AddDirty(capped, {100, 50, 5, 5}, 3);
  EXPECT_EQ(capped, (std::vector<Rect>{{0, 0, 105, 55}}));
}

}  // namespace
}  // namespace corvelin::platform
