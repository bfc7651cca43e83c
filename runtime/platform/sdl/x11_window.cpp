/*
 * Asks the X server, through Xlib, to fill an SDL window's exposed parts with a given pixel;
 * builds lacking X11 or Xlib get a stub that returns false.
 */
#include "runtime/platform/sdl/x11_window.h"

#include <SDL_syswm.h>

namespace corvelin::platform::sdl {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(CORVELIN_HAVE_XLIB)

bool SetServerBackground(SDL_Window* window, uint32_t pixel) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in before the query.
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  // Takes effect at the next exposure, the map included.
  XSetWindowBackground(info.info.x11.display, info.info.x11.window, pixel);
  return true;
}

#else

bool SetServerBackground(SDL_Window*, uint32_t) {
  return false;
}

#endif

}  // namespace corvelin::platform::sdl
