/*
 * Decodes one image of an ICO file into ARGB pixels, top row first. DecodeIcoImage checks the
 * 6-byte directory, picks an entry with PickEntry and bounds that image's bytes. ReadLayout then
 * validates the image's 40-byte info header and works out where its palette, colour rows and mask
 * rows lie, and DecodePixels reads them through that Layout. All integers are little-endian; every
 * failure goes through Fail, which sets the message only when error is not null.
 */
#include "runtime/platform/sdl/ico_image.h"

#include <cstddef>

namespace corvelin::platform::sdl {
namespace {

uint32_t U16(std::string_view s, size_t at) {
  // The caller must keep at + 1 inside s; nothing here checks it.
  return static_cast<uint8_t>(s[at]) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8;
}

uint32_t U32(std::string_view s, size_t at) {
  // U16 returns uint32_t, so the shift by 16 cannot overflow an int.
  return U16(s, at) | U16(s, at + 2) << 16;
}

int32_t I32(std::string_view s, size_t at) {
  return static_cast<int32_t>(U32(s, at));
}

bool Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
  return false;
}

// The directory is reserved, type and count words; each entry is 16 bytes with the width byte
// first, the byte count at +8 and the offset at +12.
constexpr size_t kDirSize = 6;
constexpr size_t kEntrySize = 16;
constexpr size_t kInfoHeaderSize = 40;

// The directory entry to use: the one of the requested size, else the
// largest (a width byte of 0 means 256).
size_t PickEntry(std::string_view ico, size_t count, int32_t size) {
  size_t chosen = 0;
  uint32_t chosen_width = 0;
  for (size_t i = 0; i < count; ++i) {
    uint32_t w = static_cast<uint8_t>(ico[kDirSize + i * kEntrySize]);
    if (w == 0) w = 256;
    // Example: entries of widths 16, 0 and 32 with size 48 give no exact match, and the 0 entry,
    // read as 256, wins; ties keep the earlier one.
    if (static_cast<int32_t>(w) == size) return i;
    if (w > chosen_width) {
      chosen = i;
      chosen_width = w;
    }
  }
  return chosen;
}

// Where the parts of an uncompressed icon image lie: its header, its
// palette, the colour rows (bottom first) and the mask rows.
struct Layout {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bpp = 0;
  size_t palette_size = 0;
  size_t palette_at = 0;
  size_t xor_at = 0;
  size_t xor_stride = 0;
  size_t and_at = 0;
  size_t and_stride = 0;
  bool has_mask = false;
};

bool ReadLayout(std::string_view img, Layout* l, std::string* error) {
  if (img.size() < kInfoHeaderSize) return Fail(error, "an icon image header is cut short");
  const size_t header_size = U32(img, 0);
  const int32_t width = I32(img, 4);
  // The stored height covers the colour and the mask rows together, so a 32×32 image says 64.
  const int32_t double_height = I32(img, 8);
  const uint32_t planes = U16(img, 12);
  const uint32_t bpp = U16(img, 14);
  const uint32_t compression = U32(img, 16);
  const uint32_t colours_used = U32(img, 32);
  if (header_size < kInfoHeaderSize || header_size > img.size()) {
    return Fail(error, "an icon image header has a bad size");
  }
  if (width <= 0 || width > 256 || double_height <= 0 || double_height % 2 != 0 ||
      double_height / 2 > 256) {
    return Fail(error, "an icon image has bad dimensions");
  }
  if (planes != 1 || compression != 0) {
    return Fail(error, "an icon image is compressed or has several planes");
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    return Fail(error, "an icon image has an unsupported colour depth");
  }
  l->width = width;
  l->height = double_height / 2;
  l->bpp = bpp;
  if (bpp <= 8) {
    // A colour count of 0 means a full palette: 8 bits give 256 entries of 4 bytes.
    l->palette_size = colours_used != 0 ? colours_used : (1u << bpp);
    if (l->palette_size > (1u << bpp)) return Fail(error, "an icon palette is too large");
  }
  l->palette_at = header_size;
  l->xor_at = l->palette_at + l->palette_size * 4;
  // Rows are padded to 4 bytes: width 20 at 4 bits is 80 bits, (80 + 31) / 32 × 4 = 12 bytes; its
  // mask row is (20 + 31) / 32 × 4 = 4 bytes.
  l->xor_stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
  l->and_stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  l->and_at = l->xor_at + l->xor_stride * static_cast<size_t>(l->height);
  // 32-bit images may leave the mask out; the alpha channel is the mask then.
  l->has_mask = l->and_at + l->and_stride * static_cast<size_t>(l->height) <= img.size();
  // and_at within the image keeps every colour row in range; only 32-bit images may go without the
  // mask.
  if (l->and_at > img.size() || (!l->has_mask && bpp != 32)) {
    return Fail(error, "an icon image's pixels are cut short");
  }
  return true;
}

// Whether the mask marks pixel x of the mask row at `row` transparent.
bool MaskedOut(std::string_view img, size_t row, size_t x) {
  // Bits run from the high end: x = 10 reads byte 1, shifted right by 5.
  return (static_cast<uint8_t>(img[row + x / 8]) >> (7 - x % 8)) & 1u;
}

bool DecodePixels(std::string_view img, const Layout& l, IconImage* out, std::string* error) {
  IconImage result;
  result.width = l.width;
  result.height = l.height;
  result.pixels.resize(static_cast<size_t>(l.width) * static_cast<size_t>(l.height));
  const uint32_t bpp = l.bpp;
  bool any_alpha = false;
  for (int32_t y = 0; y < l.height; ++y) {
    // Rows are stored bottom first, so output row y reads stored row height − 1 − y.
    const size_t row = l.xor_at + static_cast<size_t>(l.height - 1 - y) * l.xor_stride;
    const size_t mask_row = l.and_at + static_cast<size_t>(l.height - 1 - y) * l.and_stride;
    for (int32_t x = 0; x < l.width; ++x) {
      const size_t ux = static_cast<size_t>(x);
      uint32_t argb = 0;
      if (bpp <= 8) {
        const uint32_t bits = static_cast<uint8_t>(img[row + ux * bpp / 8]);
        // With 4 bits, x = 2 reads byte 1 shifted by 4, the high nibble, and x = 3 reads byte 1
        // shifted by 0, the low nibble.
        const uint32_t shift = 8 - bpp - (ux * bpp) % 8;
        const uint32_t index = (bits >> shift) & ((1u << bpp) - 1);
        if (index >= l.palette_size) return Fail(error, "an icon pixel names a missing colour");
        // Palette entries are blue, green, red and a reserved byte, so U32 yields 0x00RRGGBB; the
        // reserved byte is dropped for full opacity.
        argb = 0xFF000000u | (U32(img, l.palette_at + index * 4) & 0x00FFFFFFu);
      } else if (bpp == 24) {
        const size_t p = row + ux * 3;
        argb = 0xFF000000u | static_cast<uint32_t>(static_cast<uint8_t>(img[p + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(img[p + 1])) << 8 |
               static_cast<uint8_t>(img[p]);
      } else {
        argb = U32(img, row + ux * 4);
        if ((argb >> 24) != 0) any_alpha = true;
      }
      // A set mask bit clears the alpha and keeps the colour.
      if (l.has_mask && MaskedOut(img, mask_row, ux)) argb &= 0x00FFFFFFu;
      result.pixels[static_cast<size_t>(y) * static_cast<size_t>(l.width) + ux] = argb;
    }
  }
  // A 32-bit image whose alpha channel is all zero relies on its mask alone.
  if (bpp == 32 && !any_alpha) {
    if (!l.has_mask) return Fail(error, "an icon image is fully transparent");
    // Every alpha is zero here, so each pixel the mask leaves visible is made opaque.
    for (int32_t y = 0; y < l.height; ++y) {
      const size_t mask_row = l.and_at + static_cast<size_t>(l.height - 1 - y) * l.and_stride;
      for (int32_t x = 0; x < l.width; ++x) {
        const size_t ux = static_cast<size_t>(x);
        uint32_t& p = result.pixels[static_cast<size_t>(y) * static_cast<size_t>(l.width) + ux];
        if (!MaskedOut(img, mask_row, ux)) p |= 0xFF000000u;
      }
    }
  }
  *out = std::move(result);
  return true;
}

}  // namespace

bool DecodeIcoImage(std::string_view ico, int32_t size, IconImage* out, std::string* error) {
  if (ico.size() < kDirSize || U16(ico, 0) != 0 || U16(ico, 2) != 1) {
    return Fail(error, "not an icon file");
  }
  const size_t count = U16(ico, 4);
  if (count == 0) return Fail(error, "the icon file holds no image");
  // count is at most 65535, so count × 16 cannot overflow.
  if (ico.size() < kDirSize + count * kEntrySize) {
    return Fail(error, "the icon directory is cut short");
  }
  const size_t e = kDirSize + PickEntry(ico, count, size) * kEntrySize;
  const size_t bytes = U32(ico, e + 8);
  const size_t offset = U32(ico, e + 12);
  // The subtraction, after offset is known to be in range, keeps offset + bytes from overflowing.
  if (offset > ico.size() || bytes > ico.size() - offset) {
    return Fail(error, "an icon image lies outside the file");
  }
  const std::string_view img = ico.substr(offset, bytes);
  if (img.size() >= 4 && img.substr(0, 4) == "\x89PNG") {
    return Fail(error, "PNG-compressed icon images are not supported");
  }
  Layout layout;
  // out is only assigned at the end of DecodePixels, so it stays untouched on any failure.
  return ReadLayout(img, &layout, error) && DecodePixels(img, layout, out, error);
}

}  // namespace corvelin::platform::sdl
