/*
 * Keeps windows and controls as records owned by the backend for its whole life, so the pointers
 * it hands out stay valid after destruction; a destroyed record is only marked dead, and calls on
 * it return early. Invalidation gathers dirty rectangles per control, and PaintControl asks the
 * control's sink for the pixels of each one and copies them onto the parent window's screen
 * buffer. The virtual clock moves only through NextEvent, which finds the earliest due timer or
 * scheduled action within a limit. RunBatch then fires what is due, paints what is pending and
 * reports to the observer; Advance and RunMessageLoop both repeat these steps.
 */
#include "runtime/platform/headless/headless.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "runtime/platform/host_text.h"
#include "runtime/platform/window_timer.h"

namespace corvelin::platform {

struct NativeWindow {
  HeadlessBackend::WindowInfo info;
  WindowSink* sink = nullptr;
  bool alive = true;
  Size client;
  // Row-major, client.width by client.height; ResizeScreen refills it with the background, which
  // wipes whatever the controls had painted.
  std::vector<uint32_t> screen;  // what the client area shows
  std::string icon_ico;          // info.params.icon_ico looks at this copy
};

struct NativeControl {
  NativeWindow* parent = nullptr;
  ControlSink* sink = nullptr;
  ControlParams params;
  Rect rect;
  bool visible = false;
  bool alive = true;
  uint32_t period = 0;  // 0: no timer
  // Absolute tick of the next firing; it is read only while period is above 0.
  uint32_t due = 0;
  // Dirty areas in the control's own coordinates, merged by AddDirty and emptied when the control
  // is painted.
  std::vector<Rect> invalid;
};

HeadlessBackend::HeadlessBackend(HeadlessConfig config)
    : config_(config), now_(config.start_tick) {}

HeadlessBackend::~HeadlessBackend() = default;

// --- windows ---------------------------------------------------------------

static void ResizeScreen(NativeWindow& w, const Insets& frame) {
  // Outer size less the frame, never below 0: an outer 200x100 with frame {3,26,3,3} gives a
  // 194x71 client.
  w.client = {std::max(0, w.info.outer.width - frame.left - frame.right),
              std::max(0, w.info.outer.height - frame.top - frame.bottom)};
  w.screen.assign(static_cast<size_t>(w.client.width) * static_cast<size_t>(w.client.height),
                  kButtonFace);
}

NativeWindow* HeadlessBackend::CreateTopLevel(const WindowParams& params, WindowSink* sink) {
  auto w = std::make_unique<NativeWindow>();
  w->info.params = params;
  // The caption lives on in caption_, which FindWindowByCaption searches.
  w->info.params.caption_gbk = {};  // the caller's storage is not ours to keep
  w->icon_ico = std::string(params.icon_ico);
  w->info.params.icon_ico = w->icon_ico;
  w->info.outer = params.outer;
  // Width at creation applies first and max_width clamps after it: a request of 800 with
  // width_at_creation 640 and max_width 600 gives 600.
  if (config_.width_at_creation > 0) w->info.outer.width = config_.width_at_creation;
  if (config_.max_width > 0) w->info.outer.width = std::min(w->info.outer.width, config_.max_width);
  w->sink = sink;
  ResizeScreen(*w, config_.frame);
  caption_.emplace(w.get(), std::string(params.caption_gbk));
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

Rect HeadlessBackend::WindowRect(NativeWindow* w) {
  return w->info.outer;
}
Insets HeadlessBackend::WindowFrame(NativeWindow*) {
  return config_.frame;
}

void HeadlessBackend::SetWindowRect(NativeWindow* w, const Rect& outer) {
  if (!w->alive) return;
  Rect r = outer;
  if (config_.max_width > 0) r.width = std::min(r.width, config_.max_width);
  r.width = std::max(0, r.width);
  r.height = std::max(0, r.height);
  const Rect old = w->info.outer;
  w->info.outer = r;
  const bool moved = old.x != r.x || old.y != r.y;
  const bool resized = old.width != r.width || old.height != r.height;
  if (resized) {
    ResizeScreen(*w, config_.frame);
    // The screen was just wiped, so every live child is invalidated in full to be painted again.
    for (auto& c : controls_) {
      if (c->alive && c->parent == w) Invalidate(c.get(), {0, 0, c->rect.width, c->rect.height});
    }
  }
  // The sink may destroy the window in OnMoved, so alive is checked again before OnResized.
  if (moved) w->sink->OnMoved();
  if (resized && w->alive) w->sink->OnResized();
}

bool HeadlessBackend::ShowWindow(NativeWindow* w) {
  if (!w->alive) return true;
  w->info.visible = true;
  ++w->info.show_count;
  for (auto& other : windows_) other->info.active = false;
  w->info.active = true;
  active_ = w;
  // PaintControl skips controls of an invisible window without taking their dirty list, so these
  // areas, and any queued earlier, wait for this show.
  for (auto& c : controls_) {
    if (c->alive && c->parent == w) Invalidate(c.get(), {0, 0, c->rect.width, c->rect.height});
  }
  return true;
}

void HeadlessBackend::RestoreAndActivate(NativeWindow* w) {
  if (!w->alive) return;
  for (auto& other : windows_) other->info.active = false;
  w->info.active = true;
  active_ = w;
}

// Repeated calls do nothing. The children are killed, their timers stopped and their dirty areas
// dropped before OnDestroyed, so the sink sees a consistent state.
void HeadlessBackend::DestroyWindow(NativeWindow* w) {
  if (!w->alive) return;
  w->alive = false;
  w->info.visible = false;
  w->info.active = false;
  if (active_ == w) active_ = nullptr;
  for (auto& c : controls_) {
    if (c->parent != w) continue;
    c->alive = false;
    c->period = 0;
    c->invalid.clear();
    if (focus_ == c.get()) focus_ = nullptr;
  }
  w->sink->OnDestroyed();
}

// --- controls --------------------------------------------------------------

NativeControl* HeadlessBackend::CreateControl(NativeWindow* parent, const ControlParams& params,
                                              ControlSink* sink) {
  // A new control starts hidden, and it is not painted until ShowControl.
  auto c = std::make_unique<NativeControl>();
  c->parent = parent;
  c->sink = sink;
  c->params = params;
  c->rect = params.rect;
  controls_.push_back(std::move(c));
  return controls_.back().get();
}

Rect HeadlessBackend::ControlRect(NativeControl* c) {
  return c->rect;
}

void HeadlessBackend::SetControlRect(NativeControl* c, const Rect& rect) {
  if (!c->alive) return;
  c->rect = {rect.x, rect.y, std::max(0, rect.width), std::max(0, rect.height)};
  NativeWindow* w = c->parent;
  // The old rectangle's pixels may now be uncovered, so the whole client area goes back to the
  // background and every sibling repaints.
  std::fill(w->screen.begin(), w->screen.end(), kButtonFace);
  for (auto& other : controls_) {
    if (other->alive && other->parent == w) {
      Invalidate(other.get(), {0, 0, other->rect.width, other->rect.height});
    }
  }
}

void HeadlessBackend::ShowControl(NativeControl* c) {
  if (!c->alive) return;
  c->visible = true;
  Invalidate(c, {0, 0, c->rect.width, c->rect.height});
}

bool HeadlessBackend::StartTimer(NativeControl* c, uint32_t period_ms) {
  if (!c->alive) return false;
  // Never shorter than the floor or 1 ms: with timer_floor_ms 10, a request of 3 gives a period of
  // 10.
  c->period = std::max({period_ms, config_.timer_floor_ms, uint32_t{1}});
  c->due = now_ + c->period;
  return true;
}

void HeadlessBackend::StopTimer(NativeControl* c) {
  // due stays as it is; the next StartTimer sets a new one.
  c->period = 0;
}

void HeadlessBackend::Invalidate(NativeControl* c, const Rect& area) {
  if (!c->alive) return;
  // Only the part inside the control's bounds counts, and an area wholly outside it is dropped.
  Rect r = Intersect(area, {0, 0, c->rect.width, c->rect.height});
  if (r.width <= 0 || r.height <= 0) return;
  AddDirty(c->invalid, r);
}

void HeadlessBackend::UpdateNow(NativeControl* c) {
  PaintControl(c);
}

void HeadlessBackend::PaintControl(NativeControl* c) {
  if (!c->alive || !c->visible || !c->parent->info.visible) return;
  std::vector<Rect> areas;
  // The list is taken before painting, so invalidations raised inside Paint wait for the next pass
  // instead of growing the list being walked.
  areas.swap(c->invalid);
  NativeWindow* w = c->parent;
  for (const Rect& area : areas) {
    const PixelView view = c->sink->Paint(area);
    // The sink may destroy the control while painting it.
    if (!c->alive) return;
    // Onto the window's client area, clipped to it.
    const Rect on_client =
        Intersect({c->rect.x + area.x, c->rect.y + area.y, area.width, area.height},
                  {0, 0, w->client.width, w->client.height});
    // The part that lies on both the client area and the control's pixels.
    const Rect copy = Intersect(on_client, {c->rect.x, c->rect.y, view.width, view.height});
    for (int32_t y = copy.y; y < copy.y + copy.height; ++y) {
      const uint32_t* src =
          view.data + static_cast<size_t>(y - c->rect.y) * view.stride + (copy.x - c->rect.x);
      uint32_t* dst = w->screen.data() + static_cast<size_t>(y) * w->client.width + copy.x;
      // Alpha is forced to 0xFF, so every pixel painted onto the screen reads as opaque.
      std::transform(src, src + copy.width, dst, [](uint32_t p) { return p | 0xFF000000u; });
    }
    // Counts the clipped area asked for, including any part the returned view was too small to
    // cover.
    painted_pixels_ += static_cast<uint64_t>(on_client.width) * std::max(0, on_client.height);
  }
}

void HeadlessBackend::PaintPending() {
  // Index loop, since a paint may create controls.
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!controls_[i]->invalid.empty()) PaintControl(controls_[i].get());
  }
}

