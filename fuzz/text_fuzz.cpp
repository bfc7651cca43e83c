// Feeds arbitrary GBK bytes and font records through the text images of the
// headless text host (fontconfig, FreeType, iconv) and checks what a text
// image promises. Input: one byte of flags (bit 0: a 60-byte font record
// follows), the record, then the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "runtime/images/image.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/text/text_image.h"

namespace {

using namespace corvelin;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

platform::TextServices& Text() {
  static platform::HeadlessBackend backend;
  return backend.Text();
}

// Longer texts only repeat what shorter ones reach, more slowly.
constexpr size_t kMaxText = 256;
constexpr uint32_t kRed = 0x000000FF;
constexpr int32_t kMaxHeight = 160;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Fontconfig's set-up once, outside every input.
  MakeTextImage(Text(), "A", nullptr, kRed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const uint8_t flags = data[0];
  input.remove_prefix(1);
  std::optional<platform::FontSpec> font;
  if ((flags & 1) != 0) {
    if (input.size() < 60) return 0;
    font = ParseLogFont(input.substr(0, 60));
    Require(font.has_value(), "a 60-byte record parses");
    // Huge sizes only take the same paths slower (and each size opens faces
    // of its own); the unit tests hold the limit for them.
    font->height %= kMaxHeight;
    input.remove_prefix(60);
  }
  if (input.size() > kMaxText) input = input.substr(0, kMaxText);
  Require(!Text().GbkToUtf8(input).empty() || input.empty(), "conversion keeps something");
  const SharedImage image = MakeTextImage(Text(), input, font ? &*font : nullptr, kRed);
  if (!image) return 0;
  Require(image->width > 0 && image->height > 0, "image size");
  Require(image->frames().size() == 1, "one frame");
  const Frame& frame = image->frames()[0];
  Require(
      frame.pixels.size() == static_cast<size_t>(image->width) * static_cast<size_t>(image->height),
      "frame size");
  const Pixel ink = ColourToPixel(kRed);
  for (Pixel p : frame.pixels) Require(p == kUnpainted || p == ink, "only ink on nothing");
  return 0;
}
