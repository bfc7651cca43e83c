// Sizes, rectangles and frames, and the rectangle operations that the core
// and every backend share. Arithmetic on edges is done in 64 bits, so that
// rectangles near the ends of the 32-bit range neither wrap nor overflow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvelin::platform {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// A rectangle as position plus size. For top-level windows it is the outer
// rectangle (frame and caption included) in screen coordinates; for controls
// it is in the client coordinates of the parent window.
struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Thickness of a window's non-client frame on each side.
struct Insets {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// True when the rectangle covers no pixel.
inline bool Empty(const Rect& r) {
  return r.width <= 0 || r.height <= 0;
}

// The common part of two rectangles; an empty rectangle ({}) when they do not
// overlap.
inline Rect Intersect(const Rect& a, const Rect& b) {
  const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int64_t x1 = std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t y1 = std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1 - x0),
          static_cast<int32_t>(y1 - y0)};
}

// True when the rectangles overlap or share an edge.
inline bool Touches(const Rect& a, const Rect& b) {
  return a.x <= int64_t{b.x} + b.width && b.x <= int64_t{a.x} + a.width &&
         a.y <= int64_t{b.y} + b.height && b.y <= int64_t{a.y} + a.height;
}

// The smallest rectangle that holds both (clamped to the 32-bit range).
inline Rect Union(const Rect& a, const Rect& b) {
  const int64_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int64_t x1 = std::max(int64_t{a.x} + a.width, int64_t{b.x} + b.width);
  const int64_t y1 = std::max(int64_t{a.y} + a.height, int64_t{b.y} + b.height);
  const auto size = [](int64_t v) { return static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX)); };
  return {static_cast<int32_t>(x0), static_cast<int32_t>(y0), size(x1 - x0), size(y1 - y0)};
}

// Adds `r` to a dirty region kept as a list of separate rectangles, as a
// system's update region would: `r` absorbs every rectangle it touches,
// repeatedly, and the result goes last. With `max_rects` > 0, a list that
// grows beyond it collapses into one rectangle around everything.
inline void AddDirty(std::vector<Rect>& dirty, Rect r, size_t max_rects = 0) {
  for (size_t i = 0; i < dirty.size();) {
    if (Touches(dirty[i], r)) {
      r = Union(r, dirty[i]);
      dirty.erase(dirty.begin() + static_cast<std::ptrdiff_t>(i));
      i = 0;
    } else {
      ++i;
    }
  }
  dirty.push_back(r);
  if (max_rects > 0 && dirty.size() > max_rects) {
    Rect all = dirty.front();
    for (const Rect& d : dirty) all = Union(all, d);
    dirty.assign(1, all);
  }
}

}  // namespace corvelin::platform
