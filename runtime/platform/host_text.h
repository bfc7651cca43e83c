// Text services of the host system, for backends that have no text of their
// own (the headless backend): GDI on Windows, fontconfig + FreeType + iconv
// elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform/platform.h"

namespace corvelin::platform::host {

std::optional<LineBitmap> RasteriseLine(std::string_view gbk, const FontSpec* font);
std::string GbkToUtf8(std::string_view gbk);
// Loads from files what GBK conversion needs, for a backend to call first
// thing, while descriptors are free; without it the first conversion does.
void PrepareText();
// Begins reading the system's font configuration beside the rest of the
// start, where the process has plenty of descriptors and memory to spare;
// the first text waits for it. Without it the first text reads it.
void ReadFontsAhead();
// Why the last RasteriseLine gave nothing, where the system refused it
// memory or files (TextServices::FailureReason).
std::string TextFailureReason();

// The two above as the text services a backend hands out.
inline TextServices& Text() {
  struct HostText final : TextServices {
    std::string GbkToUtf8(std::string_view gbk) override { return host::GbkToUtf8(gbk); }
    std::optional<LineBitmap> RasteriseLine(std::string_view gbk, const FontSpec* font) override {
      return host::RasteriseLine(gbk, font);
    }
    std::string FailureReason() override { return host::TextFailureReason(); }
  };
  static HostText text;
  return text;
}

}  // namespace corvelin::platform::host
