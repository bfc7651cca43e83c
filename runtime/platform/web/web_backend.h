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
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/platform/soft_control.h"
#include "runtime/platform/web/web_text.h"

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

  // Tells the page that the program ended with `code`.
  static void ShowEnded(int code);
  // Whether the page's address asks for the trace (?trace).
  static bool TraceRequested();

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

}  // namespace web
}  // namespace corvelin::platform