// --- time and the message loop --------------------------------------------

void HeadlessBackend::At(uint32_t at, std::function<void()> action) {
  // A multimap keeps actions that share a tick in the order they were added.
  scheduled_.emplace(at, std::move(action));
}

void HeadlessBackend::SetObserver(std::function<void(uint32_t)> observer) {
  observer_ = std::move(observer);
}

bool HeadlessBackend::NextEvent(uint32_t limit, uint32_t* when) const {
  uint32_t best = std::numeric_limits<uint32_t>::max();
  bool any = false;
  for (const auto& c : controls_) {
    // Earliest live timer due by the limit; among equal deadlines the first control wins.
    if (c->alive && c->period > 0 && c->due <= limit && c->due < best) {
      best = c->due;
      any = true;
    }
  }
  // A scheduled action wins a tie with a timer, and a tick already past is clamped to now_: at now
  // 100, an action set for 90 gives 100.
  if (!scheduled_.empty() && scheduled_.begin()->first <= limit &&
      scheduled_.begin()->first <= best) {
    best = std::max(now_, scheduled_.begin()->first);
    any = true;
  }
  *when = best;
  return any;
}

void HeadlessBackend::FireDue() {
  // Each action is removed before it runs, so it may schedule more; any it adds at or before now_
  // run in this same loop, before the timers.
  while (!scheduled_.empty() && scheduled_.begin()->first <= now_) {
    auto action = std::move(scheduled_.begin()->second);
    scheduled_.erase(scheduled_.begin());
    action();
  }
  // Index loop: a timer handler may create controls.
  for (size_t i = 0; i < controls_.size(); ++i) {
    NativeControl* c = controls_[i].get();
    if (!c->alive || c->period == 0 || c->due > now_) continue;
    // The virtual clock stops at every deadline, so a tick is never late
    // here; the rule is the other backends' all the same.
    c->due = window_timer::NextDeadline(c->due, c->period, now_);
    c->sink->OnTimer();
  }
}

