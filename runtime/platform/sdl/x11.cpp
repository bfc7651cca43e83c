#include "runtime/platform/sdl/x11.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(CORVELIN_HAVE_XLIB)
#include <X11/keysym.h>
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

namespace corvelin::platform::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The X11 display and window behind an SDL window; false for a window of
// another video driver.
bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window != nullptr && SDL_GetWindowWMInfo(window, info) == SDL_TRUE &&
         info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

int EventFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, &info) ? ConnectionNumber(info.info.x11.display) : -1;
}

#else

int EventFd(SDL_Window*) {
  return -1;
}

#endif

// The rest calls Xlib itself, which needs the library linked.
#if defined(SDL_VIDEO_DRIVER_X11) && defined(CORVELIN_HAVE_XLIB)
namespace {

std::vector<XID> g_gone;
bool g_installed = false;
Display* g_display = nullptr;

int OnXError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    if (std::find(g_gone.begin(), g_gone.end(), e->resourceid) == g_gone.end()) {
      g_gone.push_back(e->resourceid);
    }
    return 0;
  }
  // Nothing the program can act on; one line rather than a dump.
  std::fprintf(stderr, "Corvelin: the X server refused a request (error %d, request %d)\n",
               e->error_code, e->request_code);
  return 0;
}

}  // namespace

void CatchXErrors(SDL_Window* any_window) {
  SDL_SysWMinfo info;
  if (!g_installed && !X11Info(any_window, &info)) return;
  if (!g_installed) g_display = info.info.x11.display;
  // SDL sets handlers of its own around some requests; ours goes back on
  // each call.
  XSetErrorHandler(OnXError);
  g_installed = true;
}

void SettleXErrors() {
  if (!g_installed) return;
  XSetErrorHandler(OnXError);
  XSync(g_display, False);
}

void ForgetXErrors() {
  g_installed = false;
  g_display = nullptr;
  g_gone.clear();
}

bool XWindowGone(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (g_gone.empty() || !X11Info(window, &info)) return false;
  return std::find(g_gone.begin(), g_gone.end(), info.info.x11.window) != g_gone.end();
}

bool EscapeDown(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return false;
  Display* display = info.info.x11.display;
  const KeyCode code = XKeysymToKeycode(display, XK_Escape);
  if (code == 0) return false;
  char keys[32];
  XQueryKeymap(display, keys);
  return (keys[code / 8] >> (code % 8)) & 1;
}

#else

bool EscapeDown(SDL_Window*) {
  return false;
}
void CatchXErrors(SDL_Window*) {}
void SettleXErrors() {}
void ForgetXErrors() {}
bool XWindowGone(SDL_Window*) {
  return false;
}

#endif

}  // namespace corvelin::platform::sdl
