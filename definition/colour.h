// Colours as the window definition stores them: 0x00BBGGRR.
#pragma once

#include <cstdint>

namespace corvelin {

// Not a colour but a marker: the system's default colour where a background
// is meant, no colour at all where a transparent or text-background colour
// is meant.
inline constexpr uint32_t kNoColour = 0xFF000000u;

}  // namespace corvelin
