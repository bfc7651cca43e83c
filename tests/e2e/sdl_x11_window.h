// For tests that drive the native backend under an X server: the SDL window
// of one of the backend's windows, found by its title, and the X window
// behind it. Include after gtest: Xlib's macros (None, Bool, Status) would
// clash with it.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

namespace corvelin::platform {

struct SdlX11Window {
  SDL_Window* sdl = nullptr;  // null: no window has the title
  ::Window xid = 0;           // 0: none, or not one of SDL's X11 driver
};

inline SdlX11Window FindSdlX11Window(const std::string& title) {
  SdlX11Window found;
  // The way SDL numbers its windows.
  for (Uint32 id = 1; id < 64 && found.sdl == nullptr; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w != nullptr && title == SDL_GetWindowTitle(w)) found.sdl = w;
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (found.sdl != nullptr && SDL_GetWindowWMInfo(found.sdl, &info) == SDL_TRUE &&
      info.subsystem == SDL_SYSWM_X11) {
    found.xid = info.info.x11.window;
  }
  return found;
}

}  // namespace corvelin::platform
