// The Linux backend: SDL2 windows, with child controls emulated as
// rectangles of the window's client area by the shared layer of the backends
// without child windows (soft/soft_backend.h). This file supplies the
// windows, input, the wait and the drawing on SDL's window surface.
//
// Implements: windows with their outer rectangle kept whatever frame a window
// manager adds; resizable, topmost and taskbar flags; the icon from
// WindowParams; focus on click; window timers with a 10 ms floor; Esc and
// Alt+F4; SIGTERM, SIGINT and SIGHUP as a close request; windows destroyed
// by another program; the message loop, asleep on the display connection
// between deadlines, paced by the display (PaceByTheDisplay); the host's
// text services (fontconfig, FreeType, iconv);
// fatal errors on stderr and, where a display exists, in a message box.
// Ignores: the system-menu, minimise and maximise flags (the window manager
// decides what a frame offers); the control's tab stop; keyboard focus moves
// between controls. Refuses nothing but a display, a window or a window
// surface it cannot get.
//
// Steps taken for a quick start, each named below:
// - PreferPlainSurface: on X11 the window surface is SDL's own image of the
//   window, put on the screen directly, rather than a texture behind a
//   renderer that needs a GL context first. Only where SDL can make that
//   image: native Wayland has none, and SDL knows no pixel layout for a
//   30-bit X screen; there the renderer's texture is the surface. On X11 it
//   is made as the window is created: SDL makes the window anew for the
//   renderer, at the place it was created, not where it was moved since. (On
//   Wayland, made that early, it would map the window at its first size,
//   and the compositor would place it for that size.)
// - UseEmptyComposeTable: the X input method, which SDL opens although
//   Corvelin takes no text input, gets an empty table of compose sequences
//   instead of reading the locale's, thousands of lines and a good part of
//   opening the display. It sets XCOMPOSEFILE for the whole process, and only
//   where SDL may open the display through X11: xkbcommon, which SDL's native
//   Wayland driver uses, reads the same variable and prints an error for an
//   empty table. (With DISPLAY set SDL prefers X11 through Xwayland; only
//   SDL_VIDEODRIVER=wayland then meets the error, which is harmless.)
// - The first frame: drawn before the window maps (Present maps it), so
//   that the window never shows without its pixels; composed straight into
//   the window surface (DirectMemory), with no back buffer before it.
// - host::ReadFontsAhead: fontconfig's configuration is read on a thread
//   while SDL opens the display, where the process has plenty to spare.
// The other steps tried for start-up (the X server filling the window with
// the canvas colour and only the rest sent, the exposures that the map
// brings dropped, surface pages faulted in ahead) gained nothing beyond the
// run-to-run spread and were taken out (bench/startup/README.md).
//
// PaceByTheDisplay: a wait for a deadline ends on the display's next frame
// after it, on a clock of the display's refresh rate (60 Hz where the display
// does not say its rate: a virtual one, or a server that does not know); the
// shared layer then runs the ticks that fell due since, each at its own time,
// and paints once. A 60 Hz display shows no more of a 10 ms timer's ticks
// than that, and the loop wakes 60 times a second instead of 100, each time
// composing and sending one area (bench/floor/README.md).
//
// Kept pictures (KeepsLasting): on a screen that takes the canvas's pixels as
// they are, an area's part that one opaque sprite frame covers is left to the
// backend, which keeps each frame on the X server the first time it comes and
// has the server copy it into the window from then on. The travelling
// figure's frame is no longer copied into the canvas, nor sent, every frame.
#include <SDL.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/host_text.h"
#include "runtime/platform/native.h"
#include "runtime/platform/sdl/close_signals.h"
#include "runtime/platform/sdl/ico_image.h"
#include "runtime/platform/sdl/surface.h"
#include "runtime/platform/sdl/x11.h"
#include "runtime/platform/soft/soft_backend.h"

