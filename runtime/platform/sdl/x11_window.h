// What the SDL backend asks of an X11 window beyond what SDL offers. Kept
// apart from the backend: the X11 headers bring macros (None, Success,
// Bool...) that must not leak into other code.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace corvelin::platform::sdl {

// Has the X server fill the window's exposed parts with `pixel` (a value in
// the format of the window's surface, which SDL made from the window's
// visual) before the program draws them. False where the window is not an
// X11 window; its exposed parts then show whatever SDL's window leaves there.
bool SetServerBackground(SDL_Window* window, uint32_t pixel);

}  // namespace corvelin::platform::sdl
