// The one interface between the portable run time and a windowing system.
//
// A backend creates native top-level windows and child controls, delivers
// input, timers and paint requests to the core through the two sink
// interfaces, and answers a handful of system questions (screen size, the
// millisecond tick count, why the system refused something). Text services
// (GBK conversion, line rasterising) are an interface of their own,
// `TextServices`, that a backend hands out through `Backend::Text()`, so that
// code that only needs text depends on nothing else. Everything else --
// window definitions, properties, event dispatch, the animation canvas --
// lives in the core and never sees a platform header.
//
// Every call happens on the one user-interface thread. Calls that change a
// window's geometry are synchronous: the sink hears about the move or resize
// before the call returns, as a Win32 SetWindowPos would deliver
// WM_WINDOWPOSCHANGED.
//
// What a backend must do, beyond the comments on each call:
// - `Text()` returns services that live as long as the backend.
// - `WindowParams::icon_ico` carries the window's icon as the bytes of an .ico
//   file (the core passes the program icon); a backend picks the sizes it
//   needs from it and shows the system's default icon when it is empty or
//   unusable. Backends never reach for the program's assets themselves.
// - A call that can be refused (`CreateTopLevel`, `ShowWindow`,
//   `CreateControl`, `StartTimer`) reports the refusal (null, false), and `FailureReason()`
//   then gives the system's own words for it; the core turns that into a
//   fatal error and calls `ShowFatalError` with the whole message.
// - Each backend's source file opens with a short list of what it implements
//   and what it ignores (flags a window system has no notion of, say).
// The contract tests (tests/contract/) hold every backend to this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform/geometry.h"

namespace corvelin::platform {

// Read-only view of 32-bit pixels in 0xAARRGGBB layout (alpha 0 = unpainted).
// Rows are `stride` pixels apart.
struct PixelView {
  const uint32_t* data = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};

// Pixels that never change: every view handed out with the same `serial`
// shows the same pixels, for as long as the program runs. A backend may keep
// a copy of them on the display's side and show that copy again.
struct LastingPixels {
  PixelView pixels;
  uint64_t serial = 0;
};

// The part of a paint's area that a control's buffer leaves to the backend:
// `rect` (control coordinates) shows `source` from (`from_x`, `from_y`) on,
// every pixel opaque. An empty `rect`: none.
struct PaintCover {
  Rect rect;
  LastingPixels source;
  int32_t from_x = 0;
  int32_t from_y = 0;
};

// The system's button-face colour (0xAARRGGBB): a window's background where
// its controls leave it free, and a control's when the definition names none.
constexpr uint32_t kButtonFace = 0xFFF0F0F0;

// Opaque native handles; each backend defines the structs.
struct NativeWindow;
struct NativeControl;

// What the core hears from a top-level window.
class WindowSink {
 public:
  virtual void OnMoved() = 0;
  virtual void OnResized() = 0;
  // Close button, system menu Close, Alt+F4 or a window-manager close.
  virtual void OnCloseRequest() = 0;
  // Esc pressed while the window or any of its controls has the focus.
  virtual void OnEscape() = 0;
  // The native window is gone (after DestroyWindow, or destroyed from outside).
  virtual void OnDestroyed() = 0;

 protected:
  ~WindowSink() = default;
};

// What the core hears from a child control.
class ControlSink {
 public:
  virtual void OnTimer() = 0;
  // Bring `area` (client coordinates of the control) of the control's back
  // buffer up to date and return the whole buffer; the backend copies `area`
  // from it to the screen.
  virtual PixelView Paint(const Rect& area) = 0;
  // As Paint, for a backend that shows lasting pixels itself: the buffer may
  // leave one part of `area` as it was, the part that `*cover` names and
  // shows instead.
  virtual PixelView PaintAround(const Rect& area, PaintCover* cover) {
    *cover = {};
    return Paint(area);
  }
  // Paints `area` (client coordinates of the control) straight into memory
  // the backend owns instead: `to` is where the area's top-left pixel goes,
  // rows are `stride` pixels apart, and every pixel of the area is written
  // opaque, as Paint would give it. False, with nothing written, when the
  // sink cannot (the area is not all inside its buffer, say); the backend then
  // asks Paint. Backends ask it for a frame drawn whole into the window's own
  // memory, so that the first frame needs no back buffer and no copy.
  virtual bool PaintInto(const Rect& area, uint32_t* to, int32_t stride) {
    (void)area;
    (void)to;
    (void)stride;
    return false;
  }

