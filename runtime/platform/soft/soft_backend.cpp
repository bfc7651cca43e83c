#include "runtime/platform/soft/soft_backend.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "runtime/platform/window_timer.h"

namespace corvelin::platform {
namespace soft {
namespace {

Size ClientSize(const NativeWindow& w) {
  return {w.client.width, w.client.height};
}

Rect ClampedRect(const Rect& r) {
  return {r.x, r.y, std::max(0, r.width), std::max(0, r.height)};
}

}  // namespace

Rect VisiblePart(const NativeControl& c) {
  const Size client = ClientSize(*c.parent);
  return Intersect({0, 0, c.rect.width, c.rect.height},
                   {-c.rect.x, -c.rect.y, client.width, client.height});
}

const NativeControl* TopCover(const NativeWindow& w, const Rect& bounds) {
  for (auto it = w.controls.rbegin(); it != w.controls.rend(); ++it) {
    if ((*it)->visible) return Intersect((*it)->rect, bounds) == bounds ? it->get() : nullptr;
  }
  return nullptr;
}

}  // namespace soft

SoftBackend::~SoftBackend() = default;

uint32_t SoftBackend::TickCount() {
  // Wraps at 2^32 as the system tick count does.
  return static_cast<uint32_t>(Clock());
}

NativeWindow* SoftBackend::Adopt(std::unique_ptr<NativeWindow> w) {
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

bool SoftBackend::IsAlive(const NativeWindow* w) const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [w](const std::unique_ptr<NativeWindow>& p) { return p.get() == w; });
}

bool SoftBackend::IsAlive(const NativeControl* c) const {
  for (const auto& w : windows_) {
    for (const auto& p : w->controls) {
      if (p.get() == c) return true;
    }
  }
  return false;
}

void SoftBackend::DestroyWindow(NativeWindow* w) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [w](const std::unique_ptr<NativeWindow>& p) { return p.get() == w; });
  if (it == windows_.end()) return;
  std::unique_ptr<NativeWindow> gone = std::move(*it);
  windows_.erase(it);
  Release(*gone);
  gone->sink->OnDestroyed();
}

NativeControl* SoftBackend::CreateControl(NativeWindow* parent, const ControlParams& params,
                                          ControlSink* sink) {
  auto c = std::make_unique<NativeControl>();
  c->parent = parent;
  c->sink = sink;
  c->rect = soft::ClampedRect(params.rect);
  c->background = params.background;
  c->disabled = params.disabled;
  c->focus_on_click = params.focus_on_click;
  parent->controls.push_back(std::move(c));
  return parent->controls.back().get();
}

Rect SoftBackend::ControlRect(NativeControl* c) {
  return c->rect;
}

void SoftBackend::SetControlRect(NativeControl* c, const Rect& rect) {
  const Rect r = soft::ClampedRect(rect);
  if (c->rect == r) return;
  c->rect = r;
  c->dirty.clear();
  // What the control used to cover shows the window background again.
  if (c->visible) c->parent->repaint_all = true;
}

void SoftBackend::ShowControl(NativeControl* c) {
  if (c->visible) return;
  c->visible = true;
  // All of its visible part is to paint.
  const Rect part = soft::VisiblePart(*c);
  if (!Empty(part)) AddDirty(c->dirty, part, soft::kMaxDirtyRects);
}

bool SoftBackend::StartTimer(NativeControl* c, uint32_t period_ms) {
  c->timer_on = true;
  c->timer_period = std::max(period_ms, window_timer::kFloorMs);
  c->timer_due = Clock() + c->timer_period;
  return true;
}

void SoftBackend::StopTimer(NativeControl* c) {
  c->timer_on = false;
}

void SoftBackend::Invalidate(NativeControl* c, const Rect& area) {
  if (!c->visible) return;
  const Rect r = Intersect(area, soft::VisiblePart(*c));
  if (!Empty(r)) AddDirty(c->dirty, r, soft::kMaxDirtyRects);
}

