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
  // Given with the mask, when the pixels are done: no other frame's pixels
  // ever had this number, and a copy keeps it with the same pixels.
  uint64_t serial = 0;

  bool IsSolid(Pixel p) const { return (p >> 24) != 0 && (!transparent || p != *transparent); }
};

// Makes an image's frames one after another, from the first, as they are
// first asked for.
class FrameMaker {
 public:
  virtual ~FrameMaker() = default;
  // The next frame, its mask built.
  virtual Frame Next() = 0;
  // A maker of the same frames that starts again from the first.
  virtual std::unique_ptr<FrameMaker> Restart() const = 0;
};

// An image's frames are either all there or made as they are first asked
// for (a picture's frames, decoded while the window is on the screen rather
// than before its first frame); every frame is the same either way. Not for
// use from two threads at once.
class Image {
 public:
  int32_t width = 0;
  int32_t height = 0;

  Image() = default;
  // `count` frames of `width` x `height`, made by `maker` when first asked for.
  Image(int32_t width, int32_t height, size_t count, std::unique_ptr<FrameMaker> maker);
  // A copy holds every frame.
  Image(const Image& other);
  Image& operator=(const Image& other);
  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  ~Image() = default;

  // How many frames the image has, whether they are made yet or not.
  size_t frame_count() const { return maker_ ? count_ : frames_.size(); }
  // Frame `i` (< frame_count()), made with the frames before it if need be.
  const Frame& frame(size_t i) const {
    if (i >= frames_.size()) MakeUpTo(i);
    return frames_[i];
  }
  // Every frame, made now if need be.
  const std::vector<Frame>& frames() const {
    if (maker_) MakeUpTo(count_ - 1);
    return frames_;
  }
  std::vector<Frame>& frames() {
    if (maker_) MakeUpTo(count_ - 1);
    return frames_;
  }
  // How many frames are made so far.
  size_t frames_made() const { return frames_.size(); }
  // A maker of this image's frames from the first, while frames are still to
  // be made; null when they are all there.
  std::unique_ptr<FrameMaker> RestartMaker() const { return maker_ ? maker_->Restart() : nullptr; }

 private:
  void MakeUpTo(size_t i) const;

  mutable std::vector<Frame> frames_;
  mutable std::unique_ptr<FrameMaker> maker_;  // until every frame is made
  size_t count_ = 0;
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
