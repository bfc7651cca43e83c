#include "runtime/images/pixel_memory.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>

#endif

namespace corvelin {

#if defined(__linux__)

// A block of memory straight from the system, aligned to the huge page size
// and marked for transparent huge pages, that buffers are carved from in
// order. Its unused rest can be given back; the rest goes back when the last
// buffer carved from it is gone.
class FramePixels::Block {
 public:
  // The huge page size: blocks are whole multiples of it.
  static constexpr size_t kGranule = size_t{2} << 20;
  // The unit of trimming, the small page.
  static constexpr size_t kPage = 4096;
  // Buffers of fewer bytes come from the heap: a block of their own costs
  // more than the faults it saves.
  static constexpr size_t kMinBytes = size_t{64} << 10;

  // Null when the system has none to give; the caller then uses the heap.
  static std::shared_ptr<Block> Make(size_t bytes) {
    if (bytes < kMinBytes || bytes > SIZE_MAX / 2) return nullptr;
    const size_t size = (bytes + kGranule - 1) / kGranule * kGranule;
    // Map one granule more than needed, then give back the parts before the
    // first aligned address and after the block.
    const size_t mapped = size + kGranule;
    void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kGranule - 1) & ~uintptr_t{kGranule - 1};
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + mapped;
    if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    auto* base = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    // Without transparent huge pages (or with them off) the block still
    // works, page by page.
    madvise(base, size, MADV_HUGEPAGE);
#endif
    return std::shared_ptr<Block>(new Block(base, size));
  }

  ~Block() {
    munmap(base_, size_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // `pixels` from the unused rest, or null when it holds fewer.
  Pixel* Take(size_t pixels) {
    constexpr size_t kAlign = 64;  // a cache line, enough for any pixel loop
    if (pixels > room() / sizeof(Pixel)) return nullptr;
    const size_t bytes = (pixels * sizeof(Pixel) + kAlign - 1) / kAlign * kAlign;
    if (bytes > room()) return nullptr;
    Pixel* p = reinterpret_cast<Pixel*>(base_ + used_);
    used_ += bytes;
    return p;
  }

  // Gives the unused rest back to the system, the part of a large page past
  // what is used included, so that the block comes to what its buffers hold.
  // Only once their pixels are in: pages touched after this come one by one.
  void Trim() {
    const size_t keep = (used_ + kPage - 1) / kPage * kPage;
    if (keep >= size_) return;
    munmap(base_ + keep, size_ - keep);
    size_ = keep;
  }

 private:
  Block(char* base, size_t size) : base_(base), size_(size) {}
  size_t room() const {
    return size_ - used_;
  }

  char* base_;
  size_t size_;
  size_t used_ = 0;
};

#else

// Without large pages there is nothing to gain from blocks: every buffer
// comes from the heap.
class FramePixels::Block {};

#endif

namespace {

// `count` pixels of their own on the heap, not yet set.
std::pair<std::shared_ptr<void>, Pixel*> HeapPixels(size_t count) {
  std::shared_ptr<Pixel[]> memory(new Pixel[count]);
  Pixel* data = memory.get();
  return {std::move(memory), data};
}

}  // namespace

PixelBuffer::PixelBuffer(size_t count, Pixel fill) {
  if (count == 0) return;
#if defined(__linux__)
  if (count <= SIZE_MAX / sizeof(Pixel)) {
    if (std::shared_ptr<FramePixels::Block> block =
            FramePixels::Block::Make(count * sizeof(Pixel))) {
      data_ = block->Take(count);
      size_ = count;
      std::fill(data_, data_ + size_, fill);
      block->Trim();
      owner_ = std::move(block);
      return;
    }
  }
#endif
  std::tie(owner_, data_) = HeapPixels(count);
  size_ = count;
  std::fill(data_, data_ + size_, fill);
}

PixelBuffer::PixelBuffer(std::span<const Pixel> pixels) {
  if (pixels.empty()) return;
  std::tie(owner_, data_) = HeapPixels(pixels.size());
  size_ = pixels.size();
  std::copy(pixels.begin(), pixels.end(), data_);
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) *this = PixelBuffer(other);
  return *this;
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : owner_(std::move(other.owner_)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept {
  if (this != &other) {
    owner_ = std::move(other.owner_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

FramePixels::FramePixels(size_t pixels, size_t frames) : pixels_(pixels) {
#if defined(__linux__)
  if (pixels > 0 && pixels * sizeof(Pixel) >= Block::kMinBytes &&
      frames <= SIZE_MAX / sizeof(Pixel) / pixels) {
    block_ = Block::Make(pixels * sizeof(Pixel) * frames);
  }
#else
  (void)frames;
#endif
}

FramePixels::~FramePixels() {
#if defined(__linux__)
  if (block_) block_->Trim();
#endif
}

Pixel* FramePixels::Next() {
#if defined(__linux__)
  if (block_) return block_->Take(pixels_);
#endif
  return nullptr;
}

PixelBuffer FramePixels::Filled(Pixel fill) {
  if (Pixel* data = Next()) {
    std::fill(data, data + pixels_, fill);
    return PixelBuffer(block_, data, pixels_);
  }
  return PixelBuffer(pixels_, fill);
}

PixelBuffer FramePixels::CopyOf(const PixelBuffer& from) {
  if (Pixel* data = Next()) {
    std::copy(from.begin(), from.begin() + std::min(from.size(), pixels_), data);
    return PixelBuffer(block_, data, pixels_);
  }
  return PixelBuffer(std::span<const Pixel>(from.data(), std::min(from.size(), pixels_)));
}

}  // namespace corvelin
