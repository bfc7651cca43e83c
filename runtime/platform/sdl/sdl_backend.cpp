// The Linux backend: SDL2 windows, with child controls emulated as
// rectangles of the window's client area.
//
// SDL has no child windows, so a control is a rectangle with its own sink:
// invalidated areas are collected per control and painted from the control's
// back buffer onto the window surface when the event queue is empty (or at
// UpdateNow). Window timers run on the one thread: the loop waits for events
// until the next timer deadline. A window's first frame is drawn before the
// window maps; on X11 the server fills the window with the frame's main
// colour and only the squares holding anything else are sent, then and after
// every exposure.
//
// Implements: windows with their outer rectangle kept whatever frame a window
// manager adds; resizable, topmost and taskbar flags; the icon from
// WindowParams; controls as rectangles with their own dirty regions, focus on
// click; window timers with a 10 ms floor; Esc and Alt+F4; the message loop;
// the host's text services (fontconfig, FreeType, iconv); fatal errors on
// stderr and, where a display exists, in a message box.
// Ignores: the system-menu, minimise and maximise flags (the window manager
// decides what a frame offers); the control's tab stop; keyboard focus moves
// between controls. Refuses nothing but a display or a window it cannot get.
#include <SDL.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/bulk_memory.h"
#include "runtime/platform/host_text.h"
#include "runtime/platform/native.h"
#include "runtime/platform/sdl/close_signals.h"
#include "runtime/platform/sdl/ico_image.h"
#include "runtime/platform/sdl/x11.h"
#include "runtime/platform/soft_control.h"

