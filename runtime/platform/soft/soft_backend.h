// Backends without child windows (SDL, the browser) share everything about
// controls here: a control is a rectangle of its window's client area with
// the areas still to paint and a window timer on the backend's own deadlines.
// The layer owns the windows and their controls, the timers, the message
// loop and the repaint of dirty areas; a backend supplies its windows and
// the few operations below that differ from one system to another (a clock,
// input, a wait, and how to put pixels on the screen).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/platform/geometry.h"
#include "runtime/platform/platform.h"

namespace corvelin::platform {

struct NativeControl {
  NativeWindow* parent = nullptr;
  ControlSink* sink = nullptr;
  Rect rect;  // client coordinates of the parent
  uint32_t background = 0xFFFFFFFF;
  bool visible = false;
  bool disabled = false;
  bool focus_on_click = false;
  std::vector<Rect> dirty;  // control coordinates, clipped to the visible part
  bool timer_on = false;
  uint32_t timer_period = 0;
  uint64_t timer_due = 0;  // milliseconds of the backend's clock
};

// A top-level window as the layer keeps it; a backend derives its own with
// whatever its system needs besides.
struct NativeWindow {
  virtual ~NativeWindow() = default;

  WindowSink* sink = nullptr;
  Rect client;  // screen coordinates of the client area
  bool shown = false;
  bool repaint_all = true;  // the background and every control are to paint
  NativeControl* focus = nullptr;
  std::vector<std::unique_ptr<NativeControl>> controls;  // bottom to top
};

namespace soft {

// More dirty rectangles than this on one control are merged into one.
constexpr size_t kMaxDirtyRects = 16;

// The part of a control that lies inside its window's client area, in
// control coordinates.
Rect VisiblePart(const NativeControl& c);

// The topmost visible control when it covers the whole of `bounds` (client
// coordinates), hiding the window background and every other control; null
// otherwise.
const NativeControl* TopCover(const NativeWindow& w, const Rect& bounds);

}  // namespace soft

class SoftBackend : public Backend {
 public:
  ~SoftBackend() override;

  uint32_t TickCount() final;

  // Forgets the window, lets the system destroy it (Release), then tells the
  // sink.
  void DestroyWindow(NativeWindow* w) final;

  NativeControl* CreateControl(NativeWindow* parent, const ControlParams& params,
                               ControlSink* sink) final;
  Rect ControlRect(NativeControl* c) final;
  void SetControlRect(NativeControl* c, const Rect& rect) final;
  void ShowControl(NativeControl* c) final;
  // Our own deadlines: nothing to refuse.
  bool StartTimer(NativeControl* c, uint32_t period_ms) final;
  void StopTimer(NativeControl* c) final;
  void Invalidate(NativeControl* c, const Rect& area) final;
  void UpdateNow(NativeControl* c) final;

  // Each turn: input, due timers, the paints they caused, then a wait until
  // the next deadline or news. A backend that paces by the display
  // (FrameSlackMs) wakes once a frame: the ticks that fell due since run one
  // after the other, each on the clock at the time it was due, and the
  // window is painted once, after the last of them.
  int RunMessageLoop() final;
  void PostQuit(int code) final;