// One batch of work at the current time: scheduled actions and due timers,
// then the paints they caused, as a system's message queue would order them.
void HeadlessBackend::RunBatch() {
  FireDue();
  PaintPending();
  if (observer_) observer_(now_);
}

void HeadlessBackend::Advance(uint32_t ms) {
  const uint32_t target = now_ + ms;
  uint32_t when = 0;
  // Jumps from event to event within the target: from 0 with a 16 ms timer, Advance(40) runs
  // batches at 16 and 32, then leaves the clock at 40.
  while (NextEvent(target, &when)) {
    now_ = std::max(now_, when);
    RunBatch();
  }
  // max keeps the clock from going back when no event moved it.
  now_ = std::max(now_, target);
}

int HeadlessBackend::RunMessageLoop() {
  while (!quit_posted_) {
    uint32_t when = 0;
    // With no live timer and no scheduled action, nothing could ever end the loop.
    if (!NextEvent(std::numeric_limits<uint32_t>::max(), &when)) {
      stalled_ = true;  // nothing can ever happen again
      break;
    }
    now_ = std::max(now_, when);
    RunBatch();
  }
  // Cleared so that a later RunMessageLoop runs again.
  quit_posted_ = false;
  return quit_code_;
}

void HeadlessBackend::PostQuit(int code) {
  quit_posted_ = true;
  quit_code_ = code;
}