namespace corvelin::platform {

struct NativeControl : SoftControl {
  NativeWindow* parent = nullptr;
  bool disabled = false;
  bool focus_on_click = false;
};

struct NativeWindow {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  WindowSink* sink = nullptr;
  Rect client;   // screen coordinates of the client area, as last applied
  Insets frame;  // the frame that `client` was placed inside
  bool shown = false;
  bool mapped = false;  // the first frame has been presented
  // The X server fills exposed parts with `server_colour` (a surface pixel)
  // by itself; an exposure then needs only the rest of the surface sent.
  bool server_fills = false;
  uint32_t server_colour = 0;
  bool exposed = false;     // parts of the window lost their pixels
  Size drawn_size;          // the size of the surface last drawn on
  bool repaint_all = true;  // the surface needs the background and every control
  NativeControl* focus = nullptr;
  std::vector<std::unique_ptr<NativeControl>> controls;
};

namespace sdl {
namespace {

// The system's button-face colour, behind everything the controls leave free.
constexpr uint32_t kButtonFace = 0xFFF0F0F0;
// The side of the squares in which the first frame is compared with the
// colour the X server fills the window with.
constexpr int32_t kTile = 64;

// The part of a control that lies inside its window's client area, in control
// coordinates.
Rect VisiblePart(const NativeControl& c) {
  return soft::VisiblePart(c, {c.parent->client.width, c.parent->client.height});
}

Insets QueryFrame(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return {};
  return {left, top, right, bottom};
}

// The outer rectangle of a client area inside a frame.
Rect Outer(const Rect& client, const Insets& f) {
  return {client.x - f.left, client.y - f.top, client.width + f.left + f.right,
          client.height + f.top + f.bottom};
}

Rect QueryClient(SDL_Window* window) {
  Rect r;
  SDL_GetWindowPosition(window, &r.x, &r.y);
  SDL_GetWindowSize(window, &r.width, &r.height);
  return r;
}

class SurfaceLock {
 public:
  explicit SurfaceLock(SDL_Surface* s) : s_(s) {
    ok_ = !SDL_MUSTLOCK(s_) || SDL_LockSurface(s_) == 0;
  }
  ~SurfaceLock() {
    if (ok_ && SDL_MUSTLOCK(s_)) SDL_UnlockSurface(s_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  bool ok() const { return ok_; }

 private:
  SDL_Surface* s_;
  bool ok_ = false;
};

// Fills `r` (surface coordinates, already clipped) with an opaque colour.
void Fill(SDL_Surface* s, const Rect& r, uint32_t argb) {
  SDL_Rect dst{r.x, r.y, r.width, r.height};
  SDL_FillRect(s, &dst,
               SDL_MapRGB(s->format, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                          static_cast<Uint8>(argb)));
}

// Copies `src` (width x height pixels, `stride` apart, 0xAARRGGBB) opaque to
// the surface at (x, y); the area is already clipped to the surface.
void Copy(SDL_Surface* s, int32_t x, int32_t y, const uint32_t* src, int32_t width, int32_t height,
          int32_t stride) {
  SurfaceLock lock(s);
  if (!lock.ok()) return;
  auto* base = static_cast<uint8_t*>(s->pixels);
  const uint32_t format = s->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    for (int32_t row = 0; row < height; ++row) {
      auto* dst =
          reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y + row) * s->pitch) + x;
      const uint32_t* from = src + static_cast<ptrdiff_t>(row) * stride;
      for (int32_t col = 0; col < width; ++col) dst[col] = from[col] | 0xFF000000u;
    }
    return;
  }
  // Any other surface format: let SDL convert, reading the alpha byte as
  // padding so everything lands opaque.
  uint8_t* dst = base + static_cast<ptrdiff_t>(y) * s->pitch + x * s->format->BytesPerPixel;
  SDL_ConvertPixels(width, height, SDL_PIXELFORMAT_RGB888, src, stride * 4, format, dst, s->pitch);
}

// The topmost visible control when it covers the whole of `bounds` (the
// surface), hiding the window background and every other control; null
// otherwise.
const NativeControl* TopCover(const NativeWindow& w, const Rect& bounds) {
  for (auto it = w.controls.rbegin(); it != w.controls.rend(); ++it) {
    if ((*it)->visible) return Intersect((*it)->rect, bounds) == bounds ? it->get() : nullptr;
  }
  return nullptr;
}

// Puts the pixels of `view` (control `c`'s) for `target` (surface
// coordinates, inside the surface) on the surface; what the view does not
// cover gets the control's background.
void CopyArea(SDL_Surface* surface, const NativeControl& c, const PixelView& view,
              const Rect& target) {
  const Rect from{target.x - c.rect.x, target.y - c.rect.y, target.width, target.height};
  const Rect have =
      view.data == nullptr ? Rect{} : Intersect(from, {0, 0, view.width, view.height});
  if (have != from) Fill(surface, target, c.background);
  if (!Empty(have)) {
    Copy(surface, c.rect.x + have.x, c.rect.y + have.y,
         view.data + static_cast<ptrdiff_t>(have.y) * view.stride + have.x, have.width, have.height,
         view.stride);
  }
}

// An event filter that drops the exposures of the window whose id
// `window_id` points to.
int DropExposures(void* window_id, SDL_Event* e) {
  return e->type != SDL_WINDOWEVENT || e->window.event != SDL_WINDOWEVENT_EXPOSED ||
         e->window.windowID != *static_cast<const uint32_t*>(window_id);
}

class SdlBackend final : public Backend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  Size ScreenSize() override;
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

  TextServices& Text() override { return host::Text(); }
  std::string FailureReason() override { return failure_; }
  void ShowFatalError(std::string_view utf8_message) override;

 private:
  NativeWindow* FindWindow(uint32_t sdl_id) const;
  NativeWindow* KeyboardWindow(uint32_t sdl_id) const;
  bool IsAlive(const NativeControl* c) const;
  void SetIcon(SDL_Window* window, std::string_view ico);
  void Dispatch(const SDL_Event& e);
  void OnWindowEvent(const SDL_WindowEvent& e);
  // Keeps the outer rectangle where the program put it when the window
  // manager's frame turns out other than the one the client was placed in.
  void FollowFrames();
  void FireDueTimers();
  // Milliseconds until the next timer is due, or -1 when no timer runs.
  int MsToNextTimer() const;
  // Sleeps until the display has news or `timeout_ms` (-1: no limit) passed.
  void Wait(int timeout_ms);
  void PaintWindow(NativeWindow* w, NativeControl* only);
  // Draws the squares of the window that hold anything other than the
  // covering control's background onto the surface; returns them, those
  // side by side in a row of squares joined.
  std::vector<SDL_Rect> ComposeOtherThanBackground(NativeWindow& w, const NativeControl& cover,
                                                   SDL_Surface* surface);
  void Map(NativeWindow* w);
  void DropExposuresSoFar(NativeWindow* w);
  void PaintAll();
  // Signals and windows destroyed by another program.
  void CheckOutside();

