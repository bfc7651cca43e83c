// Tiny GIF files written in memory with the shared GIF writer, for the
// picture tests and the fuzzer's seed corpus.
#pragma once

#include <cstdint>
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

}  // namespace corvelin::testing