// --- input -----------------------------------------------------------------

void HeadlessBackend::PressEscape() {
  // Escape goes to the focused control's window, or else to the active window.
  NativeWindow* w = focus_ != nullptr ? focus_->parent : active_;
  if (w != nullptr && w->alive) w->sink->OnEscape();
}

void HeadlessBackend::AltF4() {
  if (active_ != nullptr && active_->alive) active_->sink->OnCloseRequest();
}

void HeadlessBackend::RequestClose(NativeWindow* w) {
  if (w != nullptr && w->alive) w->sink->OnCloseRequest();
}

void HeadlessBackend::ClickControl(NativeControl* c) {
  // Only a live control that takes focus on click and is not disabled gets it; otherwise the focus
  // stays where it was.
  if (c->alive && c->params.focus_on_click && !c->params.disabled) focus_ = c;
}

// --- looking ---------------------------------------------------------------

std::vector<NativeWindow*> HeadlessBackend::Windows() const {
  std::vector<NativeWindow*> out;
  for (const auto& w : windows_) {
    if (w->alive) out.push_back(w.get());
  }
  return out;
}

const HeadlessBackend::WindowInfo* HeadlessBackend::Info(NativeWindow* w) const {
  return w != nullptr ? &w->info : nullptr;
}

NativeWindow* HeadlessBackend::FindWindowByCaption(std::string_view gbk) const {
  for (const auto& w : windows_) {
    auto it = caption_.find(w.get());
    if (w->alive && it != caption_.end() && it->second == gbk) return w.get();
  }
  return nullptr;
}

std::vector<NativeControl*> HeadlessBackend::Controls(NativeWindow* w) const {
  std::vector<NativeControl*> out;
  for (const auto& c : controls_) {
    if (c->alive && c->parent == w) out.push_back(c.get());
  }
  return out;
}

bool HeadlessBackend::ControlVisible(NativeControl* c) const {
  return c->alive && c->visible;
}

std::vector<uint32_t> HeadlessBackend::ClientPixels(NativeWindow* w, Size* size) {
  for (auto& c : controls_) {
    // Pending paints run first, so the pixels returned are current; the buffer is returned by
    // value.
    if (c->parent == w && !c->invalid.empty()) PaintControl(c.get());
  }
  if (size != nullptr) *size = w->client;
  return w->screen;
}

// --- text and errors -------------------------------------------------------

TextServices& HeadlessBackend::Text() {
  return host::Text();
}

void HeadlessBackend::ShowFatalError(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace corvelin::platform