  std::unique_ptr<CloseSignals> signals_;
  bool esc_held_ = false;  // Esc was down when the focus came and is not released yet
  bool paint_failed_ = false;

  bool video_ = false;
  std::string failure_;  // why the display or the last window was refused
  int event_fd_ = -1;    // the display connection, when it can be waited on
  // Whether the connection may hold input that SDL has not read yet; false
  // only after a wait on it found nothing.
  bool may_have_input_ = true;
  bool quit_ = false;
  int quit_code_ = 0;
  std::vector<std::unique_ptr<NativeWindow>> windows_;
};

}  // namespace

SdlBackend::SdlBackend() {
  // Corvelin takes no text input, only key presses. The X input method that
  // SDL opens regardless would first read the locale's table of compose
  // sequences, thousands of lines and a good part of opening the display;
  // an empty table does for a program that composes nothing.
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    failure_ = std::string("the display cannot be opened: ") + SDL_GetError();
    return;
  }
  // Without a display SDL falls back to drivers that show nothing; a window
  // nobody can see or close is no use, unless such a driver was asked for.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if (SDL_getenv("SDL_VIDEODRIVER") == nullptr &&
      (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
    failure_ = "no display is available (only the " + std::string(driver) + " video driver)";
    SDL_Quit();
    return;
  }
  video_ = true;
  SDL_StopTextInput();  // only key presses matter; no input method
  signals_ = std::make_unique<CloseSignals>();
}

SdlBackend::~SdlBackend() {
  signals_.reset();
  for (auto& w : windows_) {
    if (w->sdl != nullptr) SDL_DestroyWindow(w->sdl);
  }
  windows_.clear();
  SettleXErrors();
  ForgetXErrors();
  if (video_) SDL_Quit();
}