 protected:
  // --- what a backend supplies ---
  // Milliseconds since some fixed moment, whole ones: deadlines compare with
  // it.
  virtual uint64_t NowMs() = 0;
  // Delivers the input that has come (to the window sinks).
  virtual void TakeInput() = 0;
  // Sleeps until input comes, or until `timeout_ms` (-1: no limit) passed
  // and, in a backend that paces by the display, the display is ready for its
  // next frame.
  virtual void Wait(int timeout_ms) = 0;
  // How late after its deadline a wait may end and the timers still make up
  // for the ticks they missed: the longest a display frame may hold a tick
  // back, in a backend whose waits end on the display's frames; 0 in one
  // whose waits end at the deadline. Later than this the loop has stalled,
  // and a late timer ticks once.
  virtual uint64_t FrameSlackMs() { return 0; }
  // Starts drawing on the window: the size of what can be drawn on, or
  // nullopt when there is nothing (the backend has said why).
  virtual std::optional<Size> BeginFrame(NativeWindow& w) = 0;
  // Fills `area` (client coordinates, inside the frame) with an opaque
  // colour.
  virtual void Fill(NativeWindow& w, const Rect& area, uint32_t argb) = 0;
  // Copies `pixels` opaque to the client area at (x, y); the area is inside
  // the frame.
  virtual void Copy(NativeWindow& w, int32_t x, int32_t y, const PixelView& pixels) = 0;
  // Whether the backend shows lasting pixels itself (CopyLasting) in the
  // frame being drawn: a control may then leave the part of its area that
  // one such picture covers out of its buffer.
  virtual bool KeepsLasting(NativeWindow&) { return false; }
  // Copies the `from` part of `source` opaque to the client area at (x, y),
  // inside the frame; a backend may show a copy it kept of the same pixels.
  virtual void CopyLasting(NativeWindow& w, int32_t x, int32_t y, const LastingPixels& source,
                           const Rect& from);
  // The memory behind the client area of the frame just begun, where the
  // controls may compose a frame of the whole window straight into it:
  // 32-bit pixels 0x??RRGGBB (the top byte unused by the display), rows
  // `stride` pixels apart, at least as large as BeginFrame said. None (null
  // data) by default: every control's pixels are then put with Copy.
  struct WindowMemory {
    uint32_t* data = nullptr;
    int32_t stride = 0;
  };
  virtual WindowMemory DirectMemory(NativeWindow& w) {
    (void)w;
    return {};
  }
  // Shows what was drawn: `areas`, or all of the frame when null.
  virtual void Present(NativeWindow& w, const std::vector<Rect>* areas) = 0;
  // The system's part of destroying a window the layer has let go of.
  virtual void Release(NativeWindow& w) = 0;

  // --- for the backend's own use ---
  NativeWindow* Adopt(std::unique_ptr<NativeWindow> w);
  const std::vector<std::unique_ptr<NativeWindow>>& windows() const { return windows_; }
  bool IsAlive(const NativeWindow* w) const;
  bool IsAlive(const NativeControl* c) const;
  bool quitting() const { return quit_; }
  // Ends the message loop with the code last posted: nothing can ever come.
  void EndLoop() { quit_ = true; }
  // Paints what the window has to paint: its dirty areas (of `only` when not
  // null), or the background and every control when repaint_all is set.
  void PaintWindow(NativeWindow& w, NativeControl* only);
  // A mouse press at (x, y) of the client area: the topmost visible control
  // there takes the focus if it takes it on a click.
  void Click(NativeWindow& w, int32_t x, int32_t y);

 private:
  // Whether the window has anything to paint.
  static bool HasDirty(const NativeWindow& w);
  // Draws on a frame of `size` (from BeginFrame) what the window has to
  // paint, then presents it.
  void PaintDirty(NativeWindow& w, Size size, NativeControl* only);
  // Puts the pixels of `view` (control `c`'s) for `target` (client
  // coordinates, inside the frame) on the frame, those of `cover` where it
  // names any; what neither covers gets the control's background.
  void Put(NativeWindow& w, const NativeControl& c, const PixelView& view, const Rect& target,
           const PaintCover& cover);
  void PutView(NativeWindow& w, const NativeControl& c, const PixelView& view, const Rect& target);
  void FireDueTimers();
  // When the next timer is due, on Clock(); nullopt when no timer runs.
  std::optional<uint64_t> NextTimerDue() const;
  void PaintAll();
  // The timers' clock: NowMs(), or, while the ticks that fell due before the
  // loop woke run, the time the one running fell due.
  uint64_t Clock() { return due_ ? *due_ : NowMs(); }

  bool quit_ = false;
  // Set while the loop runs a wake's input and ticks: their paints wait for
  // the paint that ends the wake (there is no showing anything in between).
  bool in_wake_ = false;
  std::optional<uint64_t> woke_;  // NowMs() when the loop last woke
  std::optional<uint64_t> due_;   // see Clock()
  int quit_code_ = 0;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
};

}  // namespace corvelin::platform
