// Template images: the frames a sprite template forms once from its picture
// or its text, and that every sprite made from the template shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/images/mask.h"
#include "runtime/images/pixel.h"
#include "runtime/images/pixel_memory.h"

namespace corvelin {

struct Frame {
  PixelBuffer pixels;  // width * height, row-major
  // The frame's transparent colour as an opaque pixel value, if it has one.
  std::optional<Pixel> transparent;
  uint32_t display_ms = 0;
  BitMask solid;  // built once with the frame, from pixels and transparent

  bool IsSolid(Pixel p) const { return (p >> 24) != 0 && (!transparent || p != *transparent); }
};

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Frame> frames;
};

using SharedImage = std::shared_ptr<const Image>;

// Builds `frame.solid` from its pixels and transparent colour.
void BuildMask(Frame& frame, int32_t width, int32_t height);

// Scales an image by zoom / 1000 in both directions (0 and 1000 keep it).
// Each side becomes side * zoom / 1000 rounded to the nearest pixel, at least
// one pixel; frames are resampled nearest-neighbour, keeping every pixel's
// value, and lose their transparent colour. Masks are rebuilt.
SharedImage ZoomImage(const SharedImage& image, int32_t zoom);

// Largest side and largest total of frame pixels (in bytes) that ZoomImage
// produces; a zoom that would go beyond either gives a null image. A negative
// zoom keeps the image like 0 does.
constexpr int64_t kMaxZoomedSide = 16384;
constexpr int64_t kMaxZoomedBytes = int64_t{256} << 20;

}  // namespace corvelin