Size SdlBackend::ScreenSize() {
  SDL_DisplayMode mode;
  if (!video_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
  return {mode.w, mode.h};
}

uint32_t SdlBackend::TickCount() {
  return SDL_GetTicks();
}

NativeWindow* SdlBackend::CreateTopLevel(const WindowParams& params, WindowSink* sink) {
  if (!video_) return nullptr;  // failure_ says why
  std::string caption = host::GbkToUtf8(params.caption_gbk);
  if (caption.empty()) caption = std::string(params.caption_gbk);

  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (params.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (params.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (!params.in_taskbar) flags |= SDL_WINDOW_SKIP_TASKBAR;
  const int width = std::max(1, params.outer.width);
  const int height = std::max(1, params.outer.height);
  SDL_Window* window =
      SDL_CreateWindow(caption.c_str(), params.outer.x, params.outer.y, width, height, flags);
  if (window == nullptr) {
    failure_ = SDL_GetError();
    return nullptr;
  }
  if (!params.icon_ico.empty()) SetIcon(window, params.icon_ico);
  CatchXErrors(window);

  auto w = std::make_unique<NativeWindow>();
  w->sdl = window;
  w->id = SDL_GetWindowID(window);
  w->sink = sink;
  // The frame (0 without a window manager) comes off the outer rectangle.
  const Insets f = QueryFrame(window);
  if (f != Insets{}) {
    SDL_SetWindowSize(window, std::max(1, width - f.left - f.right),
                      std::max(1, height - f.top - f.bottom));
    SDL_SetWindowPosition(window, params.outer.x + f.left, params.outer.y + f.top);
  }
  w->client = QueryClient(window);
  w->frame = f;
  windows_.push_back(std::move(w));
  return windows_.back().get();
}

void SdlBackend::SetIcon(SDL_Window* window, std::string_view ico) {
  IconImage icon;
  std::string error;
  if (!DecodeIcoImage(ico, 32, &icon, &error)) {
    std::fprintf(stderr, "Corvelin: the program icon cannot be used: %s\n", error.c_str());
    return;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

Rect SdlBackend::WindowRect(NativeWindow* w) {
  return Outer(w->client, WindowFrame(w));
}

Insets SdlBackend::WindowFrame(NativeWindow* w) {
  return QueryFrame(w->sdl);
}

void SdlBackend::SetWindowRect(NativeWindow* w, const Rect& outer) {
  const Insets f = WindowFrame(w);
  const Rect wanted{outer.x + f.left, outer.y + f.top, std::max(1, outer.width - f.left - f.right),
                    std::max(1, outer.height - f.top - f.bottom)};
  const Rect before = w->client;
  if (wanted.width != before.width || wanted.height != before.height) {
    SDL_SetWindowSize(w->sdl, wanted.width, wanted.height);
  }
  if (wanted.x != before.x || wanted.y != before.y) {
    SDL_SetWindowPosition(w->sdl, wanted.x, wanted.y);
  }
  w->client = QueryClient(w->sdl);
  w->frame = f;
  const bool moved = w->client.x != before.x || w->client.y != before.y;
  const bool resized = w->client.width != before.width || w->client.height != before.height;
  if (resized) w->repaint_all = true;
  const uint32_t id = w->id;
  WindowSink* sink = w->sink;
  if (moved) sink->OnMoved();
  if (resized && FindWindow(id) != nullptr) sink->OnResized();
}

void SdlBackend::ShowWindow(NativeWindow* w) {
  w->shown = true;
  w->repaint_all = true;
  // The first frame is drawn at once rather than after whatever the message
  // loop does first, and the window is mapped with it (PaintWindow).
  PaintWindow(w, nullptr);
  // No surface to draw on: the window shows, empty, and PaintWindow has said
  // why.
  if (!w->mapped) Map(w);
}

void SdlBackend::RestoreAndActivate(NativeWindow* w) {
  SDL_RestoreWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);
}

void SdlBackend::DestroyWindow(NativeWindow* w) {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [w](const std::unique_ptr<NativeWindow>& p) { return p.get() == w; });
  if (it == windows_.end()) return;
  std::unique_ptr<NativeWindow> gone = std::move(*it);
  windows_.erase(it);
  SDL_DestroyWindow(gone->sdl);
  gone->sdl = nullptr;
  gone->sink->OnDestroyed();
}

NativeControl* SdlBackend::CreateControl(NativeWindow* parent, const ControlParams& params,
                                         ControlSink* sink) {
  auto c = std::make_unique<NativeControl>();
  c->parent = parent;
  c->sink = sink;
  c->rect = params.rect;
  c->background = params.background;
  c->disabled = params.disabled;
  c->focus_on_click = params.focus_on_click;
  parent->controls.push_back(std::move(c));
  return parent->controls.back().get();
}

Rect SdlBackend::ControlRect(NativeControl* c) {
  return c->rect;
}

void SdlBackend::SetControlRect(NativeControl* c, const Rect& rect) {
  if (c->rect == rect) return;
  c->rect = rect;
  c->dirty.clear();
  // What the control used to cover shows the window background again.
  if (c->visible) c->parent->repaint_all = true;
}

void SdlBackend::ShowControl(NativeControl* c) {
  soft::Show(*c, {c->parent->client.width, c->parent->client.height});
}

bool SdlBackend::StartTimer(NativeControl* c, uint32_t period_ms) {
  soft::StartTimer(*c, period_ms, SDL_GetTicks64());
  return true;  // our own deadlines: nothing to refuse
}

void SdlBackend::StopTimer(NativeControl* c) {
  c->timer_on = false;
}

void SdlBackend::Invalidate(NativeControl* c, const Rect& area) {
  soft::Invalidate(*c, area, {c->parent->client.width, c->parent->client.height});
}

void SdlBackend::UpdateNow(NativeControl* c) {
  PaintWindow(c->parent, c);
}

int SdlBackend::RunMessageLoop() {
  if (!video_) {
    quit_ = false;
    return quit_code_;
  }
  SDL_Event e;
  while (!quit_) {
    // One pump per turn, and none after a wait that timed out: SDL_PollEvent
    // would read the connection again for every event it returns, and each
    // read is several system calls at a hundred turns a second.
    if (std::exchange(may_have_input_, true)) SDL_PumpEvents();
    while (!quit_ && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
      Dispatch(e);
    }
    if (quit_) break;
    CheckOutside();
    if (quit_) break;
    FollowFrames();
    if (quit_) break;
    FireDueTimers();
    if (quit_) break;
    PaintAll();
    if (quit_) break;
    CheckOutside();
    if (quit_) break;
    Wait(MsToNextTimer());
  }
  quit_ = false;
  return quit_code_;
}

void SdlBackend::PostQuit(int code) {
  quit_ = true;
  quit_code_ = code;
}

void SdlBackend::ShowFatalError(std::string_view utf8_message) {
  const std::string text(utf8_message);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // A dialog as well wherever a display exists: a program started from a
  // desktop has no terminal to show stderr.
  if (video_) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvelin", text.c_str(), nullptr);
  }
}

NativeWindow* SdlBackend::FindWindow(uint32_t sdl_id) const {
  for (const auto& w : windows_) {
    if (w->id == sdl_id) return w.get();
  }
  return nullptr;
}

// Key events name the window with the keyboard focus, which can be none when
// keys are sent to the window directly; the only window takes them then.
NativeWindow* SdlBackend::KeyboardWindow(uint32_t sdl_id) const {
  if (NativeWindow* w = FindWindow(sdl_id)) return w;
  if (SDL_Window* focus = SDL_GetKeyboardFocus()) {
    if (NativeWindow* w = FindWindow(SDL_GetWindowID(focus))) return w;
  }
  return windows_.size() == 1 ? windows_.front().get() : nullptr;
}

bool SdlBackend::IsAlive(const NativeControl* c) const {
  for (const auto& w : windows_) {
    for (const auto& p : w->controls) {
      if (p.get() == c) return true;
    }
  }
  return false;
}

void SdlBackend::Dispatch(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      OnWindowEvent(e.window);
      break;
    case SDL_KEYDOWN: {
      const SDL_Scancode code = e.key.keysym.scancode;
      const bool alt_f4 = code == SDL_SCANCODE_F4 && (e.key.keysym.mod & KMOD_ALT) != 0;
      if (code != SDL_SCANCODE_ESCAPE && !alt_f4) break;
      // Only a press that began while the window had the focus: not the
      // auto-repeat of a held key, nor the press SDL reports for a key that
      // was already down when the focus arrived.
      if (code == SDL_SCANCODE_ESCAPE && (e.key.repeat != 0 || esc_held_)) break;
      NativeWindow* w = KeyboardWindow(e.key.windowID);
      if (w == nullptr) break;
      if (alt_f4) {
        w->sink->OnCloseRequest();
      } else {
        w->sink->OnEscape();
      }
      break;
    }
    case SDL_KEYUP:
      if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) esc_held_ = false;
      break;
    case SDL_MOUSEBUTTONDOWN: {
      NativeWindow* w = FindWindow(e.button.windowID);
      if (w == nullptr) break;
      // The control drawn last is on top.
      for (auto it = w->controls.rbegin(); it != w->controls.rend(); ++it) {
        NativeControl& c = **it;
        if (!c.visible) continue;
        if (e.button.x < c.rect.x || e.button.y < c.rect.y ||
            e.button.x >= c.rect.x + c.rect.width || e.button.y >= c.rect.y + c.rect.height) {
          continue;
        }
        if (c.focus_on_click && !c.disabled) w->focus = &c;
        break;
      }
      break;
    }
    default:
      // SDL_QUIT included: when to end is the core's decision.
      break;
  }
}

