/*
 * Turns GBK text into a single-frame image: the text is cut into lines, the text services
 * rasterise each line into a 0/1 bitmap, and the size is checked as the lines are stacked. The set
 * bits are then copied into one frame in the text colour, and the frame's mask is built. A 60-byte
 * stored font record is also read here into the FontSpec that rasterising takes.
 */
#include "runtime/text/text_image.h"

#include <algorithm>
#include <vector>

namespace corvelin {
namespace {

// Added before every line but the first, so two 12-pixel lines make an image 12 + 2 + 12 = 26
// pixels high.
constexpr int32_t kLineGap = 2;
// Text images beyond this many pixels are refused rather than allocated.
constexpr int64_t kMaxTextPixels = int64_t{1} << 26;

// The lines of `text`: cut at each line feed, a carriage return just before
// it dropped, no line after a final line feed.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  // Empty input yields no lines at all, and MakeTextImage then refuses it for having no size;
  // "a\n\nb" yields "a", "", "b".
  while (!text.empty()) {
    const size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Only a carriage return directly before a line feed is dropped; one at the very end of text
    // without a line feed stays in the line.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

// Little-endian, so bytes F4 FF FF FF give -12; the caller must keep at + 4 within bytes.
int32_t ReadInt32(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i)
    v |= uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace

SharedImage MakeTextImage(platform::TextServices& services, std::string_view gbk,
                          const platform::FontSpec* font, uint32_t text_colour, std::string* why) {
  // Yields null, which becomes an empty SharedImage, and records the reason only when the caller
  // asked for one.
  const auto none = [why](const char* because) {
    if (why != nullptr) *why = because;
    return nullptr;
  };
  std::vector<platform::LineBitmap> lines;
  int64_t width = 0;
  int64_t height = 0;
  for (std::string_view text : SplitLines(gbk)) {
    std::optional<platform::LineBitmap> line = services.RasteriseLine(text, font);
    // A bitmap with fewer bits than width times height counts as a failed line, so the copy below
    // never reads past a line's bits.
    if (!line || line->width < 0 || line->height < 0 ||
        line->bits.size() < static_cast<size_t>(line->width) * static_cast<size_t>(line->height)) {
      return none("no installed font can draw the text");
    }
    if (!lines.empty()) height += kLineGap;
    width = std::max<int64_t>(width, line->width);
    height += line->height;
    // Checked after every line in 64-bit arithmetic, so the product cannot overflow; the height
    // test also catches many zero-width lines, whose product stays 0.
    if (width * height > kMaxTextPixels || height > kMaxTextPixels) {
      return none("the text is too large to draw");
    }
    lines.push_back(std::move(*line));
  }
  if (width == 0 || height == 0) return none("the text has no measurable size");

  auto image = std::make_shared<Image>();
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  Frame frame;
  // Every pixel starts unpainted, and only the set bits are overwritten with ink.
  frame.pixels = PixelBuffer(static_cast<size_t>(width * height), kUnpainted);
  const Pixel ink = ColourToPixel(text_colour);
  int64_t top = 0;
  for (const platform::LineBitmap& line : lines) {
    for (int32_t y = 0; y < line.height; ++y) {
      const uint8_t* src = line.bits.data() + static_cast<size_t>(y) * line.width;
      // Rows advance by the image width, so a line narrower than the widest one leaves its
      // right-hand part unpainted.
      Pixel* dst = frame.pixels.data() + static_cast<size_t>((top + y) * width);
      for (int32_t x = 0; x < line.width; ++x) {
        if (src[x] != 0) dst[x] = ink;
      }
    }
    top += line.height + kLineGap;
  }
  frame.transparent = std::nullopt;  // the unpainted pixels are transparent by alpha
  frame.display_ms = 0;
  // Called only after all ink is placed, so the mask sees the finished pixels.
  BuildMask(frame, image->width, image->height);
  image->frames().push_back(std::move(frame));
  return image;
}

// Fields are read at their LOGFONTA offsets; the face keeps its raw bytes up to the first NUL, or
// all 32 bytes when there is none.
std::optional<platform::FontSpec> ParseLogFont(std::string_view bytes) {
  constexpr size_t kSize = 60;
  constexpr size_t kHeightAt = 0;
  constexpr size_t kWeightAt = 16;
  constexpr size_t kItalicAt = 20;
  constexpr size_t kFaceAt = 28;
  constexpr size_t kFaceSize = 32;
  if (bytes.size() != kSize) return std::nullopt;
  platform::FontSpec font_spec;
  font_spec.height = ReadInt32(bytes, kHeightAt);
  font_spec.weight = ReadInt32(bytes, kWeightAt);
  font_spec.italic = bytes[kItalicAt] != 0;
  const std::string_view face = bytes.substr(kFaceAt, kFaceSize);
  font_spec.face = std::string(face.substr(0, face.find('\0')));
  return font_spec;
}

}  // namespace corvelin
