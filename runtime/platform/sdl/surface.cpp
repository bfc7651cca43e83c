#include "runtime/platform/sdl/surface.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>

namespace corvelin::platform::sdl {
namespace {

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

}  // namespace

uint32_t SurfacePixel(SDL_Surface* s, uint32_t argb) {
  return SDL_MapRGB(s->format, static_cast<Uint8>(argb >> 16), static_cast<Uint8>(argb >> 8),
                    static_cast<Uint8>(argb));
}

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
      for (int32_t col = 0; col < pixels.width; ++col) dst[col] = from[col] | 0xFF000000u;
    }
    return;
  }
  // Any other surface format: let SDL convert, reading the alpha byte as
  // padding so everything lands opaque.
  uint8_t* dst = base + static_cast<ptrdiff_t>(y) * s->pitch + x * s->format->BytesPerPixel;
  SDL_ConvertPixels(pixels.width, pixels.height, SDL_PIXELFORMAT_RGB888, pixels.data,
                    pixels.stride * 4, format, dst, s->pitch);
}

std::vector<Rect> TilesToSend(const PixelView& view, int32_t at_x, int32_t at_y, Size surface,
                              uint32_t background) {
  background &= 0xFFFFFFu;
  // Whether row `y` (view coordinates) of `have` holds a pixel other than
  // the background.
  const auto row_differs = [&](const Rect& have, int32_t y) {
    const uint32_t* row = view.data + static_cast<ptrdiff_t>(y) * view.stride + have.x;
    uint32_t diff = 0;
    for (int32_t x = 0; x < have.width; ++x) diff |= (row[x] & 0xFFFFFFu) ^ background;
    return diff != 0;
  };
  std::vector<Rect> tiles;
  for (int32_t ty = 0; ty < surface.height; ty += kTile) {
    const int32_t th = std::min(kTile, surface.height - ty);
    // The run of squares so far in this row of squares.
    Rect run;
    int32_t run_bottom = 0;
    for (int32_t tx = 0; tx < surface.width; tx += kTile) {
      const int32_t tw = std::min(kTile, surface.width - tx);
      // The square in the view's pixels; what the view lacks is background.
      const Rect from{tx - at_x, ty - at_y, tw, th};
      const Rect have =
          view.data == nullptr ? Rect{} : Intersect(from, {0, 0, view.width, view.height});
      int32_t first = have.y;
      while (first < have.y + have.height && !row_differs(have, first)) ++first;
      if (first == have.y + have.height) continue;
      int32_t last = have.y + have.height - 1;
      while (last > first && !row_differs(have, last)) --last;
      const int32_t top = first + at_y;
      const int32_t bottom = last + 1 + at_y;
      if (run.width > 0 && run.x + run.width == tx) {
        run.width += tw;
        run.y = std::min(run.y, top);
        run_bottom = std::max(run_bottom, bottom);
      } else {
        if (run.width > 0) tiles.push_back({run.x, run.y, run.width, run_bottom - run.y});
        run = {tx, top, tw, 0};
        run_bottom = bottom;
      }
    }
    if (run.width > 0) tiles.push_back({run.x, run.y, run.width, run_bottom - run.y});
  }
  return tiles;
}

void PrefaultForWrite(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; older kernels refuse the advice, which costs
  // nothing.
  constexpr uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
  if (data != nullptr && bytes > 0) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace corvelin::platform::sdl