void SdlBackend::OnWindowEvent(const SDL_WindowEvent& e) {
  NativeWindow* w = FindWindow(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      w->sink->OnCloseRequest();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // SDL has read the keyboard's state along with the focus: a key held
      // now was pressed elsewhere.
      esc_held_ = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The surface still holds the window's pixels; only the screen lost
      // some of them.
      w->exposed = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: {
      // SDL drops the surface whenever the size changes, and says so with
      // the new size. The echo of a change made before the surface was last
      // drawn names the size it was drawn at.
      if (e.event != SDL_WINDOWEVENT_MOVED &&
          (e.data1 != w->drawn_size.width || e.data2 != w->drawn_size.height)) {
        w->repaint_all = true;
      }
      // SDL's own idea of the geometry is up to date with every event queued so
      // far; our own changes are already in w->client, so their echoes compare
      // equal and only moves made from outside (the window manager) remain.
      const Rect now = QueryClient(w->sdl);
      const Rect before = w->client;
      w->client = now;
      const bool moved = now.x != before.x || now.y != before.y;
      const bool resized = now.width != before.width || now.height != before.height;
      const uint32_t id = w->id;
      WindowSink* sink = w->sink;
      if (moved) sink->OnMoved();
      if (resized && FindWindow(id) != nullptr) sink->OnResized();
      break;
    }
    default:
      break;
  }
}