void SoftBackend::UpdateNow(NativeControl* c) {
  // Inside the loop the wake's own paint follows before anything else can
  // happen, and shows the area with whatever the wake's later ticks drew.
  if (in_wake_) return;
  PaintWindow(*c->parent, c);
}

int SoftBackend::RunMessageLoop() {
  while (!quit_) {
    in_wake_ = true;
    TakeInput();
    if (quit_) break;
    // The ticks that fell due by the time the loop woke, one after the
    // other; no input can have come in between.
    std::optional<uint64_t> next;
    for (;;) {
      FireDueTimers();
      if (quit_) break;
      next = NextTimerDue();
      if (!next || !woke_ || *next > *woke_) break;
      due_ = *next;
    }
    if (quit_) break;
    in_wake_ = false;
    due_.reset();
    PaintAll();
    if (quit_) break;
    const uint64_t now = NowMs();
    // Deadlines and the clock are whole milliseconds: the wait comes out as
    // rounding the exact one up would.
    Wait(!next          ? -1
         : *next <= now ? 0
                        : static_cast<int>(std::min<uint64_t>(*next - now, 1u << 30)));
    woke_ = NowMs();
    // The ticks due by now run at the times they fell due, unless the wait
    // ended later than the display may hold a tick back: the loop stalled,
    // and the late timer ticks once, now.
    if (next && *woke_ >= *next) due_ = *woke_ - *next > FrameSlackMs() ? *woke_ : *next;
  }
  in_wake_ = false;
  due_.reset();
  quit_ = false;
  return quit_code_;
}

void SoftBackend::PostQuit(int code) {
  quit_ = true;
  quit_code_ = code;
}

void SoftBackend::FireDueTimers() {
  const uint64_t now = Clock();
  std::vector<NativeControl*> due;
  for (const auto& w : windows_) {
    for (const auto& c : w->controls) {
      if (c->timer_on && c->timer_due <= now) due.push_back(c.get());
    }
  }
  // A tick may destroy controls, or stop their timers.
  for (NativeControl* c : due) {
    if (quit_ || !IsAlive(c) || !c->timer_on) continue;
    c->timer_due = window_timer::NextDeadline(c->timer_due, uint64_t{c->timer_period}, now);
    c->sink->OnTimer();
  }
}

std::optional<uint64_t> SoftBackend::NextTimerDue() const {
  std::optional<uint64_t> next;
  for (const auto& w : windows_) {
    for (const auto& c : w->controls) {
      if (c->timer_on && (!next || c->timer_due < *next)) next = c->timer_due;
    }
  }
  return next;
}

void SoftBackend::PaintAll() {
  // A paint may destroy windows.
  for (size_t i = 0; i < windows_.size(); ++i) PaintWindow(*windows_[i], nullptr);
}

bool SoftBackend::HasDirty(const NativeWindow& w) {
  return w.repaint_all || std::any_of(w.controls.begin(), w.controls.end(), [](const auto& c) {
           return c->visible && !c->dirty.empty();
         });
}

void SoftBackend::PaintWindow(NativeWindow& w, NativeControl* only) {
  if (!w.shown || !HasDirty(w)) return;
  if (const std::optional<Size> size = BeginFrame(w)) PaintDirty(w, *size, only);
}

