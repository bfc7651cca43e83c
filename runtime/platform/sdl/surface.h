// What the SDL backend does on a window's surface: fill and copy.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "runtime/platform/geometry.h"
#include "runtime/platform/platform.h"

namespace corvelin::platform::sdl {

// Fills `area` (surface coordinates, inside the surface) with an opaque
// colour.
void Fill(SDL_Surface* s, const Rect& area, uint32_t argb);

// Copies `pixels` opaque to the surface at (x, y); the area is inside the
// surface.
void Copy(SDL_Surface* s, int32_t x, int32_t y, const PixelView& pixels);

}  // namespace corvelin::platform::sdl
