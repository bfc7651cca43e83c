// The browser backend: the page is the screen and the one window.
//
// Implements:
// - one top-level window without a frame whose client area is the page's
//   <canvas>; the screen is the page's viewport as it was at start;
// - child controls as rectangles of that canvas, each painted from its own
//   back buffer, only where it was invalidated (putImageData of the areas);
// - window timers on the browser's clock with a 10 ms floor; after a stall (a
//   hidden tab) a late timer ticks once, never several times in a row;
// - the message loop as one thread that yields to the page while it waits
//   (the wait is an asynchronous sleep that a key press ends early);
// - Esc, delivered to the window;
// - fatal errors, shown in the page;
// - text through WebText (web_text.h).
// Does not implement, because a page has no such thing: window moves (the
// position is kept and reported, the canvas stays where the page puts it),
// minimise and maximise, always-on-top, the taskbar, the program icon, close
// requests (closing the tab ends everything at once) and focus by mouse click
// (no key but Esc has an effect, and it reaches the window from anywhere).
#include "runtime/platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/platform/native.h"
#include "runtime/platform/soft_control.h"
#include "runtime/platform/web/web_text.h"

// Implemented in web_library.js.
extern "C" {
// Starts listening for keys.
void corvelin_web_start();
int corvelin_web_viewport_width();
int corvelin_web_viewport_height();
// Sizes the canvas to the window's client area; shows it when `shown`.
void corvelin_web_window(int width, int height, int shown);
void corvelin_web_window_gone();
void corvelin_web_fill(int x, int y, int width, int height, uint32_t argb);
// Copies width x height RGBA pixels at `rgba` to the canvas at (x, y).
void corvelin_web_put(const uint8_t* rgba, int x, int y, int width, int height);
// Sleeps until a key arrives or `timeout_ms` (-1: no limit) passed, letting
// the page run meanwhile.
void corvelin_web_wait(int timeout_ms);
// The next key press waiting for the program: 1 Esc, 0 none.
int corvelin_web_take_key();
void corvelin_web_fatal(const char* utf8, int size);
void corvelin_web_ended(int code);
int corvelin_web_trace_requested();
}

namespace corvelin::platform {
struct NativeControl : SoftControl {
  NativeWindow* parent = nullptr;
};

struct NativeWindow {
  WindowSink* sink = nullptr;
  Rect outer;  // as the program placed it; the client area is all of it
  bool shown = false;
  bool repaint_all = true;
  std::vector<std::unique_ptr<NativeControl>> controls;
};

namespace web {
namespace {

// The system's button-face colour, behind everything the controls leave free.
constexpr uint32_t kButtonFace = 0xFFF0F0F0;
constexpr int kKeyEscape = 1;

// The part of a control that lies inside its window's client area, in control
// coordinates.
Size ClientSize(const NativeControl& c) {
  return {c.parent->outer.width, c.parent->outer.height};
}

Rect VisiblePart(const NativeControl& c) {
  return soft::VisiblePart(c, ClientSize(c));
}

// The page's clock in whole milliseconds.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::floor(emscripten_get_now()));
}

// The canvas of a window: no frame, so the client area is the outer size.
void SizeCanvas(const NativeWindow& w) {
  corvelin_web_window(std::max(0, w.outer.width), std::max(0, w.outer.height), w.shown ? 1 : 0);
}

class WebBackend final : public Backend {
 public:
  WebBackend();
  ~WebBackend() override;
  WebBackend(const WebBackend&) = delete;
  WebBackend& operator=(const WebBackend&) = delete;

  Size ScreenSize() override { return screen_; }
  uint32_t TickCount() override;

  NativeWindow* CreateTopLevel(const WindowParams& params, WindowSink* sink) override;
  Rect WindowRect(NativeWindow* w) override;
  Insets WindowFrame(NativeWindow* w) override;
  void SetWindowRect(NativeWindow* w, const Rect& outer) override;
  void ShowWindow(NativeWindow* w) override;
  void RestoreAndActivate(NativeWindow* w) override;
  void DestroyWindow(NativeWindow* w) override;

  NativeControl* CreateControl(NativeWindow* parent, const ControlParams& params,
                               ControlSink* sink) override;
  Rect ControlRect(NativeControl* c) override;
  void SetControlRect(NativeControl* c, const Rect& rect) override;
  void ShowControl(NativeControl* c) override;
  bool StartTimer(NativeControl* c, uint32_t period_ms) override;
  void StopTimer(NativeControl* c) override;
  void Invalidate(NativeControl* c, const Rect& area) override;
  void UpdateNow(NativeControl* c) override;

  int RunMessageLoop() override;
  void PostQuit(int code) override;

