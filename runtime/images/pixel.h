// Pixels and the colour values they are made from, as the image code and the
// canvas use them.
#pragma once

#include <cstdint>

namespace corvelin {

// 0xAARRGGBB. Alpha 0 marks a pixel the picture never painted; every painted
// pixel has alpha 0xFF.
using Pixel = uint32_t;
constexpr Pixel kUnpainted = 0x00FFFFFF;  // white and transparent
constexpr Pixel kOpaqueWhite = 0xFFFFFFFF;

// A colour value as colour properties hold it, 0x00BBGGRR, as an opaque
// pixel. The top byte is not part of the colour.
constexpr Pixel ColourToPixel(uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

}  // namespace corvelin