void SdlBackend::CheckOutside() {
  if (signals_ && signals_->Take()) {
    // As if the user closed every window; without one, the loop just ends.
    if (windows_.empty()) PostQuit(0);
    std::vector<uint32_t> ids;
    for (const auto& w : windows_) ids.push_back(w->id);
    for (uint32_t id : ids) {
      if (NativeWindow* w = FindWindow(id)) w->sink->OnCloseRequest();
    }
  }
  for (size_t i = 0; i < windows_.size(); ++i) {
    NativeWindow* w = windows_[i].get();
    if (!XWindowGone(w->sdl)) continue;
    std::fprintf(stderr, "Corvelin: the window was destroyed by another program.\n");
    CatchXErrors(w->sdl);  // SDL's own clean-up of the window fails too
    DestroyWindow(w);      // the sink hears OnDestroyed
    SettleXErrors();
    i = static_cast<size_t>(-1);
  }
}

void SdlBackend::FollowFrames() {
  // A window manager decorates a window only once it is mapped, so its frame
  // is known only after the program laid the window out (without a window
  // manager it stays empty). The program's outer rectangle stands; the client
  // area gives way. SDL keeps the frame it last heard of, so asking costs no
  // round trip.
  for (size_t i = 0; i < windows_.size() && !quit_; ++i) {
    NativeWindow* w = windows_[i].get();
    if (!w->shown || QueryFrame(w->sdl) == w->frame) continue;
    SetWindowRect(w, Outer(w->client, w->frame));
  }
}

void SdlBackend::FireDueTimers() {
  const uint64_t now = SDL_GetTicks64();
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

void SdlBackend::Wait(int timeout_ms) {
  // Sleep on the display connection itself. SDL's own wait would wake itself
  // through a second connection with messages to our window, which races
  // with the window's destruction and ends the process with an X error.
  if (event_fd_ < 0 && !windows_.empty()) event_fd_ = EventFd(windows_.front()->sdl);
  if (event_fd_ >= 0) {
    // Timers and painting may have queued events (SDL's own, or X events
    // read while waiting for a reply); once both queues are empty, whatever
    // is new arrives on the socket.
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) return;
    pollfd p[2] = {{event_fd_, POLLIN, 0}, {signals_ ? signals_->fd() : -1, POLLIN, 0}};
    const int ready = poll(p, 2, timeout_ms);
    if (ready < 0 && errno != EINTR) event_fd_ = -1;
    may_have_input_ = ready != 0;
    return;
  }
  // Signals are looked at between waits.
  constexpr int kSignalCheckMs = 100;
  if (timeout_ms < 0 || timeout_ms > kSignalCheckMs) timeout_ms = kSignalCheckMs;
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms) == 1) Dispatch(e);
}

int SdlBackend::MsToNextTimer() const {
  return soft::MsToNextTimer(windows_, SDL_GetTicks64());
}

void SdlBackend::PaintAll() {
  for (size_t i = 0; i < windows_.size(); ++i) PaintWindow(windows_[i].get(), nullptr);
}

