// Painting: invalidating what changed and composing the sprites over the
// background.
#include <algorithm>
#include <bit>
#include <cstddef>

#include "runtime/cartoon_box.h"
#include "runtime/cartoon_box_sprite.h"

namespace corvelin {

using platform::Empty;
using platform::Intersect;

namespace {

// Copies the solid pixels of columns [x0, x1) of one sprite row to `dst`
// (indexed like `src`), a run of solid pixels at a time: a figure's row is a
// few runs, and its edges fall inside the mask's words.
void DrawOpaqueRow(const Pixel* src, const uint64_t* mask, int32_t x0, int32_t x1, Pixel* dst) {
  for (int32_t x = x0; x < x1;) {
    const int32_t end = std::min(x1, ((x >> 6) + 1) << 6);
    const int32_t n = end - x;
    uint64_t bits = mask[x >> 6] >> (x & 63);
    if (n < 64) bits &= (uint64_t{1} << n) - 1;
    for (int32_t at = x; bits != 0;) {
      const int skip = std::countr_zero(bits);
      at += skip;
      bits >>= skip;
      const int run = std::countr_one(bits);
      std::copy(src + at, src + at + run, dst + at);
      at += run;
      bits = run == 64 ? 0 : bits >> run;
    }
    x = end;
  }
}

// alpha percent of what lies below shows through.
Pixel Blend(Pixel over, Pixel below, int32_t alpha) {
  Pixel mixed = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ca = (over >> shift) & 0xFF, cb = (below >> shift) & 0xFF;
    const uint32_t c =
        (ca * static_cast<uint32_t>(100 - alpha) + cb * static_cast<uint32_t>(alpha)) / 100;
    mixed |= c << shift;
  }
  return mixed;
}

}  // namespace

void CartoonBox::Invalidate(platform::Rect r) {
  r = Intersect(r, {0, 0, width_, height_});
  if (Empty(r) || native_ == nullptr || destroyed_) return;
  window_.env().backend().Invalidate(native_, r);
}

void CartoonBox::InvalidateSprite(const Sprite& s) {
  if (s.s.image) Invalidate(s.rect());
}

void CartoonBox::Compose(const platform::Rect& area, Pixel* to, int32_t stride,
                         platform::PaintCover* handed) {
  if (handed != nullptr) *handed = {};
  // Row y of the target, indexed by the canvas's column.
  const auto row_at = [&](int32_t y) {
    return to + static_cast<ptrdiff_t>(y - area.y) * stride - area.x;
  };
  // The background is left out where a sprite drawn whole and opaque will
  // hide it: the travelling figure's frames are, and filling its box first
  // would double the writes of every repaint.
  platform::Rect cover{};
  const Sprite* covering = nullptr;
  for (const auto& sp : sprites_) {
    const Sprite& s = *sp;
    const Frame* f = s.current();
    if (!s.visible || f == nullptr || s.s.alpha != 0 || !f->solid.all_solid) continue;
    const platform::Rect c = Intersect(area, s.rect());
    if (int64_t{c.width} * c.height > int64_t{cover.width} * cover.height) {
      cover = c;
      covering = &s;
    }
  }
  // A backend that keeps lasting pixels shows that sprite's part itself,
  // straight from the frame, where nothing is drawn over it: copying the
  // frame into the canvas was most of a repaint's work.
  const Sprite* left_out = nullptr;
  if (handed != nullptr && covering != nullptr) {
    bool above = false, hidden = false;
    for (const auto& sp : sprites_) {
      const Sprite& s = *sp;
      if (&s == covering) {
        above = true;
      } else if (above && s.visible && s.current() != nullptr &&
                 !Empty(Intersect(cover, s.rect()))) {
        hidden = true;
      }
    }
    if (!hidden) {
      left_out = covering;
      const platform::Rect sr = covering->rect();
      const Frame& f = *covering->current();
      *handed = {cover,
                 {{f.pixels.data(), sr.width, sr.height, sr.width}, f.serial},
                 cover.x - sr.x,
                 cover.y - sr.y};
    }
  }
  for (int32_t y = area.y; y < area.y + area.height; ++y) {
    Pixel* row = row_at(y);
    if (y < cover.y || y >= cover.y + cover.height) {
      std::fill(row + area.x, row + area.x + area.width, background_);
      continue;
    }
    std::fill(row + area.x, row + cover.x, background_);
    std::fill(row + cover.x + cover.width, row + area.x + area.width, background_);
  }
  for (const auto& sp : sprites_) {
    const Sprite& s = *sp;
    const Frame* f = s.current();
    if (!s.visible || f == nullptr || &s == left_out) continue;
    const platform::Rect sr = s.rect();
    const platform::Rect d = Intersect(area, sr);
    if (Empty(d)) continue;
    const int32_t alpha = s.s.alpha;
    for (int32_t y = d.y; y < d.y + d.height; ++y) {
      const int32_t fy = y - sr.y;
      const Pixel* src_row = f->pixels.data() + static_cast<size_t>(fy) * sr.width;
      const uint64_t* mask =
          f->solid.words.data() + static_cast<size_t>(fy) * f->solid.words_per_row;
      // Indexed by the frame's column, like src_row.
      Pixel* dst_row = row_at(y) + sr.x;
      const int32_t fx0 = d.x - sr.x, fx1 = fx0 + d.width;
      if (alpha == 0) {
        DrawOpaqueRow(src_row, mask, fx0, fx1, dst_row);
        continue;
      }
      for (int32_t fx = fx0; fx < fx1; ++fx) {
        if (((mask[fx >> 6] >> (fx & 63)) & 1u) == 0) continue;
        dst_row[fx] = Blend(src_row[fx], dst_row[fx], alpha);
      }
    }
  }
}

platform::PixelView CartoonBox::Paint(const platform::Rect& area) {
  return PaintAround(area, nullptr);
}

platform::PixelView CartoonBox::PaintAround(const platform::Rect& requested,
                                            platform::PaintCover* cover) {
  if (cover != nullptr) *cover = {};
  if (buffer_stale_) {
    buffer_stale_ = false;
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    buffer_ = PixelBuffer();  // the old canvas goes before the new one comes
    buffer_ = PixelBuffer(pixels, background_);
  }
  const platform::Rect area = Intersect(requested, {0, 0, width_, height_});
  if (!Empty(area)) {
    Compose(area, buffer_.data() + static_cast<ptrdiff_t>(area.y) * width_ + area.x, width_, cover);
  }
  return {buffer_.data(), width_, height_, width_};
}

bool CartoonBox::PaintInto(const platform::Rect& area, uint32_t* to, int32_t stride) {
  // Every pixel of the area is the canvas's own: background or sprite, all
  // opaque. The buffer is not made for it; the first paint of a tick's
  // areas makes it.
  if (Intersect(area, {0, 0, width_, height_}) != area) return false;
  if (!Empty(area)) Compose(area, to, stride, nullptr);
  return true;
}

platform::PixelView CartoonBox::ComposeAll() {
  return Paint({0, 0, width_, height_});
}

}  // namespace corvelin
