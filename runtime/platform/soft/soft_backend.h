// Controls of a backend that has no child windows (SDL, the browser): each is
// a rectangle of its window's client area with the areas still to paint, and
// a window timer that the backend's own loop runs on deadlines. The
// bookkeeping is written once here; each backend adds what it needs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/platform/geometry.h"
#include "runtime/platform/platform.h"

namespace corvelin::platform {

struct SoftControl {
  ControlSink* sink = nullptr;
  Rect rect;  // client coordinates of the parent
  uint32_t background = 0xFFFFFFFF;
  bool visible = false;
  std::vector<Rect> dirty;  // control coordinates, clipped to the visible part
  bool timer_on = false;
  uint32_t timer_period = 0;
  uint64_t timer_due = 0;  // milliseconds of the backend's clock
};

namespace soft {

// Window timers never fire more often than this, as on Windows.
constexpr uint32_t kTimerFloorMs = 10;
// More dirty rectangles than this on one control are merged into one.
constexpr size_t kMaxDirtyRects = 16;

// The part of a control that lies inside a client area of `client`, in
// control coordinates.
inline Rect VisiblePart(const SoftControl& c, Size client) {
  return Intersect({0, 0, c.rect.width, c.rect.height},
                   {-c.rect.x, -c.rect.y, client.width, client.height});
}

// Shows a hidden control: all of its visible part is to paint.
inline void Show(SoftControl& c, Size client) {
  if (c.visible) return;
  c.visible = true;
  const Rect part = VisiblePart(c, client);
  if (!Empty(part)) AddDirty(c.dirty, part, kMaxDirtyRects);
}

// Marks `area` (control coordinates) of a visible control to paint.
inline void Invalidate(SoftControl& c, const Rect& area, Size client) {
  if (!c.visible) return;
  const Rect r = Intersect(area, VisiblePart(c, client));
  if (!Empty(r)) AddDirty(c.dirty, r, kMaxDirtyRects);
}

inline void StartTimer(SoftControl& c, uint32_t period_ms, uint64_t now) {
  c.timer_on = true;
  c.timer_period = std::max(period_ms, kTimerFloorMs);
  c.timer_due = now + c.timer_period;
}

inline bool TimerDue(const SoftControl& c, uint64_t now) {
  return c.timer_on && c.timer_due <= now;
}

// Moves a due timer's deadline on before its tick: one tick however late
// the loop is, the next a period after the last deadline, or a period from
// now when the loop fell behind.
inline void TakeTick(SoftControl& c, uint64_t now) {
  c.timer_due += c.timer_period;
  if (c.timer_due <= now) c.timer_due = now + c.timer_period;
}

// Milliseconds from `now` until the earliest deadline among the controls of
// `windows` (pointers to windows, each with its `controls`), or -1 when no
// timer runs.
template <class Windows>
int MsToNextTimer(const Windows& windows, uint64_t now) {
  uint64_t next = UINT64_MAX;
  for (const auto& w : windows) {
    for (const auto& c : w->controls) {
      if (c->timer_on) next = std::min(next, c->timer_due);
    }
  }
  if (next == UINT64_MAX) return -1;
  return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 1u << 30));
}

}  // namespace soft
}  // namespace corvelin::platform