void SdlBackend::PaintWindow(NativeWindow* w, NativeControl* only) {
  if (!w->shown) return;
  if (!w->repaint_all && !w->exposed && w->mapped) {
    bool any = false;
    for (const auto& c : w->controls) any = any || (c->visible && !c->dirty.empty());
    if (!any) return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(w->sdl);
  if (surface == nullptr) {
    // Nothing can ever be shown (an 8-bit display, say): rather than a blank
    // window, say so and end.
    if (!paint_failed_ && !XWindowGone(w->sdl)) {
      paint_failed_ = true;
      std::fprintf(stderr,
                   "Corvelin: the window cannot be painted on this display (%s); Corvelin needs a "
                   "display of 16, 24 or 32 bits per pixel.\n",
                   SDL_GetError());
      PostQuit(1);
    }
    return;
  }
  const Rect bounds{0, 0, surface->w, surface->h};
  w->drawn_size = {surface->w, surface->h};
  const bool first = !w->mapped;
  const bool exposed = std::exchange(w->exposed, false);
  const NativeControl* cover = TopCover(*w, bounds);
  if (first) {
    // Before the window maps: the server fills it with the colour of the
    // control that covers it, where there is one and the system lets it.
    const uint32_t argb = cover != nullptr ? cover->background : kButtonFace;
    w->server_colour = SDL_MapRGB(surface->format, static_cast<Uint8>(argb >> 16),
                                  static_cast<Uint8>(argb >> 8), static_cast<Uint8>(argb));
    w->server_fills = cover != nullptr && SetServerBackground(w->sdl, w->server_colour);
  }
  // The screen shows the server's colour wherever the program has not drawn
  // since the window appeared or was exposed: only the rest needs drawing
  // and sending.
  if ((first || (exposed && !w->repaint_all)) && w->server_fills && cover != nullptr) {
    std::vector<SDL_Rect> tiles = ComposeOtherThanBackground(*w, *cover, surface);
    w->repaint_all = false;
    if (first) {
      Map(w);
    }
    if (!tiles.empty()) {
      SDL_UpdateWindowSurfaceRects(w->sdl, tiles.data(), static_cast<int>(tiles.size()));
    }
    if (first) DropExposuresSoFar(w);
    return;
  }
  // Parts of the surface may hold nothing valid (see above): an exposure is
  // answered by drawing everything.
  if (exposed) w->repaint_all = true;
  // The first frame writes every pixel of a surface that nobody has touched
  // yet: its pages come in one step rather than one fault each.
  if (first) PrefaultForWrite(surface->pixels, static_cast<size_t>(surface->pitch) * surface->h);

  const bool all = w->repaint_all;
  if (all) {
    w->repaint_all = false;
    if (cover == nullptr) Fill(surface, bounds, kButtonFace);
    for (const auto& c : w->controls) {
      c->dirty.clear();
      if (!c->visible) continue;
      const Rect part = VisiblePart(*c);
      if (!Empty(part)) c->dirty.push_back(part);
    }
  }

  std::vector<SDL_Rect> updated;
  for (const auto& cp : w->controls) {
    NativeControl* c = cp.get();
    if (!all && only != nullptr && c != only) continue;
    if (!c->visible) {
      c->dirty.clear();
      continue;
    }
    const std::vector<Rect> dirty = std::exchange(c->dirty, {});
    for (const Rect& area : dirty) {
      const PixelView view = c->sink->Paint(area);
      // Surface coordinates of the area, clipped to the surface.
      const Rect target =
          Intersect({c->rect.x + area.x, c->rect.y + area.y, area.width, area.height}, bounds);
      if (Empty(target)) continue;
      CopyArea(surface, *c, view, target);
      updated.push_back({target.x, target.y, target.width, target.height});
    }
  }

  if (first) Map(w);
  if (all) {
    SDL_UpdateWindowSurface(w->sdl);
  } else if (!updated.empty()) {
    SDL_UpdateWindowSurfaceRects(w->sdl, updated.data(), static_cast<int>(updated.size()));
  }
  if (first) DropExposuresSoFar(w);
}

std::vector<SDL_Rect> SdlBackend::ComposeOtherThanBackground(NativeWindow& w,
                                                             const NativeControl& cover,
                                                             SDL_Surface* surface) {
  // Everything is drawn afresh: no control keeps areas to paint. The cover
  // hides every control below it.
  for (const auto& c : w.controls) c->dirty.clear();
  const Rect part = VisiblePart(cover);
  const PixelView view = cover.sink->Paint(part);
  const uint32_t background = cover.background & 0xFFFFFFu;
  const Rect bounds{0, 0, surface->w, surface->h};
  // Whether row `y` (view coordinates) of `have` holds a pixel other than
  // the background.
  const auto row_differs = [&](const Rect& have, int32_t y) {
    const uint32_t* row = view.data + static_cast<ptrdiff_t>(y) * view.stride + have.x;
    uint32_t diff = 0;
    for (int32_t x = 0; x < have.width; ++x) diff |= (row[x] & 0xFFFFFFu) ^ background;
    return diff != 0;
  };
  std::vector<SDL_Rect> tiles;
  for (int32_t ty = 0; ty < bounds.height; ty += kTile) {
    const int32_t th = std::min(kTile, bounds.height - ty);
    // Tiles side by side join into a run, which keeps the rows that any of
    // them needs: every row of a tile costs a page to send.
    SDL_Rect run{0, 0, 0, 0};
    int32_t run_bottom = 0;
    for (int32_t tx = 0; tx < bounds.width; tx += kTile) {
      const Rect tile{tx, ty, std::min(kTile, bounds.width - tx), th};
      // The tile in the control's pixels; what the view lacks is background.
      const Rect from{tile.x - cover.rect.x, tile.y - cover.rect.y, tile.width, tile.height};
      const Rect have =
          view.data == nullptr ? Rect{} : Intersect(from, {0, 0, view.width, view.height});
      int32_t first = have.y;
      while (first < have.y + have.height && !row_differs(have, first)) ++first;
      if (first == have.y + have.height) continue;
      int32_t last = have.y + have.height - 1;
      while (last > first && !row_differs(have, last)) --last;
      const int32_t top = first + cover.rect.y;
      const int32_t bottom = last + 1 + cover.rect.y;
      if (run.w > 0 && run.x + run.w == tx) {
        run.w += tile.width;
        run.y = std::min(run.y, top);
        run_bottom = std::max(run_bottom, bottom);
      } else {
        if (run.w > 0) tiles.push_back({run.x, run.y, run.w, run_bottom - run.y});
        run = {tx, top, tile.width, 0};
        run_bottom = bottom;
      }
    }
    if (run.w > 0) tiles.push_back({run.x, run.y, run.w, run_bottom - run.y});
  }
  for (const SDL_Rect& t : tiles) {
    // A tile's rows lie a whole surface row apart, each on a page of its
    // own: they come in one step rather than a fault each.
    PrefaultForWrite(static_cast<uint8_t*>(surface->pixels) + ptrdiff_t{t.y} * surface->pitch,
                     static_cast<size_t>(t.h) * static_cast<size_t>(surface->pitch));
    CopyArea(surface, cover, view, {t.x, t.y, t.w, t.h});
  }
  return tiles;
}

void SdlBackend::Map(NativeWindow* w) {
  SDL_ShowWindow(w->sdl);
  SDL_RaiseWindow(w->sdl);
  w->mapped = true;
}

void SdlBackend::DropExposuresSoFar(NativeWindow* w) {
  // SDL waits for the server to finish the frame, so every exposure the
  // server reported so far came before the frame, which answers it; left
  // queued, it would have the frame drawn and sent again. An exposure after
  // this one (the window becomes viewable only when a window manager maps
  // its frame) comes later and is painted as usual.
  SDL_PumpEvents();
  SDL_FilterEvents(DropExposures, &w->id);
}

}  // namespace sdl

std::unique_ptr<Backend> CreateNativeBackend() {
  return std::make_unique<sdl::SdlBackend>();
}

}  // namespace corvelin::platform
