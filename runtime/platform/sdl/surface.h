// What the SDL backend does on a window's surface: fill, copy, and find the
// parts of a frame that hold anything but its background.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/platform/geometry.h"
#include "runtime/platform/platform.h"

namespace corvelin::platform::sdl {

// The side of the squares in which a frame is compared with the colour the
// X server fills the window with.
constexpr int32_t kTile = 64;

// The surface's pixel value for an opaque colour.
uint32_t SurfacePixel(SDL_Surface* s, uint32_t argb);

// Fills `area` (surface coordinates, inside the surface) with an opaque
// colour.
void Fill(SDL_Surface* s, const Rect& area, uint32_t argb);

// Faults in the pages of [data, data + bytes) of a surface, memory SDL
// allocated, in one step ahead of the writes that would otherwise fault them
// one page at a time. Only a hint: where the system has no such step,
// nothing happens and the writes fault as usual.
void PrefaultForWrite(void* data, size_t bytes);

// Copies `pixels` opaque to the surface at (x, y); the area is inside the
// surface.
void Copy(SDL_Surface* s, int32_t x, int32_t y, const PixelView& pixels);

// The parts of a surface of `surface` size that hold anything but
// `background` (0xRRGGBB; alpha is ignored) when `view` lies on it with its
// origin at `at` and everything the view leaves free is background: the
// rows of each kTile square from its first to its last that differ, squares
// side by side in a row of squares joined into one run that keeps the rows
// any of them needs (every row costs a page to send, wide or narrow). Row of
// squares by row, left to right.
std::vector<Rect> TilesToSend(const PixelView& view, int32_t at_x, int32_t at_y, Size surface,
                              uint32_t background);

}  // namespace corvelin::platform::sdl
