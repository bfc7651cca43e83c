#include "runtime/images/image.h"

#include <algorithm>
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

void BuildMask(Frame& frame, int32_t width, int32_t height) {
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

SharedImage ZoomImage(const SharedImage& image, int32_t zoom) {
  if (!image || zoom <= 0 || zoom == 1000) return image;
  if (image->width <= 0 || image->height <= 0) return image;
  const int64_t w = ScaledSide(image->width, zoom);
  const int64_t h = ScaledSide(image->height, zoom);
  if (w > kMaxZoomedSide || h > kMaxZoomedSide) return nullptr;
  const int64_t frame_bytes = w * h * static_cast<int64_t>(sizeof(Pixel));
  if (frame_bytes * static_cast<int64_t>(image->frames.size()) > kMaxZoomedBytes) return nullptr;

  const int32_t dw = static_cast<int32_t>(w);
  const int32_t dh = static_cast<int32_t>(h);
  const std::vector<int32_t> xs = NearestIndices(image->width, dw);
  const std::vector<int32_t> ys = NearestIndices(image->height, dh);

  auto out = std::make_shared<Image>();
  out->width = dw;
  out->height = dh;
  out->frames.reserve(image->frames.size());
  const size_t dst_size = static_cast<size_t>(dw) * static_cast<size_t>(dh);
  FramePixels store(dst_size, image->frames.size());
  const size_t src_size = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
  for (const Frame& src : image->frames) {
    Frame& dst = out->frames.emplace_back();
    dst.display_ms = src.display_ms;
    dst.transparent.reset();  // scaled frames keep only unpainted pixels transparent
    dst.pixels = store.Filled(kUnpainted);
    if (src.pixels.size() >= src_size) {
      Pixel* row_out = dst.pixels.data();
      for (int32_t y = 0; y < dh; ++y) {
        const Pixel* row_in = src.pixels.data() + static_cast<size_t>(ys[static_cast<size_t>(y)]) *
                                                      static_cast<size_t>(image->width);
        for (int32_t x = 0; x < dw; ++x) row_out[x] = row_in[xs[static_cast<size_t>(x)]];
        row_out += dw;
      }
    }
    BuildMask(dst, dw, dh);
  }
  return out;
}

}  // namespace corvelin