 protected:
  ~ControlSink() = default;
};

struct WindowParams {
  std::string_view caption_gbk;
  Rect outer;  // screen coordinates, frame included
  bool system_menu = true;
  bool minimize_box = true;
  bool maximize_box = false;
  bool resizable = false;
  bool topmost = false;
  bool in_taskbar = true;
  // The window's icon as the bytes of an .ico file; empty: the system's
  // default icon.
  std::string_view icon_ico;
};

struct ControlParams {
  Rect rect;                         // client coordinates of the parent
  uint32_t background = 0xFFFFFFFF;  // 0xAARRGGBB, shown until the first paint
  bool tab_stop = false;
  bool disabled = false;
  bool focus_on_click = false;
};

// A stored 60-byte Windows LOGFONTA record, kept as the fields a rasteriser
// needs. `height` < 0 is a character height in pixels, > 0 a cell height.
struct FontSpec {
  int32_t height = 0;
  int32_t weight = 400;
  bool italic = false;
  std::string face;  // GBK bytes, may be empty
};

// One line of text rasterised without anti-aliasing: `bits` holds one byte per
// pixel, 1 where a glyph covers the pixel. `height` is the font's line height
// even for an empty line; `width` may be 0.
struct LineBitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bits;
};

// GBK conversion and line rasterising, on their own so that text code and its
// tests depend on nothing else of a backend.
class TextServices {
 public:
  virtual ~TextServices() = default;
  // The UTF-8 text of GBK bytes.
  virtual std::string GbkToUtf8(std::string_view gbk) = 0;
  // Rasterises one line (GBK bytes, no line feeds) in `font`, or in the
  // system's default UI font when `font` is null. nullopt when no font can be
  // found at all.
  virtual std::optional<LineBitmap> RasteriseLine(std::string_view gbk, const FontSpec* font) = 0;
  // The system's own words for why the last RasteriseLine gave no line when
  // it refused something the text needed (memory, files); empty when it
  // refused nothing (no installed font has the text, say).
  virtual std::string FailureReason() { return {}; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  // --- system ---
  virtual Size ScreenSize() = 0;
  // Milliseconds since some fixed moment; wraps like GetTickCount.
  virtual uint32_t TickCount() = 0;

  // --- top-level windows ---
  // Created hidden at params.outer (the system may grant another size).
  virtual NativeWindow* CreateTopLevel(const WindowParams& params, WindowSink* sink) = 0;
  virtual Rect WindowRect(NativeWindow* w) = 0;  // outer, screen coordinates
  virtual Insets WindowFrame(NativeWindow* w) = 0;
  // Moves and sizes without activating or changing the z-order; the sink hears
  // OnMoved / OnResized before this returns.
  virtual void SetWindowRect(NativeWindow* w, const Rect& outer) = 0;
  // Shows the window in its normal state, activated, with its first frame.
  // False when the system cannot show it (no way to draw on it, say).
  virtual bool ShowWindow(NativeWindow* w) = 0;
  virtual void RestoreAndActivate(NativeWindow* w) = 0;
  // Destroys the window and its controls; the sink hears OnDestroyed.
  virtual void DestroyWindow(NativeWindow* w) = 0;

  // --- child controls ---
  virtual NativeControl* CreateControl(NativeWindow* parent, const ControlParams& params,
                                       ControlSink* sink) = 0;  // created hidden
  virtual Rect ControlRect(NativeControl* c) = 0;
  virtual void SetControlRect(NativeControl* c, const Rect& rect) = 0;
  virtual void ShowControl(NativeControl* c) = 0;  // without activation
  // A window timer on the control: OnTimer about every `period_ms`, never more
  // often than the system's timer floor. False when the system refuses it.
  virtual bool StartTimer(NativeControl* c, uint32_t period_ms) = 0;
  virtual void StopTimer(NativeControl* c) = 0;
  // Marks an area (control client coordinates) for the next paint.
  virtual void Invalidate(NativeControl* c, const Rect& area) = 0;
  // Paints the invalidated areas of the control at once.
  virtual void UpdateNow(NativeControl* c) = 0;

  // --- message loop ---
  // Dispatches until PostQuit; returns the quit code.
  virtual int RunMessageLoop() = 0;
  virtual void PostQuit(int code) = 0;

  // --- text ---
  virtual TextServices& Text() = 0;

  // --- errors ---
  // The system's own words for why the last call that could be refused
  // (CreateTopLevel, ShowWindow, CreateControl, StartTimer) was refused;
  // empty if it did
  // not say.
  virtual std::string FailureReason() = 0;
  // Tells the user about a fatal error, the whole message given (a message
  // box where the system has one and a display exists, and stderr).
  virtual void ShowFatalError(std::string_view utf8_message) = 0;
};

}  // namespace corvelin::platform
