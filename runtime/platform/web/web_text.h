// Text services of the browser: GBK decoding with the page's TextDecoder and
// one line of text rasterised with the page's canvas text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/platform.h"

namespace corvelin::platform::web {

class WebText final : public TextServices {
 public:
  // UTF-8 for GBK bytes; malformed sequences become U+FFFD.
  std::string GbkToUtf8(std::string_view gbk) override;
  // One line in `font`, or in the default CJK sans-serif at 12 px when `font`
  // is null. The browser smooths its text; a pixel counts as ink when its
  // coverage is 3/8 or more, which keeps every stroke.
  std::optional<LineBitmap> RasteriseLine(std::string_view gbk, const FontSpec* font) override;
};

}  // namespace corvelin::platform::web
