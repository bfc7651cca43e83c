#include "runtime/images/image.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <tuple>

namespace corvelin {

namespace {

// Bit i set when pixel i of the `n` is solid: painted and not `key`.
uint64_t SolidBits(const Pixel* pixels, int32_t n, Pixel key) {
  uint64_t word = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Pixel p = pixels[i];
    word |= static_cast<uint64_t>((p >> 24) != 0 && p != key) << i;
  }
  return word;
}

// The same for 64 pixels, in two steps the compiler turns into vector code
// without branches: a byte of 0 or 1 per pixel, then each eight of those
// bytes gathered into eight bits by one multiplication (byte i of the
// product's top byte lands on bit i, no two partial products meet).
uint64_t SolidWord(const Pixel* pixels, Pixel key) {
  if constexpr (std::endian::native != std::endian::little) return SolidBits(pixels, 64, key);
  uint8_t solid[64];
  for (int i = 0; i < 64; ++i) {
    const Pixel p = pixels[i];
    solid[i] = static_cast<uint8_t>(((p >> 24) != 0) & (p != key));
  }
  uint64_t word = 0;
  for (int j = 0; j < 8; ++j) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, solid + 8 * j, 8);
    word |= ((bytes * 0x0102040810204080u) >> 56) << (8 * j);
  }
  return word;
}

}  // namespace

Image::Image(int32_t w, int32_t h, size_t count, std::unique_ptr<FrameMaker> maker)
    : width(w), height(h), maker_(count > 0 ? std::move(maker) : nullptr), count_(count) {
  frames_.reserve(count);
}

Image::Image(const Image& other)
    : width(other.width), height(other.height), frames_(other.frames()) {}

Image& Image::operator=(const Image& other) {
  if (this != &other) *this = Image(other);
  return *this;
}

void Image::MakeUpTo(size_t i) const {
  while (maker_ && frames_.size() <= i) {
    frames_.push_back(maker_->Next());
    if (frames_.size() == count_) maker_.reset();
  }
}

void BuildMask(Frame& frame, int32_t width, int32_t height) {
  static std::atomic<uint64_t> serials{0};
  frame.serial = ++serials;
  BitMask& mask = frame.solid;
  mask.width = std::max(width, 0);
  mask.height = std::max(height, 0);
  mask.words_per_row = (mask.width + 63) / 64;
  mask.words.assign(static_cast<size_t>(mask.words_per_row) * static_cast<size_t>(mask.height), 0);
  if (frame.pixels.size() < static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height)) {
    return;  // no pixels to read: nothing is solid
  }
  // A pixel is solid when it is painted and not the transparent colour. With
  // no transparent colour, `key` is an alpha-0 value that never matches a
  // painted pixel.
  const Pixel key = frame.transparent ? *frame.transparent : kUnpainted;
  const Pixel* src = frame.pixels.data();
  uint64_t* dst = mask.words.data();
  mask.row_first.assign(static_cast<size_t>(mask.height), mask.width);
  mask.row_last.assign(static_cast<size_t>(mask.height), -1);
  mask.word_first_row.assign(static_cast<size_t>(mask.words_per_row), mask.height);
  mask.word_last_row.assign(static_cast<size_t>(mask.words_per_row), -1);
  bool all = true;
  for (int32_t y = 0; y < mask.height; ++y) {
    for (int32_t x0 = 0; x0 < mask.width; x0 += 64) {
      const int32_t n = std::min(64, mask.width - x0);
      const uint64_t word = n == 64 ? SolidWord(src + x0, key) : SolidBits(src + x0, n, key);
      dst[x0 >> 6] = word;
      all = all && word == (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1);
      if (word != 0) {
        mask.row_first[y] = std::min(mask.row_first[y], x0 + std::countr_zero(word));
        mask.row_last[y] = x0 + 63 - std::countl_zero(word);
        const size_t w = static_cast<size_t>(x0 >> 6);
        mask.word_first_row[w] = std::min(mask.word_first_row[w], y);
        mask.word_last_row[w] = y;
      }
    }
    src += mask.width;
    dst += mask.words_per_row;
  }
  mask.all_solid = all && mask.width > 0 && mask.height > 0;
}

