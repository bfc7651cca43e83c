// A sprite of the animation canvas, shared by the canvas's source files
// (lifetime and tick, motion, painting). Not for use outside the canvas.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "runtime/cartoon_box.h"

namespace corvelin {

struct CartoonBox::Sprite {
  int32_t id = 0;
  double x = 0, y = 0;
  bool visible = true;
  std::string tag;
  SpriteSettings s;
  bool alive = true;

  // Animation.
  size_t frame = 0;
  uint32_t frame_since = 0;
  int32_t plays = 0;
  std::optional<uint32_t> death;

  // Auto-advance.
  bool advancing = false;
  AdvanceArgs adv;
  uint32_t last_step = 0;
  uint32_t advance_start = 0;
  int64_t travelled = 0;
  size_t leg = 0;
  int64_t leg_travelled = 0;
  int32_t repeats_done = 0;
  int32_t last_collided = 0;

  int32_t ix() const { return TruncToInt32(x); }
  int32_t iy() const { return TruncToInt32(y); }
  int32_t width() const { return s.image ? s.image->width : 0; }
  int32_t height() const { return s.image ? s.image->height : 0; }
  const Frame* current() const { return s.image ? &s.image->frame(frame) : nullptr; }
  platform::Rect rect() const { return {ix(), iy(), width(), height()}; }
};

}  // namespace corvelin
