/*
 * Fills and copies rectangles onto an SDL surface, always writing opaque colours. Copy writes
 * 32-bit XRGB or ARGB surfaces directly under a lock, and hands any other format to
 * SDL_ConvertPixels with the source read as RGB888.
 */
#include "runtime/platform/sdl/surface.h"

#include <cstddef>

namespace corvelin::platform::sdl {
namespace {

// Locks the surface for direct pixel access only when SDL requires it, and unlocks it on
// destruction only if that lock succeeded.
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

// The surface's pixel value for an opaque colour.
uint32_t SurfacePixel(SDL_Surface* s, uint32_t argb) {
  // The alpha byte is dropped: 0x80336699 maps red 0x33, green 0x66 and blue 0x99 to an opaque
  // pixel.
  return SDL_MapRGB(s->format, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                    static_cast<Uint8>(argb));
}

}  // namespace

void Fill(SDL_Surface* s, const Rect& area, uint32_t argb) {
  SDL_Rect dst{area.x, area.y, area.width, area.height};
  SDL_FillRect(s, &dst, SurfacePixel(s, argb));
}

void Copy(SDL_Surface* s, int32_t x, int32_t y, const PixelView& pixels) {
  SurfaceLock lock(s);
  if (!lock.ok()) return;
  auto* base = static_cast<uint8_t*>(s->pixels);
  const uint32_t format = s->format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    for (int32_t row = 0; row < pixels.height; ++row) {
      auto* dst =
          reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y + row) * s->pitch) + x;
      const uint32_t* from = pixels.data + static_cast<ptrdiff_t>(row) * pixels.stride;
      // Setting the top byte makes each pixel opaque on ARGB8888 and fills the padding on RGB888,
      // so source alpha never reaches the surface.
      for (int32_t col = 0; col < pixels.width; ++col) dst[col] = from[col] | 0xFF000000u;
    }
    return;
  }
  // Any other surface format: let SDL convert, reading the alpha byte as
  // padding so everything lands opaque.
  uint8_t* dst = base + static_cast<ptrdiff_t>(y) * s->pitch + x * s->format->BytesPerPixel;
  // The source pitch is stride times 4 because stride counts 32-bit pixels, not bytes.
  SDL_ConvertPixels(pixels.width, pixels.height, SDL_PIXELFORMAT_RGB888, pixels.data,
                    pixels.stride * 4, format, dst, s->pitch);
}

}  // namespace corvelin::platform::sdl