namespace {

// Source index for each of `out` destination positions: the source pixel whose
// area holds the centre of the destination pixel.
std::vector<int32_t> NearestIndices(int32_t in, int32_t out) {
  std::vector<int32_t> map(static_cast<size_t>(out));
  for (int32_t i = 0; i < out; ++i) {
    const int64_t src = ((2 * int64_t{i} + 1) * in) / (2 * int64_t{out});
    map[static_cast<size_t>(i)] = static_cast<int32_t>(std::min<int64_t>(src, in - 1));
  }
  return map;
}

int64_t ScaledSide(int32_t side, int32_t zoom) {
  const int64_t scaled = (int64_t{side} * zoom + 500) / 1000;
  return std::max<int64_t>(scaled, 1);
}

}  // namespace

namespace {

// The nearest-neighbour map from a source image's pixels to a zoomed one's.
struct ZoomMap {
  int32_t src_width = 0, src_height = 0;
  int32_t width = 0, height = 0;
  std::vector<int32_t> xs, ys;
};

void ZoomInto(const ZoomMap& map, const Frame& src, PixelBuffer pixels, Frame& dst) {
  dst.display_ms = src.display_ms;
  dst.transparent.reset();  // scaled frames keep only unpainted pixels transparent
  dst.pixels = std::move(pixels);
  const size_t src_size = static_cast<size_t>(map.src_width) * static_cast<size_t>(map.src_height);
  if (src.pixels.size() >= src_size) {
    Pixel* row_out = dst.pixels.data();
    for (int32_t y = 0; y < map.height; ++y) {
      const Pixel* row_in =
          src.pixels.data() +
          static_cast<size_t>(map.ys[static_cast<size_t>(y)]) * static_cast<size_t>(map.src_width);
      for (int32_t x = 0; x < map.width; ++x) row_out[x] = row_in[map.xs[static_cast<size_t>(x)]];
      row_out += map.width;
    }
  }
  BuildMask(dst, map.width, map.height);
}

// The frames of a zoomed image whose source frames are still to be made:
// each source frame is made, zoomed and let go in turn, so that the source's
// frames at full size never all exist at once.
class ZoomedFrames final : public FrameMaker {
 public:
  ZoomedFrames(std::unique_ptr<FrameMaker> source, std::shared_ptr<const ZoomMap> map)
      : source_(std::move(source)), map_(std::move(map)) {}

  Frame Next() override {
    Frame dst;
    const size_t size = static_cast<size_t>(map_->width) * static_cast<size_t>(map_->height);
    ZoomInto(*map_, source_->Next(), PixelBuffer(size, kUnpainted), dst);
    return dst;
  }
  std::unique_ptr<FrameMaker> Restart() const override {
    return std::make_unique<ZoomedFrames>(source_->Restart(), map_);
  }

 private:
  std::unique_ptr<FrameMaker> source_;
  std::shared_ptr<const ZoomMap> map_;
};

}  // namespace

SharedImage ZoomImage(const SharedImage& image, int32_t zoom) {
  if (!image || zoom <= 0 || zoom == 1000) return image;
  if (image->width <= 0 || image->height <= 0) return image;
  const int64_t w = ScaledSide(image->width, zoom);
  const int64_t h = ScaledSide(image->height, zoom);
  if (w > kMaxZoomedSide || h > kMaxZoomedSide) return nullptr;
  const size_t count = image->frame_count();
  const int64_t frame_bytes = w * h * static_cast<int64_t>(sizeof(Pixel));
  if (frame_bytes * static_cast<int64_t>(count) > kMaxZoomedBytes) return nullptr;

  auto map = std::make_shared<ZoomMap>();
  map->src_width = image->width;
  map->src_height = image->height;
  map->width = static_cast<int32_t>(w);
  map->height = static_cast<int32_t>(h);
  map->xs = NearestIndices(image->width, map->width);
  map->ys = NearestIndices(image->height, map->height);

  // A source whose frames are still to be made stays so: its frames are
  // made and zoomed as the zoomed ones are asked for.
  if (std::unique_ptr<FrameMaker> source = image->RestartMaker()) {
    return std::make_shared<Image>(map->width, map->height, count,
                                   std::make_unique<ZoomedFrames>(std::move(source), map));
  }
  auto out = std::make_shared<Image>();
  out->width = map->width;
  out->height = map->height;
  std::vector<Frame>& frames = out->frames();
  frames.reserve(count);
  const size_t dst_size = static_cast<size_t>(map->width) * static_cast<size_t>(map->height);
  FramePixels store(dst_size, count);
  for (const Frame& src : image->frames()) {
    ZoomInto(*map, src, store.Filled(kUnpainted), frames.emplace_back());
  }
  return out;
}

}  // namespace corvelin
