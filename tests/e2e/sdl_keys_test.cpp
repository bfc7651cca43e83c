// Esc on the SDL backend under an X server, through SDL's own handling of
// the keyboard: key events sent to the window as the server sends them, the
// key state SDL keeps from them, and the backend's dispatch in its message
// loop. A press that began while the window had the focus closes it; the
// auto-repeat of a key held down, and the press SDL reports for a key that
// was already down when the focus came, do not.
//
// The X server's own key state cannot be set from here, so the press of a
// key held "elsewhere" is one that SDL takes into its key state with its key
// events switched off; the focus then comes as SDL reports it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/platform/native.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include "tests/e2e/sdl_x11_window.h"

namespace corvelin::platform {
namespace {

// Polling steps of 10 ms: 30 s before a case gives up waiting.
constexpr int kPatienceTicks = 3000;

// A window with one control whose timer runs the case, one step per tick, in
// the backend's message loop.
class KeyProbe final : public WindowSink, public ControlSink {
 public:
  // A step returns true when done; the next one runs from the next tick on.
  using Step = std::function<bool()>;

  KeyProbe() : backend_(CreateNativeBackend()) {}
  ~KeyProbe() {
    if (window_ != nullptr) backend_->DestroyWindow(window_);
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  void Open() {
    WindowParams wp;
    wp.caption_gbk = "Corvelin keys";
    wp.outer = {100, 100, 506, 400};
    window_ = backend_->CreateTopLevel(wp, this);
    ASSERT_NE(window_, nullptr) << backend_->FailureReason();
    ControlParams cp;
    cp.rect = {0, 0, 496, 400};
    control_ = backend_->CreateControl(window_, cp, this);
    ASSERT_NE(control_, nullptr);
    backend_->ShowControl(control_);
    ASSERT_TRUE(backend_->ShowWindow(window_));
    const SdlX11Window found = FindSdlX11Window("Corvelin keys");
    ASSERT_NE(found.sdl, nullptr);
    ASSERT_NE(found.xid, 0u) << "not a window of SDL's X11 driver";
    sdl_ = found.sdl;
    xwindow_ = found.xid;
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }

  // Runs the steps in the message loop; false if one of them ran out of
  // patience.
  bool Run(std::vector<Step> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    waited_ = 0;
    EXPECT_TRUE(backend_->StartTimer(control_, 10));
    return backend_->RunMessageLoop() == 0;
  }

  // The X server gives the window the keyboard focus; done once SDL says so.
  Step Focus() {
    return [this, asked = false]() mutable {
      if (!std::exchange(asked, true)) {
        XSetInputFocus(x_, xwindow_, RevertToParent, CurrentTime);
        XFlush(x_);
      }
      return SDL_GetKeyboardFocus() == sdl_;
    };
  }

  // Esc pressed or released at the window, sent as the server sends key
  // events; done once SDL's key state shows it.
  Step Key(bool press) {
    return [this, press, sent = false]() mutable {
      if (!std::exchange(sent, true)) {
        XEvent e{};
        e.xkey.type = press ? KeyPress : KeyRelease;
        e.xkey.display = x_;
        e.xkey.window = xwindow_;
        e.xkey.root = DefaultRootWindow(x_);
        // Times apart, so that SDL does not take a release and the next
        // press for the server's auto-repeat.
        e.xkey.time = time_ += 1000;
        e.xkey.same_screen = True;
        e.xkey.keycode = XKeysymToKeycode(x_, XK_Escape);
        XSendEvent(x_, xwindow_, True, press ? KeyPressMask : KeyReleaseMask, &e);
        XFlush(x_);
      }
      return (SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_ESCAPE] != 0) == press;
    };
  }

  // Esc pressed somewhere else: SDL's key state has it, and no key event
  // reaches the backend.
  Step PressedElsewhere() {
    return [this, key = Key(true), started = false]() mutable {
      if (!std::exchange(started, true)) SDL_EventState(SDL_KEYDOWN, SDL_DISABLE);
      if (!key()) return false;
      SDL_EventState(SDL_KEYDOWN, SDL_ENABLE);
      return true;
    };
  }

