// Writes the picture fuzzer's seed corpus: small GIFs that between them use
// every feature the decoder handles. Usage: picture_fuzz_corpus <directory>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/gif_fixtures.h"

namespace {

using namespace corvelin::testing;

GifFrameSpec Pattern(int left, int top, int w, int h, int disposal, int transparent) {
  GifFrameSpec f = Fill(left, top, w, h, 0);
  for (size_t i = 0; i < f.indices.size(); ++i) f.indices[i] = static_cast<uint8_t>((i * 7) % 4);
  f.disposal = disposal;
  f.transparent = transparent;
  f.delay = static_cast<int>(left + top);
  return f;
}

// A one-frame GIF of `width` x `height` around LZW data of code size 8 that no
// writer would make, with a 256-colour grey global table.
std::vector<uint8_t> WrapCodes(int width, int height, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  const auto word = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  word(width);
  word(height);
  out.insert(out.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) out.insert(out.end(), 3, static_cast<uint8_t>(i));
  out.push_back(0x2C);
  for (int v : {0, 0, width, height}) word(v);
  out.insert(out.end(), {0, 8});
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<ptrdiff_t>(at),
               codes.begin() + static_cast<ptrdiff_t>(at + n));
  }
  out.insert(out.end(), {0, 0x3B});
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, GifSpec>> seeds;
  seeds.push_back({"single", Screen(4, 4, {Pattern(0, 0, 4, 4, 1, -1)})});
  seeds.push_back({"disposals", Screen(6, 5,
                                       {Pattern(0, 0, 6, 5, 1, -1), Pattern(1, 1, 3, 2, 2, 3),
                                        Pattern(2, 0, 2, 4, 3, 0), Pattern(0, 3, 6, 2, 0, -1)})});
  {
    GifFrameSpec local = Pattern(1, 0, 3, 3, 1, 2);
    local.local = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 255, 255},
                   {1, 2, 3},    {4, 5, 6},    {7, 8, 9},    {0, 0, 0}};
    local.indices.assign(9, 5);
    seeds.push_back({"local_table", Screen(4, 3, {Pattern(0, 0, 4, 3, 1, -1), local})});
  }
  {
    GifFrameSpec interlaced = Pattern(0, 0, 3, 11, 1, -1);
    interlaced.interlaced = true;
    seeds.push_back({"interlaced", Screen(3, 11, {interlaced})});
  }
  seeds.push_back(
      {"clipped", Screen(3, 3, {Pattern(2, 2, 4, 4, 2, 1), Pattern(0, 0, 1, 1, 0, -1)})});
  {
    GifSpec no_global = Screen(2, 2, {});
    no_global.global.clear();
    GifFrameSpec f = Pattern(0, 0, 2, 2, 1, -1);
    f.local = BasicColours();
    no_global.frames.push_back(f);
    seeds.push_back({"no_global_table", no_global});
  }
  {
    // Frame 1's control block (disposal to the background, a transparent
    // index, a delay) is its own: frame 2 has none.
    GifFrameSpec second = Pattern(0, 0, 4, 4, 0, -1);
    second.control = false;
    seeds.push_back({"control_once", Screen(4, 4, {Pattern(1, 1, 3, 3, 2, 1), second})});
  }
  {
    // Enough pixels of 16 colours in no order that the code table fills.
    GifFrameSpec noise = Pattern(0, 0, 100, 100, 1, -1);
    uint32_t state = 1;
    for (uint8_t& index : noise.indices) {
      state = state * 1103515245u + 12345u;
      index = static_cast<uint8_t>((state >> 16) & 15);
    }
    noise.local.resize(16);
    for (int i = 0; i < 16; ++i) noise.local[i] = {static_cast<uint8_t>(i * 16), 0, 0};
    seeds.push_back({"full_table", Screen(100, 100, {noise})});
  }
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(std::string(argv[1]) + "/" + name + ".gif", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  };
  for (const auto& [name, layout] : seeds) write(name, MakeGif(layout));
  // The four-frame picture cut off inside its last frame's image data.
  std::vector<uint8_t> cut = MakeGif(seeds[1].second);
  cut.resize(cut.size() - 5);
  write("cut_off", cut);
  // Two control blocks before one frame, the later one (the writer's) the
  // one that governs: the earlier asks for disposal 3 and transparent index 2.
  std::vector<uint8_t> twice = MakeGif(Screen(4, 4, {Pattern(0, 0, 4, 4, 1, -1)}));
  const uint8_t earlier[] = {0x21, 0xF9, 4, (3 << 2) | 1, 7, 0, 2, 0};
  const size_t first_block = 13 + 3 * 4;  // after the header and the global table
  twice.insert(twice.begin() + first_block, std::begin(earlier), std::end(earlier));
  write("two_controls", twice);
  // Literal codes that fill the code table and go on with it full, then a
  // clear code and more literals: the "deferred clear" of some encoders.
  LzwStream codes(8);
  constexpr int kPixels = 64 * 64;
  for (int k = 0; k < kPixels; ++k) {
    if (k == kPixels - 200) codes.Clear();
    codes.Put((k * 37 + 11) & 0xFF);
  }
  codes.Put(257);  // the end code
  write("deferred_clear", WrapCodes(64, 64, codes.Done()));
  return 0;
}