namespace corvelin::platform::sdl {
namespace {

struct SdlWindow final : NativeWindow {
  SDL_Window* sdl = nullptr;
  uint32_t id = 0;
  Insets frame;                    // the frame that `client` was placed inside
  bool mapped = false;             // the first frame has been presented
  Size drawn_size;                 // the size of the surface last drawn on
  SDL_Surface* surface = nullptr;  // of the frame being drawn
  // The frame being drawn goes to the screen straight from the pixels
  // given, through the putter, rather than through the surface.
  bool direct = false;
};

SdlWindow& Sdl(NativeWindow& w) {
  return static_cast<SdlWindow&>(w);
}

// Whether SDL may open the display through X11: with DISPLAY set it tries
// X11 first unless SDL_VIDEODRIVER names another driver first.
bool MayUseX11() {
  const char* display = getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  const char* driver = getenv("SDL_VIDEODRIVER");
  return driver == nullptr || *driver == '\0' || strncasecmp(driver, "x11", 3) == 0;
}

// See the list at the top. Before SDL_Init, which opens the input method.
void UseEmptyComposeTable() {
  if (MayUseX11()) setenv("XCOMPOSEFILE", "/dev/null", 1);
}

// SDL lists the monitors of every X screen, screen 0's first, and puts a
// window on the first monitor that holds its position: on a display that
// names another screen (DISPLAY=:0.1) the window would open on screen 0, at
// that screen's size. SDL's plain listing (without RandR) knows only the
// screen the display names, as one monitor. Before SDL_Init.
void KeepToTheNamedScreen() {
  if (!MayUseX11()) return;
  const char* display = getenv("DISPLAY");
  const char* colon = strrchr(display, ':');
  const char* dot = colon != nullptr ? strchr(colon, '.') : nullptr;
  if (dot != nullptr && strtol(dot + 1, nullptr, 10) != 0) {
    SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  }
}

// See the list at the top. After SDL_Init, before the first window surface,
// which is when SDL reads the hint, once for the whole process. False where
// the surface is a renderer's texture.
bool PreferPlainSurface() {
  if (std::string_view(SDL_GetCurrentVideoDriver()) != "x11") return false;
  // SDL's X11 image takes the screen's own pixel layout, which SDL must know.
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.format == SDL_PIXELFORMAT_UNKNOWN) {
    return false;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return true;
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

class SdlBackend final : public SoftBackend {
 public:
  SdlBackend();
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  Size ScreenSize() override;

  NativeWindow* CreateTopLevel(const WindowParams& params, WindowSink* sink) override;
  Rect WindowRect(NativeWindow* w) override;
  Insets WindowFrame(NativeWindow* w) override;
  void SetWindowRect(NativeWindow* w, const Rect& outer) override;
  bool ShowWindow(NativeWindow* w) override;
  void RestoreAndActivate(NativeWindow* w) override;

  TextServices& Text() override { return host::Text(); }
  std::string FailureReason() override { return failure_; }
  void ShowFatalError(std::string_view utf8_message) override;

 private:
  // SoftBackend
  uint64_t NowMs() override { return NowUs() / 1000; }
  void TakeInput() override;
  void Wait(int timeout_ms) override;
  // A frame may hold a tick back by one frame; one more for the
  // milliseconds the wait's own reading of the clock may have moved on.
  uint64_t FrameSlackMs() override { return 2 * ((frame_us_ + 999) / 1000); }
  std::optional<Size> BeginFrame(NativeWindow& w) override;
  void Fill(NativeWindow& w, const Rect& area, uint32_t argb) override;
  void Copy(NativeWindow& w, int32_t x, int32_t y, const PixelView& pixels) override;
  bool KeepsLasting(NativeWindow& w) override;
  void CopyLasting(NativeWindow& w, int32_t x, int32_t y, const LastingPixels& source,
                   const Rect& from) override;
  WindowMemory DirectMemory(NativeWindow& w) override;
  void Present(NativeWindow& w, const std::vector<Rect>* areas) override;
  void Release(NativeWindow& w) override;

  // Microseconds since the backend began, on the system's monotonic clock.
  uint64_t NowUs() const;
  // Microseconds from now until the display's first frame at least
  // `timeout_ms` from now; -1 stays -1.
  int64_t UsToFrameAfter(int timeout_ms) const;
  // Learns the refresh rate of the display that shows `w` (PaceByTheDisplay).
  void PaceBy(SDL_Window* w);

  SdlWindow* FindWindow(uint32_t sdl_id) const;
  SdlWindow* KeyboardWindow(uint32_t sdl_id) const;
  void SetIcon(SDL_Window* window, std::string_view ico);
  void Dispatch(const SDL_Event& e);
  void OnWindowEvent(const SDL_WindowEvent& e);
  // Keeps the outer rectangle where the program put it when the window
  // manager's frame turns out other than the one the client was placed in.
  void FollowFrames();
  // Signals and windows destroyed by another program.
  void CheckOutside();
  void Map(SdlWindow& w);

  std::unique_ptr<CloseSignals> signals_;
  bool esc_held_ =
      false;  // Esc was down when the window appeared or the focus came, and is not released yet
  bool paint_failed_ = false;  // a shown window lost its surface, and that was said

  bool video_ = false;
  bool plain_surface_ = true;  // see PreferPlainSurface
  std::string failure_;        // why the display or the last window was refused
  int event_fd_ = -1;          // the display connection, when it can be waited on
  // Whether the connection may hold input that SDL has not read yet; false
  // only after a wait on it found nothing.
  bool may_have_input_ = true;
  // Whether a close signal may be waiting in its pipe; false only after a
  // wait on the pipe found nothing.
  bool may_have_signal_ = true;
  // NextXRequest when SDL last pumped; ~0 before it ever has.
  unsigned long pumped_at_request_ = ~0UL;
  std::unique_ptr<AreaPutter> putter_;  // null: SDL's own update
  bool putter_tried_ = false;
  uint64_t origin_us_ = 0;  // the monotonic clock when the backend began
  uint64_t frame_us_ = 0;   // the display's frame period; 0 before a window shows
};

SdlBackend::SdlBackend() {
  origin_us_ = NowUs();
  // Before the display connection and the rest take descriptors.
  host::PrepareText();
  // The font configuration is read while SDL opens the display.
  host::ReadFontsAhead();
  UseEmptyComposeTable();
  KeepToTheNamedScreen();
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
  plain_surface_ = PreferPlainSurface();
  SDL_StopTextInput();  // only key presses matter; no input method
  signals_ = std::make_unique<CloseSignals>();
}

SdlBackend::~SdlBackend() {
  signals_.reset();
  putter_.reset();
  // The records of the windows go with the layer.
  for (const auto& w : windows()) {
    SdlWindow& sw = Sdl(*w);
    if (sw.sdl != nullptr) SDL_DestroyWindow(sw.sdl);
    sw.sdl = nullptr;
  }
  SettleXErrors();
  ForgetXErrors();
  if (video_) SDL_Quit();
}

Size SdlBackend::ScreenSize() {
  SDL_DisplayMode mode;
  if (!video_ || SDL_GetDesktopDisplayMode(0, &mode) != 0) return {};
  return {mode.w, mode.h};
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
  // See PreferPlainSurface.
  if (!plain_surface_ && std::string_view(SDL_GetCurrentVideoDriver()) == "x11" &&
      SDL_GetWindowSurface(window) == nullptr) {
    failure_ = std::string("no surface to draw on: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return nullptr;
  }
  if (!params.icon_ico.empty()) SetIcon(window, params.icon_ico);
  CatchXErrors(window);

  auto w = std::make_unique<SdlWindow>();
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
  return Adopt(std::move(w));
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
  return QueryFrame(Sdl(*w).sdl);
}

void SdlBackend::SetWindowRect(NativeWindow* nw, const Rect& outer) {
  SdlWindow& w = Sdl(*nw);
  const Insets f = WindowFrame(&w);
  const Rect wanted{outer.x + f.left, outer.y + f.top, std::max(1, outer.width - f.left - f.right),
                    std::max(1, outer.height - f.top - f.bottom)};
  const Rect before = w.client;
  if (wanted.width != before.width || wanted.height != before.height) {
    SDL_SetWindowSize(w.sdl, wanted.width, wanted.height);
  }
  if (wanted.x != before.x || wanted.y != before.y) {
    SDL_SetWindowPosition(w.sdl, wanted.x, wanted.y);
  }
  w.client = QueryClient(w.sdl);
  w.frame = f;
  const bool moved = w.client.x != before.x || w.client.y != before.y;
  const bool resized = w.client.width != before.width || w.client.height != before.height;
  if (resized) w.repaint_all = true;
  const uint32_t id = w.id;
  WindowSink* sink = w.sink;
  if (moved) sink->OnMoved();
  if (resized && FindWindow(id) != nullptr) sink->OnResized();
}

bool SdlBackend::ShowWindow(NativeWindow* nw) {
  SdlWindow& w = Sdl(*nw);
  w.shown = true;
  w.repaint_all = true;
  // The first frame is drawn at once rather than after whatever the message
  // loop does first, and the window is mapped with it.
  PaintWindow(w, nullptr);
  if (w.mapped) {
    PaceBy(w.sdl);
    return true;
  }
  // Not mapped: there was no surface to draw on (failure_ says why). A window
  // that can never show its pixels is refused rather than shown blank; one
  // destroyed from outside meanwhile ends as such in the loop.
  return XWindowGone(w.sdl);
}

void SdlBackend::RestoreAndActivate(NativeWindow* nw) {
  SDL_RestoreWindow(Sdl(*nw).sdl);
  SDL_RaiseWindow(Sdl(*nw).sdl);
}

void SdlBackend::Release(NativeWindow& nw) {
  SdlWindow& w = Sdl(nw);
  SDL_DestroyWindow(w.sdl);
  w.sdl = nullptr;
}

void SdlBackend::ShowFatalError(std::string_view utf8_message) {
  const std::string text(utf8_message);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // A dialog as well wherever a display exists: a program started from a
  // desktop has no terminal to show stderr. It waits for the user, so a
  // close signal now simply ends the process, as it would have no window
  // left to close.
  signals_.reset();
  if (video_) {
    // The dialog opens a display connection of its own. The program's
    // windows and connection go first: what the system refused may have been
    // the memory or the descriptors they hold. The process ends after this.
    video_ = false;
    putter_.reset();
    ForgetXErrors();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvelin", text.c_str(), nullptr);
  }
}

SdlWindow* SdlBackend::FindWindow(uint32_t sdl_id) const {
  for (const auto& w : windows()) {
    if (Sdl(*w).id == sdl_id) return &Sdl(*w);
  }
  return nullptr;
}

// Key events name the window with the keyboard focus, which can be none when
// keys are sent to the window directly; the only window takes them then.
SdlWindow* SdlBackend::KeyboardWindow(uint32_t sdl_id) const {
  if (SdlWindow* w = FindWindow(sdl_id)) return w;
  if (SDL_Window* focus = SDL_GetKeyboardFocus()) {
    if (SdlWindow* w = FindWindow(SDL_GetWindowID(focus))) return w;
  }
  return windows().size() == 1 ? &Sdl(*windows().front()) : nullptr;
}

// --- input ------------------------------------------------------------------

void SdlBackend::TakeInput() {
  if (!video_) {
    EndLoop();  // no display: nothing can ever come
    return;
  }
  // One pump per turn, and none after a wait that timed out: SDL_PollEvent
  // would read the connection again for every event it returns, and each
  // read is several system calls at a hundred turns a second.
  if (std::exchange(may_have_input_, true)) SDL_PumpEvents();
  // SDL reports a release only of a key it saw pressed, and it may not have
  // seen a key held since before the focus: while Esc counts as held and SDL
  // does not have it down, the server says when it is up.
  if (esc_held_ && SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] == 0 && !windows().empty() &&
      !EscapeDown(Sdl(*windows().front()).sdl)) {
    esc_held_ = false;
  }
  SDL_Event e;
  while (!quitting() && SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    Dispatch(e);
  }
  if (quitting()) return;
  CheckOutside();
  if (quitting()) return;
  FollowFrames();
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
      SdlWindow* w = KeyboardWindow(e.key.windowID);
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
    case SDL_MOUSEBUTTONDOWN:
      if (SdlWindow* w = FindWindow(e.button.windowID)) Click(*w, e.button.x, e.button.y);
      break;
    default:
      // SDL_QUIT included: when to end is the core's decision.
      break;
  }
}

void SdlBackend::OnWindowEvent(const SDL_WindowEvent& e) {
  SdlWindow* w = FindWindow(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
      w->sink->OnCloseRequest();
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      // A key held now was pressed elsewhere. SDL may not have read the
      // keyboard's state yet when the focus comes (the focus can arrive
      // with the map, before SDL asks), so the server is asked too.
      esc_held_ = SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0 || EscapeDown(w->sdl);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The screen lost parts of the window: everything is drawn and sent
      // again.
      w->repaint_all = true;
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
  // The pipe is read only when a wait found it readable, or without such a
  // wait: reading it on every turn would be a failing read a tick.
  if (signals_ && std::exchange(may_have_signal_, event_fd_ < 0) && signals_->Take()) {
    // As if the user closed every window; without one, the loop just ends.
    if (windows().empty()) PostQuit(0);
    std::vector<uint32_t> ids;
    for (const auto& w : windows()) ids.push_back(Sdl(*w).id);
    for (uint32_t id : ids) {
      if (SdlWindow* w = FindWindow(id)) w->sink->OnCloseRequest();
    }
  }
  for (size_t i = 0; i < windows().size(); ++i) {
    SdlWindow& w = Sdl(*windows()[i]);
    if (!XWindowGone(w.sdl)) continue;
    std::fprintf(stderr, "Corvelin: the window was destroyed by another program.\n");
    CatchXErrors(w.sdl);  // SDL's own clean-up of the window fails too
    DestroyWindow(&w);    // the sink hears OnDestroyed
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
  for (size_t i = 0; i < windows().size() && !quitting(); ++i) {
    SdlWindow& w = Sdl(*windows()[i]);
    if (!w.shown || QueryFrame(w.sdl) == w.frame) continue;
    SetWindowRect(&w, Outer(w.client, w.frame));
  }
}

uint64_t SdlBackend::NowUs() const {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u -
         origin_us_;
}

void SdlBackend::PaceBy(SDL_Window* w) {
  constexpr int kUsualHz = 60;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(w);
  const int hz =
      display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0
          ? mode.refresh_rate
          : kUsualHz;
  frame_us_ = 1000000u / static_cast<uint64_t>(hz);
}

int64_t SdlBackend::UsToFrameAfter(int timeout_ms) const {
  if (timeout_ms < 0) return -1;
  const uint64_t now = NowUs();
  uint64_t wake = (now / 1000 + static_cast<uint64_t>(timeout_ms)) * 1000;
  if (frame_us_ > 0) wake = (wake + frame_us_ - 1) / frame_us_ * frame_us_;
  return wake <= now ? 0 : static_cast<int64_t>(wake - now);
}

void SdlBackend::Wait(int timeout_ms) {
  // Painting may have found a window destroyed from outside.
  CheckOutside();
  if (quitting()) return;
  // Sleep on the display connection itself. SDL's own wait would wake itself
  // through a second connection with messages to our window, which races
  // with the window's destruction and ends the process with an X error.
  if (event_fd_ < 0 && !windows().empty()) event_fd_ = EventFd(Sdl(*windows().front()).sdl);
  if (event_fd_ >= 0) {
    // Timers and input may have made SDL send requests, which are to be
    // flushed, and queue events (SDL's own, or X events read while waiting
    // for a reply); once all queues are empty, whatever is new arrives on
    // the socket. SDL's pump reads the socket until it fails, several calls,
    // so it runs only when SDL used the connection since it last ran: a
    // tick's areas go over the putter's connection (see AreaPutter).
    SDL_Window* any = windows().empty() ? nullptr : Sdl(*windows().front()).sdl;
    if (any == nullptr || NextXRequest(any) != pumped_at_request_) {
      SDL_PumpEvents();
      if (any != nullptr) pumped_at_request_ = NextXRequest(any);
    }
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE ||
        (any != nullptr && XEventsHeld(any))) {
      return;
    }
    pollfd p[3] = {{event_fd_, POLLIN, 0},
                   {signals_ ? signals_->fd() : -1, POLLIN, 0},
                   {putter_ ? putter_->fd() : -1, POLLIN, 0}};
    const int64_t us = UsToFrameAfter(timeout_ms);
    const timespec until{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    const int ready = ppoll(p, 3, us < 0 ? nullptr : &until, nullptr);
    if (ready < 0 && errno != EINTR) {
      event_fd_ = -1;
      may_have_signal_ = true;
    }
    may_have_input_ = ready != 0;
    if (ready < 0 || p[1].revents != 0) may_have_signal_ = true;
    // Errors on the areas put: a window destroyed from outside, or a
    // picture the server would not keep, which leaves the windows to paint
    // again without it.
    if (p[2].revents != 0 && putter_->TakeErrors()) {
      for (const auto& w : windows()) w->repaint_all = true;
    }
    return;
  }
  // Signals are looked at between waits.
  constexpr int kSignalCheckMs = 100;
  const int64_t us = UsToFrameAfter(timeout_ms);
  timeout_ms = us < 0 ? kSignalCheckMs
                      : static_cast<int>(std::min<int64_t>((us + 999) / 1000, kSignalCheckMs));
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, timeout_ms) == 1) Dispatch(e);
}

// --- drawing ----------------------------------------------------------------

std::optional<Size> SdlBackend::BeginFrame(NativeWindow& nw) {
  SdlWindow& w = Sdl(nw);
  w.surface = SDL_GetWindowSurface(w.sdl);
  if (w.surface == nullptr) {
    failure_ = std::string("no surface to draw on: ") + SDL_GetError();
    // The first frame's failure is ShowWindow's refusal. Later, a size the
    // surface could not follow: the frames wait for the next size; said once.
    if (w.mapped && !paint_failed_ && !XWindowGone(w.sdl)) {
      paint_failed_ = true;
      std::fprintf(stderr, "Corvelin: the window cannot be drawn on: %s\n", failure_.c_str());
    }
    return std::nullopt;
  }
  w.drawn_size = {w.surface->w, w.surface->h};
  // A tick's areas (not the first frame, nor the whole window again): see
  // AreaPutter. It is opened with the first of them, after the window has
  // shown, so that start-up does not wait for a second connection.
  const bool areas_only = w.mapped && !w.repaint_all;
  if (areas_only && plain_surface_ && !putter_tried_) {
    putter_tried_ = true;
    putter_ = AreaPutter::Open(w.sdl, w.surface);
  }
  // The surface is left behind: nothing reads it but SDL's update of the
  // whole window, which follows a repaint of all of it.
  w.direct = areas_only && putter_ != nullptr && putter_->TakesXrgb();
  return w.drawn_size;
}

void SdlBackend::Fill(NativeWindow& nw, const Rect& area, uint32_t argb) {
  SdlWindow& w = Sdl(nw);
  sdl::Fill(w.surface, area, argb);
  if (w.direct) {
    const SDL_Rect r{area.x, area.y, area.width, area.height};
    putter_->Put(w.sdl, w.surface, &r, 1);
  }
}

void SdlBackend::Copy(NativeWindow& nw, int32_t x, int32_t y, const PixelView& pixels) {
  SdlWindow& w = Sdl(nw);
  if (w.direct) {
    putter_->PutPixels(w.sdl, x, y, pixels.data, pixels.width, pixels.height, pixels.stride);
  } else {
    sdl::Copy(w.surface, x, y, pixels);
  }
}

bool SdlBackend::KeepsLasting(NativeWindow& nw) {
  return Sdl(nw).direct && putter_->KeepsLasting();
}

void SdlBackend::CopyLasting(NativeWindow& nw, int32_t x, int32_t y, const LastingPixels& source,
                             const Rect& from) {
  putter_->ShowLasting(Sdl(nw).sdl, x, y, source, from);
}

SoftBackend::WindowMemory SdlBackend::DirectMemory(NativeWindow& nw) {
  // A frame of the whole window (the first, the answers to exposures) is
  // composed in SDL's surface itself where its pixels are the canvas's own
  // layout with the top byte unused: no back buffer made and filled before
  // the first frame, and no copy of it. Any other layout (16-bit, 32-bit
  // with alpha) is converted by Copy.
  SDL_Surface* s = Sdl(nw).surface;
  if (s == nullptr || SDL_MUSTLOCK(s) || s->format->format != SDL_PIXELFORMAT_RGB888 ||
      s->pitch % 4 != 0) {
    return {};
  }
  return WindowMemory{static_cast<uint32_t*>(s->pixels), s->pitch / 4};
}

void SdlBackend::Present(NativeWindow& nw, const std::vector<Rect>* areas) {
  SdlWindow& w = Sdl(nw);
  // The window maps with its first frame, which is drawn by now.
  if (!w.mapped) Map(w);
  if (areas == nullptr) {
    // The first frame and the answers to exposures, rare: SDL's own update,
    // through shared memory where the server has it.
    SDL_UpdateWindowSurface(w.sdl);
    return;
  }
  if (areas->empty()) return;
  if (w.direct) {
    putter_->Flush();
    return;
  }
  std::vector<SDL_Rect> rects;
  rects.reserve(areas->size());
  for (const Rect& r : *areas) rects.push_back({r.x, r.y, r.width, r.height});
  if (putter_ != nullptr) {
    putter_->Put(w.sdl, w.surface, rects.data(), static_cast<int>(rects.size()));
    putter_->Flush();
  } else {
    SDL_UpdateWindowSurfaceRects(w.sdl, rects.data(), static_cast<int>(rects.size()));
  }
}

void SdlBackend::Map(SdlWindow& w) {
  // A key down before the window appears was pressed elsewhere: its
  // auto-repeat may reach the window before the focus does.
  if (EscapeDown(w.sdl)) esc_held_ = true;
  SDL_ShowWindow(w.sdl);
  SDL_RaiseWindow(w.sdl);
  w.mapped = true;
}

}  // namespace
}  // namespace corvelin::platform::sdl

namespace corvelin::platform {

std::unique_ptr<Backend> CreateNativeBackend() {
  return std::make_unique<sdl::SdlBackend>();
}

}  // namespace corvelin::platform