void SoftBackend::PaintDirty(NativeWindow& w, Size size, NativeControl* only) {
  const Rect bounds{0, 0, size.width, size.height};
  const bool all = std::exchange(w.repaint_all, false);
  if (all) {
    // The background only where no control hides all of it.
    if (soft::TopCover(w, bounds) == nullptr && !Empty(bounds)) Fill(w, bounds, kButtonFace);
    for (const auto& c : w.controls) {
      c->dirty.clear();
      if (!c->visible) continue;
      const Rect part = soft::VisiblePart(*c);
      if (!Empty(part)) c->dirty.push_back(part);
    }
  }

  const bool lasting = KeepsLasting(w);
  // A frame of the whole window goes straight into the window's memory where
  // the backend has it: each control composes its part there, with no back
  // buffer of its own to fill first and nothing to copy after.
  const WindowMemory memory = all ? DirectMemory(w) : WindowMemory{};
  std::vector<Rect> updated;
  for (size_t i = 0; i < w.controls.size(); ++i) {
    NativeControl* c = w.controls[i].get();
    if (!all && only != nullptr && c != only) continue;
    if (!c->visible) {
      c->dirty.clear();
      continue;
    }
    const std::vector<Rect> dirty = std::exchange(c->dirty, {});
    for (const Rect& area : dirty) {
      // Client coordinates of the area, clipped to the frame.
      const Rect target =
          Intersect({c->rect.x + area.x, c->rect.y + area.y, area.width, area.height}, bounds);
      if (memory.data != nullptr && !Empty(target) &&
          c->sink->PaintInto(
              {target.x - c->rect.x, target.y - c->rect.y, target.width, target.height},
              memory.data + static_cast<ptrdiff_t>(target.y) * memory.stride + target.x,
              memory.stride)) {
        updated.push_back(target);
        continue;
      }
      PaintCover cover;
      const PixelView view = lasting ? c->sink->PaintAround(area, &cover) : c->sink->Paint(area);
      if (Empty(target)) continue;
      Put(w, *c, view, target, cover);
      updated.push_back(target);
    }
  }
  Present(w, all ? nullptr : &updated);
}

void SoftBackend::Put(NativeWindow& w, const NativeControl& c, const PixelView& view,
                      const Rect& target, const PaintCover& cover) {
  // The cover's part of the target, in client coordinates.
  const Rect covered{c.rect.x + cover.rect.x, c.rect.y + cover.rect.y, cover.rect.width,
                     cover.rect.height};
  const Rect lasting = Intersect(covered, target);
  if (Empty(lasting)) {
    PutView(w, c, view, target);
    return;
  }
  // The rows above and below it, and either side of it.
  const int32_t right = target.x + target.width, bottom = target.y + target.height;
  const int32_t lasting_right = lasting.x + lasting.width;
  const int32_t lasting_bottom = lasting.y + lasting.height;
  const Rect around[] = {
      {target.x, target.y, target.width, lasting.y - target.y},
      {target.x, lasting_bottom, target.width, bottom - lasting_bottom},
      {target.x, lasting.y, lasting.x - target.x, lasting.height},
      {lasting_right, lasting.y, right - lasting_right, lasting.height},
  };
  for (const Rect& r : around) {
    if (!Empty(r)) PutView(w, c, view, r);
  }
  CopyLasting(w, lasting.x, lasting.y, cover.source,
              {cover.from_x + lasting.x - covered.x, cover.from_y + lasting.y - covered.y,
               lasting.width, lasting.height});
}

void SoftBackend::CopyLasting(NativeWindow& w, int32_t x, int32_t y, const LastingPixels& source,
                              const Rect& from) {
  const PixelView& p = source.pixels;
  Copy(w, x, y,
       {p.data + static_cast<ptrdiff_t>(from.y) * p.stride + from.x, from.width, from.height,
        p.stride});
}

void SoftBackend::PutView(NativeWindow& w, const NativeControl& c, const PixelView& view,
                          const Rect& target) {
  const Rect from{target.x - c.rect.x, target.y - c.rect.y, target.width, target.height};
  const Rect have =
      view.data == nullptr ? Rect{} : Intersect(from, {0, 0, view.width, view.height});
  if (have != from) Fill(w, target, c.background);
  if (Empty(have)) return;
  const PixelView part{view.data + static_cast<ptrdiff_t>(have.y) * view.stride + have.x,
                       have.width, have.height, view.stride};
  Copy(w, c.rect.x + have.x, c.rect.y + have.y, part);
}

void SoftBackend::Click(NativeWindow& w, int32_t x, int32_t y) {
  // The control drawn last is on top.
  for (auto it = w.controls.rbegin(); it != w.controls.rend(); ++it) {
    NativeControl& c = **it;
    if (!c.visible || Empty(Intersect(c.rect, {x, y, 1, 1}))) continue;
    if (c.focus_on_click && !c.disabled) w.focus = &c;
    return;
  }
}

}  // namespace corvelin::platform