  // SDL's report that the window got the focus.
  Step FocusGained() {
    return [this] {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
      e.window.windowID = SDL_GetWindowID(sdl_);
      SDL_PushEvent(&e);
      return true;
    };
  }

  // An Esc key-down event as SDL reports it: `repeat` for the auto-repeat of
  // a held key; without, the press of a key found down with the focus.
  Step EscDown(bool repeat) {
    return [this, repeat] {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = SDL_GetWindowID(sdl_);
      e.key.state = SDL_PRESSED;
      e.key.repeat = repeat ? 1 : 0;
      e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
      e.key.keysym.sym = SDLK_ESCAPE;
      SDL_PushEvent(&e);
      return true;
    };
  }

  // Done after a tick: everything queued before has been dispatched.
  Step Settle() {
    return [ticks = 0]() mutable { return ++ticks > 1; };
  }

  // Records how many times Esc reached the window so far.
  Step Count(int* into) {
    return [this, into] {
      *into = escapes_;
      return true;
    };
  }

  // Done once Esc has reached the window.
  Step Closed() {
    return [this] { return escapes_ > 0; };
  }

  // WindowSink
  void OnMoved() override {}
  void OnResized() override {}
  void OnCloseRequest() override {}
  void OnEscape() override { ++escapes_; }
  void OnDestroyed() override { window_ = nullptr; }

  // ControlSink
  void OnTimer() override {
    if (next_ >= steps_.size()) {
      backend_->StopTimer(control_);
      backend_->PostQuit(0);
      return;
    }
    if (steps_[next_]()) {
      ++next_;
      waited_ = 0;
    } else if (++waited_ > kPatienceTicks) {
      ADD_FAILURE() << "step " << next_ << " never came about";
      backend_->StopTimer(control_);
      backend_->PostQuit(1);
    }
  }
  PixelView Paint(const Rect&) override {
    pixels_.assign(496 * 400, 0xFFFFFFFFu);
    return {pixels_.data(), 496, 400, 496};
  }

 private:
  std::unique_ptr<Backend> backend_;
  NativeWindow* window_ = nullptr;
  NativeControl* control_ = nullptr;
  SDL_Window* sdl_ = nullptr;
  Display* x_ = nullptr;
  ::Window xwindow_ = 0;
  Time time_ = 0;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int waited_ = 0;
  int escapes_ = 0;
  std::vector<uint32_t> pixels_;
};

// How Esc is down before the press that must close the window.
struct HeldCase {
  const char* name;
  std::function<std::vector<KeyProbe::Step>(KeyProbe&)> held;
};

TEST(SdlKeys, EscClosesOnlyOnAPressThatBeganWithTheFocus) {
  const HeldCase cases[] = {
      {"auto-repeat of a key pressed elsewhere",
       [](KeyProbe& p) {
         return std::vector<KeyProbe::Step>{p.PressedElsewhere(), p.EscDown(true),
                                            p.Key(true)};  // SDL's own repeat
       }},
      {"key down when the focus came",
       [](KeyProbe& p) {
         return std::vector<KeyProbe::Step>{p.PressedElsewhere(), p.FocusGained(),
                                            p.EscDown(false)};
       }},
      {"key down when the focus came, then its auto-repeat",
       [](KeyProbe& p) {
         return std::vector<KeyProbe::Step>{p.PressedElsewhere(), p.FocusGained(), p.EscDown(false),
                                            p.EscDown(true), p.Key(true)};
       }},
      {"nothing held", [](KeyProbe&) { return std::vector<KeyProbe::Step>{}; }},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyProbe p;
    ASSERT_NO_FATAL_FAILURE(p.Open());
    int while_held = -1;
    std::vector<KeyProbe::Step> steps{p.Focus()};
    for (KeyProbe::Step& s : c.held(p)) steps.push_back(std::move(s));
    steps.push_back(p.Settle());
    steps.push_back(p.Count(&while_held));
    // Released, and pressed afresh: that press closes the window.
    steps.push_back(p.Key(false));
    steps.push_back(p.Key(true));
    steps.push_back(p.Closed());
    EXPECT_TRUE(p.Run(std::move(steps)));
    EXPECT_EQ(while_held, 0) << "Esc reached the window while it was held";
  }
}

}  // namespace
}  // namespace corvelin::platform
