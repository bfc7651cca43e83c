#include "runtime/platform/web/web_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

// Implemented in web_library.js.
extern "C" {
// A malloc'd, NUL-terminated UTF-8 string for `size` GBK bytes.
char* corvelin_web_gbk_to_utf8(const char* gbk, int size);
// A malloc'd block: width and height as int32, then width x height coverage
// bytes (0-255); null when the page cannot draw text.
uint8_t* corvelin_web_rasterise(const char* utf8, int pixels, int weight, int italic,
                                const char* face_utf8);
}

namespace corvelin::platform::web {
namespace {

// The system's default UI font: 9 points at 96 dpi.
constexpr int kDefaultPixels = 12;
// Larger requests are drawn at this size: no line of text needs more.
constexpr int kMaxPixels = 1024;
// The browser smooths its text, and the line is drawn solid: a pixel is ink
// when the glyph covers 3/8 of it. A stroke three quarters of a pixel wide
// covers that much of some pixel wherever it falls, so no stroke of the
// default font is lost; half coverage drops the strokes that fall across two
// pixels (住 reads as 仕), and every touched pixel, or a quarter, runs the
// strokes of dense characters together (bench/web/README.md).
constexpr uint8_t kInk = 96;

struct Freer {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

std::string WebText::GbkToUtf8(std::string_view gbk) {
  if (gbk.empty() || gbk.size() > INT_MAX) return {};
  std::unique_ptr<char, Freer> utf8(
      corvelin_web_gbk_to_utf8(gbk.data(), static_cast<int>(gbk.size())));
  return utf8 ? std::string(utf8.get()) : std::string();
}

std::optional<LineBitmap> WebText::RasteriseLine(std::string_view gbk, const FontSpec* font) {
  int pixels = kDefaultPixels;
  int weight = 400;
  bool italic = false;
  std::string face;
  if (font != nullptr) {
    // Negative: character height; positive: cell height, which the browser's
    // font size approximates; 0: the default size.
    if (font->height != 0) {
      const int64_t h = font->height < 0 ? -int64_t{font->height} : int64_t{font->height};
      pixels = static_cast<int>(std::min<int64_t>(h, kMaxPixels));
    }
    if (font->weight > 0) weight = std::clamp(font->weight, 1, 1000);
    italic = font->italic;
    face = GbkToUtf8(font->face);
  }
  const std::string text = GbkToUtf8(gbk);
  std::unique_ptr<uint8_t, Freer> block(
      corvelin_web_rasterise(text.c_str(), pixels, weight, italic ? 1 : 0, face.c_str()));
  if (!block) return std::nullopt;
  int32_t size[2];
  std::memcpy(size, block.get(), sizeof size);
  if (size[0] < 0 || size[1] <= 0) return std::nullopt;
  LineBitmap line;
  line.width = size[0];
  line.height = size[1];
  const size_t count = static_cast<size_t>(line.width) * static_cast<size_t>(line.height);
  const uint8_t* coverage = block.get() + sizeof size;
  line.bits.resize(count);
  for (size_t i = 0; i < count; ++i) line.bits[i] = coverage[i] >= kInk ? 1 : 0;
  return line;
}

}  // namespace corvelin::platform::web
