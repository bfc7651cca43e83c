// Pixels and the colour values they are made from, as the image code and the
// canvas use them.
#pragma once

#include <cstdint>
#include <vector>

namespace corvelin {

// 0xAARRGGBB. Alpha 0 marks a pixel the picture never painted; every painted
// pixel has alpha 0xFF.
using Pixel = uint32_t;
constexpr Pixel kUnpainted = 0x00FFFFFF;  // white and transparent
constexpr Pixel kOpaqueWhite = 0xFFFFFFFF;

// The pixels of a frame or of the canvas: plain heap memory. Blocks of our
// own in transparent huge pages, aligned and trimmed, were measured against
// it and gained nothing beyond the run-to-run spread of start-up
// (bench/startup/README.md).
using PixelBuffer = std::vector<Pixel>;

// A colour value as colour properties hold it, 0x00BBGGRR, as an opaque
// pixel. The top byte is not part of the colour.
constexpr Pixel ColourToPixel(uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

}  // namespace corvelin
