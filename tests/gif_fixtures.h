// Tiny GIF files written in memory with the shared GIF writer, and LZW code
// streams written by hand, for the picture tests and the fuzzer's seed corpus.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/gif_writer/gif_writer.h"

namespace corvelin::testing {

// Four-colour tables: index 0 red, 1 green, 2 blue, 3 white.
inline gif::ColourTable BasicColours() {
  return {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
}

struct GifFrameSpec {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  std::vector<uint8_t> indices;  // width * height, top row first
  int disposal = gif::kUnspecified;
  int transparent = -1;  // -1: none
  int delay = 0;         // hundredths of a second
  bool interlaced = false;
  gif::ColourTable local;  // empty: the frame uses the global table
  bool control = true;     // write a graphics control extension
};

struct GifSpec {
  int width = 1;
  int height = 1;
  gif::ColourTable global = BasicColours();  // empty: no global table
  std::vector<GifFrameSpec> frames;
};

// Encodes `layout`. Interlaced frames are written in the format's pass order.
inline std::vector<uint8_t> MakeGif(const GifSpec& layout) {
  std::vector<uint8_t> bytes;
  gif::Writer writer(gif::ToVector(&bytes));
  writer.Begin({layout.width, layout.height, 0, layout.global});
  for (const GifFrameSpec& f : layout.frames) {
    gif::Frame frame;
    frame.left = f.left;
    frame.top = f.top;
    frame.width = f.width;
    frame.height = f.height;
    frame.control = f.control;
    frame.disposal = f.disposal;
    frame.delay = f.delay;
    frame.transparent = f.transparent;
    frame.interlaced = f.interlaced;
    frame.local = f.local;
    writer.Put(frame, f.indices);
  }
  if (!writer.Finish()) throw std::runtime_error(writer.error());
  return bytes;
}

// A frame of one index everywhere.
inline GifFrameSpec Fill(int left, int top, int width, int height, uint8_t index) {
  GifFrameSpec f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.indices.assign(static_cast<size_t>(width * height), index);
  return f;
}

// A logical screen of the given size holding these frames.
inline GifSpec Screen(int width, int height, std::vector<GifFrameSpec> frames) {
  GifSpec layout;
  layout.width = width;
  layout.height = height;
  layout.frames = std::move(frames);
  return layout;
}

// A code stream packed least significant bit first, each code with the
// width given for it.
struct LzwCodes {
  std::vector<uint8_t> bytes;
  uint64_t acc = 0;
  int bits = 0;

  LzwCodes& Put(int code, int width) {
    acc |= static_cast<uint64_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      bits -= 8;
    }
    return *this;
  }
  // Codes that all have one width.
  LzwCodes& Put(std::initializer_list<int> codes, int width) {
    for (int c : codes) Put(c, width);
    return *this;
  }
  std::vector<uint8_t> Done() const {
    std::vector<uint8_t> out = bytes;
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
    return out;
  }
};

// A code stream as an encoder writes it, each code as wide as a decoder reads
// it: codes start one bit wider than the minimum code size, grow a bit once
// the table's next entry needs one, up to 12, and start again after a clear
// code. It begins with a clear code.
class LzwStream {
 public:
  explicit LzwStream(int min_code_size) : min_(min_code_size) { Clear(); }

  int width() const { return width_; }
  // The code of the entry the next code makes.
  int next() const { return next_; }

  LzwStream& Put(int code) {
    codes_.Put(code, width_);
    // The first code after a clear makes no entry; a full table takes none.
    if (!fresh_ && next_ < 4096) ++next_;
    fresh_ = false;
    if (next_ >= (1 << width_) && width_ < 12) ++width_;
    return *this;
  }
  LzwStream& Clear() {
    codes_.Put(1 << min_, width_);
    width_ = min_ + 1;
    next_ = (1 << min_) + 2;
    fresh_ = true;
    return *this;
  }
  std::vector<uint8_t> Done() const { return codes_.Done(); }

 private:
  int min_;
  int width_ = min_ + 1;
  int next_ = 0;
  bool fresh_ = true;
  LzwCodes codes_;
};

}  // namespace corvelin::testing
