// The browser backend: the page is the screen and the one window.
//
// Implements:
// - one top-level window without a frame whose client area is the page's
//   <canvas>; the screen is the page's viewport as it was at start;
// - child controls as rectangles of that canvas, each painted from its own
//   back buffer, only where it was invalidated (putImageData of the areas),
//   by the shared layer of the backends without child windows
//   (soft/soft_backend.h), which this file gives the page's clock, keys, wait
//   and canvas;
// - window timers on the browser's clock with a 10 ms floor, paced by the
//   display: the wait ends on the display's next frame (painting after each
//   tick shows no more and costs more, bench/web/README.md), and the shared
//   layer runs the ticks that fell due since, then paints once; after a stall
//   (a hidden tab, a page that could not run) a late timer ticks once, never
//   several times in a row;
// - Pause and Play of the page: the clock stands still while paused, so no
//   timer ticks and nothing paints, and goes on from there;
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

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/platform/native.h"
#include "runtime/platform/soft/soft_backend.h"
#include "runtime/platform/web/web_text.h"

// Implemented in web_library.js.
extern "C" {
// Starts listening for keys, and to the page's Pause and Play.
void corvelin_web_start();
// Milliseconds on the program's clock: the page's, less the time paused.
double corvelin_web_now();
int corvelin_web_viewport_width();
int corvelin_web_viewport_height();
// Sizes the canvas to the window's client area; shows it when `shown`.
void corvelin_web_window(int width, int height, int shown);
void corvelin_web_window_gone();
void corvelin_web_fill(int x, int y, int width, int height, uint32_t argb);
// Copies width x height RGBA pixels at `rgba` to the canvas at (x, y).
void corvelin_web_put(const uint8_t* rgba, int x, int y, int width, int height);
// Sleeps until a key arrives, or `timeout_ms` (-1: no limit) passed and the
// display shows its next frame, letting the page run meanwhile.
void corvelin_web_wait(int timeout_ms);
// The next key press waiting for the program: 1 Esc, 0 none.
int corvelin_web_take_key();
void corvelin_web_fatal(const char* utf8, int size);
void corvelin_web_ended(int code);
int corvelin_web_trace_requested();
}

namespace corvelin::platform::web {
namespace {

constexpr int kKeyEscape = 1;
// Frames further apart than this are a stall, not a slow display: a late
// timer then ticks once instead of making up for the time.
constexpr uint64_t kStallMs = 100;

// The canvas of a window: no frame, so the client area is all of it.
void SizeCanvas(const NativeWindow& w) {
  corvelin_web_window(w.client.width, w.client.height, w.shown ? 1 : 0);
}

class WebBackend final : public SoftBackend {
 public:
  WebBackend();

  Size ScreenSize() override { return screen_; }

  NativeWindow* CreateTopLevel(const WindowParams& params, WindowSink* sink) override;
  Rect WindowRect(NativeWindow* w) override { return w->client; }
  Insets WindowFrame(NativeWindow*) override { return {}; }
  void SetWindowRect(NativeWindow* w, const Rect& outer) override;
  bool ShowWindow(NativeWindow* w) override;
  void RestoreAndActivate(NativeWindow*) override {}

  TextServices& Text() override { return text_; }
  std::string FailureReason() override { return {}; }
  void ShowFatalError(std::string_view utf8_message) override;

 private:
  // SoftBackend
  uint64_t NowMs() override { return static_cast<uint64_t>(std::floor(corvelin_web_now())); }
  void TakeInput() override;
  void Wait(int timeout_ms) override { corvelin_web_wait(timeout_ms); }
  uint64_t FrameSlackMs() override { return kStallMs; }
  std::optional<Size> BeginFrame(NativeWindow& w) override {
    return Size{w.client.width, w.client.height};
  }
  void Fill(NativeWindow& w, const Rect& area, uint32_t argb) override;
  void Copy(NativeWindow& w, int32_t x, int32_t y, const PixelView& pixels) override;
  void Present(NativeWindow&, const std::vector<Rect>*) override {}  // the canvas shows at once
  void Release(NativeWindow&) override { corvelin_web_window_gone(); }

  Size screen_;
  WebText text_;
  std::vector<uint8_t> scratch_;  // RGBA rows on their way to the canvas
};

WebBackend::WebBackend() {
  corvelin_web_start();
  screen_ = {corvelin_web_viewport_width(), corvelin_web_viewport_height()};
}

NativeWindow* WebBackend::CreateTopLevel(const WindowParams& params, WindowSink* sink) {
  // The page has one canvas, so there is one window.
  if (!windows().empty()) return nullptr;
  auto w = std::make_unique<NativeWindow>();
  w->sink = sink;
  w->client = {params.outer.x, params.outer.y, std::max(0, params.outer.width),
               std::max(0, params.outer.height)};
  SizeCanvas(*w);
  return Adopt(std::move(w));
}

void WebBackend::SetWindowRect(NativeWindow* w, const Rect& outer) {
  const Rect before = w->client;
  w->client = {outer.x, outer.y, std::max(0, outer.width), std::max(0, outer.height)};
  const bool moved = w->client.x != before.x || w->client.y != before.y;
  const bool resized = w->client.width != before.width || w->client.height != before.height;
  if (resized) {
    w->repaint_all = true;
    SizeCanvas(*w);
  }
  WindowSink* sink = w->sink;
  if (moved) sink->OnMoved();
  if (resized && IsAlive(w)) sink->OnResized();
}

bool WebBackend::ShowWindow(NativeWindow* w) {
  w->shown = true;
  w->repaint_all = true;
  SizeCanvas(*w);
  PaintWindow(*w, nullptr);
  return true;
}

void WebBackend::ShowFatalError(std::string_view utf8_message) {
  // The message names the program itself.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(utf8_message.size()), utf8_message.data());
  std::fflush(stderr);
  corvelin_web_fatal(utf8_message.data(),
                     static_cast<int>(std::min<size_t>(utf8_message.size(), INT_MAX)));
}

void WebBackend::TakeInput() {
  for (int key; !quitting() && (key = corvelin_web_take_key()) != 0;) {
    // The page is the window: a key reaches it wherever the focus is.
    if (key == kKeyEscape && !windows().empty()) windows().front()->sink->OnEscape();
  }
}

void WebBackend::Fill(NativeWindow&, const Rect& area, uint32_t argb) {
  corvelin_web_fill(area.x, area.y, area.width, area.height, argb);
}

void WebBackend::Copy(NativeWindow&, int32_t x, int32_t y, const PixelView& pixels) {
  scratch_.resize(static_cast<size_t>(pixels.width) * static_cast<size_t>(pixels.height) * 4);
  uint8_t* out = scratch_.data();
  for (int32_t row = 0; row < pixels.height; ++row) {
    const uint32_t* src = pixels.data + static_cast<ptrdiff_t>(row) * pixels.stride;
    for (int32_t col = 0; col < pixels.width; ++col, out += 4) {
      const uint32_t p = src[col];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
      out[3] = 0xFF;
    }
  }
  corvelin_web_put(scratch_.data(), x, y, pixels.width, pixels.height);
}

}  // namespace

void ShowEnded(int code) {
  corvelin_web_ended(code);
}

bool TraceRequested() {
  return corvelin_web_trace_requested() != 0;
}

}  // namespace corvelin::platform::web

namespace corvelin::platform {

std::unique_ptr<Backend> CreateNativeBackend() {
  return std::make_unique<web::WebBackend>();
}

}  // namespace corvelin::platform
