// The memory of pixels: the frames of template images and the canvas. A
// caller asks for a buffer of a size and a fill, or for the buffers of an
// image's frames together; where the memory comes from is this unit's
// business alone.
//
// On Linux, large buffers come straight from the system in blocks that it
// may back with transparent huge pages: touching fresh memory 4 KiB at a
// time costs one page fault per page, which on virtual machines is dear
// enough to dominate start-up. Elsewhere they come from the heap: Windows
// grants large pages only with a privilege a desktop program lacks, and a
// WebAssembly memory has no pages to fault.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "runtime/images/pixel.h"

namespace corvelin {

// A run of pixels of a fixed size that owns its memory. Copies are made in
// fresh memory; a moved-from buffer is empty.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // `count` pixels, each `fill`.
  PixelBuffer(size_t count, Pixel fill);
  // A copy of `pixels`.
  explicit PixelBuffer(std::span<const Pixel> pixels);
  PixelBuffer(const PixelBuffer& other) : PixelBuffer(std::span<const Pixel>(other)) {}
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&& other) noexcept;
  PixelBuffer& operator=(PixelBuffer&& other) noexcept;
  ~PixelBuffer() = default;

  Pixel* data() { return data_; }
  const Pixel* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Pixel& operator[](size_t i) { return data_[i]; }
  const Pixel& operator[](size_t i) const { return data_[i]; }
  Pixel* begin() { return data_; }
  Pixel* end() { return data_ + size_; }
  const Pixel* begin() const { return data_; }
  const Pixel* end() const { return data_ + size_; }

 private:
  friend class FramePixels;
  PixelBuffer(std::shared_ptr<void> owner, Pixel* data, size_t size)
      : owner_(std::move(owner)), data_(data), size_(size) {}

  std::shared_ptr<void> owner_;  // keeps data_ alive: its own memory or a shared block
  Pixel* data_ = nullptr;
  size_t size_ = 0;
};

// The buffers of one image's frames, all of one size and made one after
// another. Their memory comes in one piece sized for all of them up front:
// pieces that grow as frames arrive would each end in a part of a large page
// that is cut off, and memory in such parts costs far more to read on some
// machines. What no frame took goes back to the system when this ends, after
// the frames' pixels are in.
class FramePixels {
 public:
  // Room for `frames` buffers of `pixels` each; more than that come from the
  // heap.
  FramePixels(size_t pixels, size_t frames);
  ~FramePixels();
  FramePixels(const FramePixels&) = delete;
  FramePixels& operator=(const FramePixels&) = delete;

  // The next frame's buffer, each pixel `fill`.
  PixelBuffer Filled(Pixel fill);
  // The next frame's buffer, a copy of `from` (of the frames' size).
  PixelBuffer CopyOf(const PixelBuffer& from);

  class Block;  // where the memory comes from, on systems where that matters

 private:
  Pixel* Next();

  size_t pixels_;
  std::shared_ptr<Block> block_;
};

}  // namespace corvelin
