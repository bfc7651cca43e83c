// Decoding a sprite template's picture into its template image.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/images/image.h"

namespace corvelin {

// How a template picks each frame's transparent colour.
struct TransparencyRule {
  // The value colour properties hold for no colour at all.
  static constexpr uint32_t kNone = 0xFF000000u;

  // True: the colour of the frame's top-left pixel after composition (an
  // unpainted pixel counts as white). False: `colour`, a 0x00BBGGRR value, or
  // kNone for none.
  bool from_top_left = false;
  uint32_t colour = kNone;
};

enum class PictureStatus {
  kOk,
  kEmpty,        // no bytes
  kUnsupported,  // not a format we can read
  kTruncated,    // the data ends inside the picture
  kMalformed,    // structure or LZW data is broken
  kTooLarge,     // dimensions or total decoded size beyond our limits
};

struct PictureResult {
  PictureStatus status = PictureStatus::kEmpty;
  SharedImage image;  // null unless status is kOk
  // Human-readable. Without an image: why. With one: what of the picture it
  // lacks (a GIF cut off inside a frame keeps the frames before it), or empty
  // when it holds the whole picture.
  std::string diagnostic;
};

// Decodes a whole picture file. GIF ("GIF87a"/"GIF89a") gives every composed
// frame (every complete one, when the data ends inside a frame); other formats
// give what a library already in use can read, or kUnsupported.
PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule);

// Bounds that keep a broken or hostile picture from taking unbounded memory or
// time. A picture beyond any of them gives kTooLarge and no image.
struct PictureLimits {
  int32_t max_side = 4096;                           // logical screen and each frame, per side
  int32_t max_frames = 4096;                         // frames in one picture
  uint64_t max_total_bytes = uint64_t{256} << 20;    // all composed frames together
  uint64_t max_decoded_pixels = uint64_t{64} << 20;  // frame pixels read from image data
};

PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                            const PictureLimits& limits);

// The same result as DecodePicture, except that a picture that decodes whole,
// with nothing to say, gives an image whose frames are decoded as they are
// first asked for (Image::frame), each the same as DecodePicture's. `bytes`
// must outlive the image and every image zoomed from it.
PictureResult DecodePictureLazily(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                                  const PictureLimits& limits = {});

const char* ToString(PictureStatus status);

}  // namespace corvelin
