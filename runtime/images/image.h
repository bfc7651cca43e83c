// Template images: the frames a sprite template forms once from its picture
// or its text, and that every sprite made from the template shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "definition/colour.h"
#include "runtime/images/mask.h"

namespace corvelin {

// 0xAARRGGBB. Alpha 0 marks a pixel the picture never painted; every painted
// pixel has alpha 0xFF.
using Pixel = uint32_t;
constexpr Pixel kUnpainted = 0x00FFFFFF;  // white and transparent
constexpr Pixel kOpaqueWhite = 0xFFFFFFFF;

// A colour of the window definition (0x00BBGGRR) as an opaque pixel.
constexpr Pixel ColourToPixel(uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

// One large block of memory from the system that the pixel vectors of an
// image (or of the canvas) are carved from, in order; it goes back to the
// system when the last of them is gone.
class PixelBlock {
 public:
  // Null when `bytes` is too small to be worth a block of its own, or the
  // system has none to give.
  static std::shared_ptr<PixelBlock> Make(size_t bytes);
  ~PixelBlock();
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;

  // `bytes` from the unused rest, or null when it holds less.
  void* Take(size_t bytes);
  // Gives the unused rest back to the system: no more can be taken.
  void Trim();
  bool Holds(const void* p) const;
  size_t room() const { return size_ - used_; }

 private:
  PixelBlock(void* base, size_t size) : base_(static_cast<char*>(base)), size_(size) {}
  char* base_;
  size_t size_;
  size_t used_ = 0;
};

// Allocates from its block while the block has room, and from the heap
// otherwise (and always, without a block). Memory from the block is given
// back with the block, not piece by piece. Copies of a vector allocate as
// usual; moves take the block along.
template <class T>
class PixelAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  PixelAllocator() = default;
  explicit PixelAllocator(std::shared_ptr<PixelBlock> block) : block_(std::move(block)) {}
  template <class U>
  PixelAllocator(const PixelAllocator<U>& other) : block_(other.block()) {}

  T* allocate(size_t n) {
    if (block_) {
      if (void* p = block_->Take(n * sizeof(T))) return static_cast<T*>(p);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) {
    if (block_ && block_->Holds(p)) return;
    std::allocator<T>().deallocate(p, n);
  }
  PixelAllocator select_on_container_copy_construction() const { return {}; }
  const std::shared_ptr<PixelBlock>& block() const { return block_; }
  friend bool operator==(const PixelAllocator& a, const PixelAllocator& b) {
    return a.block_ == b.block_;
  }

 private:
  std::shared_ptr<PixelBlock> block_;
};

using PixelVector = std::vector<Pixel, PixelAllocator<Pixel>>;

// Hands out the pixel vectors of one image's frames from a few bulk blocks:
// the first as large as `expected_bytes` (a guess; 0 when unknown), each
// further one twice the size of the one before, each trimmed to what it
// holds once the next one starts or the pool ends. Frames of less than
// `kMinBulkFrame` bytes use the heap.
class FramePool {
 public:
  static constexpr size_t kMinBulkFrame = size_t{64} << 10;
  explicit FramePool(size_t expected_bytes = 0) : expected_(expected_bytes) {}
  // Trims the last block: the memory of the pool's frames comes to what they
  // hold.
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;
  // An empty vector whose first `pixels` pixels come from the pool.
  PixelVector Vector(size_t pixels);

 private:
  size_t expected_;
  size_t last_block_ = 0;
  std::shared_ptr<PixelBlock> block_;
};

struct Frame {
  PixelVector pixels;  // width * height, row-major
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