  TextServices& Text() override { return text_; }
  std::string FailureReason() override { return {}; }
  void ShowFatalError(std::string_view utf8_message) override;

 private:
  bool IsAlive(const NativeControl* c) const;
  void TakeInput();
  void FireDueTimers();
  // Milliseconds until the next timer is due, or -1 when no timer runs.
  int MsToNextTimer() const;
  void PaintWindow(NativeWindow* w, NativeControl* only);
  void PaintAll();

  Size screen_;
  WebText text_;
  bool quit_ = false;
  int quit_code_ = 0;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
  std::vector<uint8_t> scratch_;  // RGBA rows on their way to the canvas
};

WebBackend::WebBackend() {
  corvelin_web_start();
  screen_ = {corvelin_web_viewport_width(), corvelin_web_viewport_height()};
}

WebBackend::~WebBackend() = default;

uint32_t WebBackend::TickCount() {
  // performance.now(): milliseconds since the page started, wrapping at 2^32
  // as the system tick count does.
  return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

NativeWindow* WebBackend::CreateTopLevel(const WindowParams& params, WindowSink* sink) {
  // The page has one canvas, so there is one window.
  if (!windows_.empty()) return nullptr;
  auto w = std::make_unique<NativeWindow>();
  w->sink = sink;
  w->outer = {params.outer.x, params.outer.y, std::max(0, params.outer.width),
              std::max(0, params.outer.height)};
  SizeCanvas(*w);
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

Rect WebBackend::WindowRect(NativeWindow* w) {
  return w->outer;
}

Insets WebBackend::WindowFrame(NativeWindow*) {
  return {};
}

void WebBackend::SetWindowRect(NativeWindow* w, const Rect& outer) {
  const Rect before = w->outer;
  w->outer = {outer.x, outer.y, std::max(0, outer.width), std::max(0, outer.height)};
  const bool moved = w->outer.x != before.x || w->outer.y != before.y;
  const bool resized = w->outer.width != before.width || w->outer.height != before.height;
  if (resized) {
    w->repaint_all = true;
    SizeCanvas(*w);
  }
  WindowSink* sink = w->sink;
  if (moved) sink->OnMoved();
  if (resized && !windows_.empty() && windows_.front().get() == w) sink->OnResized();
}

void WebBackend::ShowWindow(NativeWindow* w) {
  w->shown = true;
  w->repaint_all = true;
  SizeCanvas(*w);
  PaintWindow(w, nullptr);
}

void WebBackend::RestoreAndActivate(NativeWindow*) {}

void WebBackend::DestroyWindow(NativeWindow* w) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [w](const std::unique_ptr<NativeWindow>& p) { return p.get() == w; });
  if (it == windows_.end()) return;
  std::unique_ptr<NativeWindow> gone = std::move(*it);
  windows_.erase(it);
  corvelin_web_window_gone();
  gone->sink->OnDestroyed();
}

NativeControl* WebBackend::CreateControl(NativeWindow* parent, const ControlParams& params,
                                         ControlSink* sink) {
  auto c = std::make_unique<NativeControl>();
  c->parent = parent;
  c->sink = sink;
  c->rect = {params.rect.x, params.rect.y, std::max(0, params.rect.width),
             std::max(0, params.rect.height)};
  c->background = params.background;
  parent->controls.push_back(std::move(c));
  return parent->controls.back().get();
}

Rect WebBackend::ControlRect(NativeControl* c) {
  return c->rect;
}

void WebBackend::SetControlRect(NativeControl* c, const Rect& rect) {
  const Rect r{rect.x, rect.y, std::max(0, rect.width), std::max(0, rect.height)};
  if (c->rect == r) return;
  c->rect = r;
  c->dirty.clear();
  // What the control used to cover shows the window background again.
  if (c->visible) c->parent->repaint_all = true;
}

void WebBackend::ShowControl(NativeControl* c) {
  soft::Show(*c, ClientSize(*c));
}

bool WebBackend::StartTimer(NativeControl* c, uint32_t period_ms) {
  soft::StartTimer(*c, period_ms, NowMs());
  return true;  // our own deadlines: nothing to refuse
}

void WebBackend::StopTimer(NativeControl* c) {
  c->timer_on = false;
}

void WebBackend::Invalidate(NativeControl* c, const Rect& area) {
  soft::Invalidate(*c, area, ClientSize(*c));
}

void WebBackend::UpdateNow(NativeControl* c) {
  PaintWindow(c->parent, c);
}

int WebBackend::RunMessageLoop() {
  while (!quit_) {
    TakeInput();
    if (quit_) break;
    FireDueTimers();
    if (quit_) break;
    PaintAll();
    if (quit_) break;
    corvelin_web_wait(MsToNextTimer());
  }
  quit_ = false;
  return quit_code_;
}

void WebBackend::PostQuit(int code) {
  quit_ = true;
  quit_code_ = code;
}

void WebBackend::ShowFatalError(std::string_view utf8_message) {
  // The message names the program itself.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(utf8_message.size()), utf8_message.data());
  std::fflush(stderr);
  corvelin_web_fatal(utf8_message.data(),
                     static_cast<int>(std::min<size_t>(utf8_message.size(), INT_MAX)));
}

bool WebBackend::IsAlive(const NativeControl* c) const {
  for (const auto& w : windows_) {
    for (const auto& p : w->controls) {
      if (p.get() == c) return true;
    }
  }
  return false;
}

void WebBackend::TakeInput() {
  for (int key; !quit_ && (key = corvelin_web_take_key()) != 0;) {
    // The page is the window: a key reaches it wherever the focus is.
    if (key == kKeyEscape && !windows_.empty()) windows_.front()->sink->OnEscape();
  }
}

void WebBackend::FireDueTimers() {
  const uint64_t now = NowMs();
  std::vector<NativeControl*> due;
  for (const auto& w : windows_) {
    for (const auto& c : w->controls) {
      if (soft::TimerDue(*c, now)) due.push_back(c.get());
    }
  }
  for (NativeControl* c : due) {
    if (quit_ || !IsAlive(c) || !c->timer_on) continue;
    soft::TakeTick(*c, now);
    c->sink->OnTimer();
  }
}

int WebBackend::MsToNextTimer() const {
  // Deadlines are whole milliseconds: from the clock's whole milliseconds
  // the wait comes out as rounding the exact one up would.
  return soft::MsToNextTimer(windows_, NowMs());
}

void WebBackend::PaintAll() {
  for (size_t i = 0; i < windows_.size(); ++i) PaintWindow(windows_[i].get(), nullptr);
}

void WebBackend::PaintWindow(NativeWindow* w, NativeControl* only) {
  if (!w->shown) return;
  const Rect bounds{0, 0, w->outer.width, w->outer.height};
  const bool all = w->repaint_all;
  if (all) {
    w->repaint_all = false;
    if (!Empty(bounds)) corvelin_web_fill(0, 0, bounds.width, bounds.height, kButtonFace);
    for (const auto& c : w->controls) {
      c->dirty.clear();
      if (!c->visible) continue;
      const Rect part = VisiblePart(*c);
      if (!Empty(part)) c->dirty.push_back(part);
    }
  }

  for (size_t i = 0; i < w->controls.size(); ++i) {
    NativeControl* c = w->controls[i].get();
    if (!all && only != nullptr && c != only) continue;
    if (!c->visible) {
      c->dirty.clear();
      continue;
    }
    const std::vector<Rect> dirty = std::exchange(c->dirty, {});
    for (const Rect& area : dirty) {
      const PixelView view = c->sink->Paint(area);
      // Canvas coordinates of the area, clipped to the canvas.
      const Rect target =
          Intersect({c->rect.x + area.x, c->rect.y + area.y, area.width, area.height}, bounds);
      if (Empty(target)) continue;
      const Rect from{target.x - c->rect.x, target.y - c->rect.y, target.width, target.height};
      const Rect have =
          view.data == nullptr ? Rect{} : Intersect(from, {0, 0, view.width, view.height});
      if (have != from) {
        corvelin_web_fill(target.x, target.y, target.width, target.height, c->background);
      }
      if (Empty(have)) continue;
      scratch_.resize(static_cast<size_t>(have.width) * static_cast<size_t>(have.height) * 4);
      uint8_t* out = scratch_.data();
      for (int32_t row = 0; row < have.height; ++row) {
        const uint32_t* src =
            view.data + static_cast<ptrdiff_t>(have.y + row) * view.stride + have.x;
        for (int32_t col = 0; col < have.width; ++col, out += 4) {
          const uint32_t p = src[col];
          out[0] = static_cast<uint8_t>(p >> 16);
          out[1] = static_cast<uint8_t>(p >> 8);
          out[2] = static_cast<uint8_t>(p);
          out[3] = 0xFF;
        }
      }
      corvelin_web_put(scratch_.data(), c->rect.x + have.x, c->rect.y + have.y, have.width,
                       have.height);
    }
  }
}

}  // namespace

void ShowEnded(int code) {
  corvelin_web_ended(code);
}

bool TraceRequested() {
  return corvelin_web_trace_requested() != 0;
}

}  // namespace web

std::unique_ptr<Backend> CreateNativeBackend() {
  return std::make_unique<web::WebBackend>();
}

}  // namespace corvelin::platform
