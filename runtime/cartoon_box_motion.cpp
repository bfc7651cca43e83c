// Auto-advance: the steps of a moving sprite, the bounds of the canvas and
// collisions with other sprites.
#include <algorithm>
#include <climits>
#include <cmath>

#include "definition/kinds.h"
#include "runtime/cartoon_box.h"
#include "runtime/cartoon_box_sprite.h"
#include "runtime/images/mask.h"
#include "runtime/trace.h"

namespace corvelin {

namespace ev = def::box_event;

namespace {

// Degrees to radians as the canvas has always computed it. Not pi/180
// (0.017453292519943295): positions along a path depend on this exact factor.
constexpr double kDegToRad = 0.017453292519444445;

// The step's arithmetic: the processor's extended precision. WebAssembly has
// none; its long double is a 128-bit float done in software, a tenth of the
// page's code. There the step is done in double, which gives the scene's
// moving sprite the same positions: at 270 degrees sin rounds to exactly -1 in
// both, so x moves by exactly the step, and y drifts by about 2.7e-10 a step,
// so it would need billions of steps before the pixel it truncates to could
// differ (bench/web/README.md has the traces compared).
#ifdef __wasm__
using StepReal = double;
#else
using StepReal = long double;
#endif

}  // namespace

void CartoonBox::AutoAdvance(int32_t id, const AdvanceArgs& args) {
  Sprite* s = FindSprite(id);
  if (args.step <= 0 || s == nullptr || !s->s.image) return;
  Environment& env = window_.env();
  s->advancing = true;
  s->adv = args;
  s->last_step = env.backend().TickCount();
  s->advance_start = s->last_step;
  s->travelled = 0;
  s->leg = 0;
  s->leg_travelled = 0;
  s->repeats_done = 0;
  s->last_collided = 0;
  if (Trace* t = env.trace()) t->Advance(env.Elapsed(), id, args.step, args.interval);
}

void CartoonBox::Step(Sprite& s, uint32_t now) {
  const bool on_path = !s.adv.path.empty();
  const int32_t angle = on_path ? s.adv.path[s.leg].angle : s.s.angle;
  int32_t deg = angle % 360;
  if (deg < 0) deg += 360;
  const StepReal rad = static_cast<StepReal>(deg) * static_cast<StepReal>(kDegToRad);
  const StepReal step = s.adv.step;
  const StepReal nx = static_cast<StepReal>(s.x) + step * std::sin(rad);
  const StepReal ny = static_cast<StepReal>(s.y) - step * std::cos(rad);
  const MoveOutcome moved = MoveForward(s, static_cast<double>(nx), static_cast<double>(ny));
  if (!Alive(s) || !s.advancing) return;

  s.travelled += s.adv.step;
  bool stop = moved.left;
  stop = stop || (s.adv.distance > 0 && s.travelled >= s.adv.distance);
  stop = stop ||
         (s.adv.duration > 0 && now - s.advance_start >= static_cast<uint32_t>(s.adv.duration));
  stop = stop || (s.adv.stop_on_collision && moved.collided);
  stop = stop || (s.adv.stop_at_edge && moved.edge);
  if (on_path && !stop) {
    s.leg_travelled += s.adv.step;
    if (s.leg_travelled >= s.adv.path[s.leg].distance) {
      s.leg_travelled = 0;
      if (++s.leg == s.adv.path.size()) {
        s.leg = 0;
        ++s.repeats_done;
        stop = s.adv.path_repeats > 0 && s.repeats_done >= s.adv.path_repeats;
      }
    }
  }
  if (stop) EndAdvance(s);
}

void CartoonBox::EndAdvance(Sprite& s) {
  const bool destroy = s.adv.destroy_when_stopped;
  s.advancing = false;
  s.last_collided = 0;
  const int32_t args[] = {s.id};
  Raise(ev::kAdvanceStopped, args);
  if (!Alive(s)) return;
  if (destroy) DestroySprite(s);
}

// One step to (nx, ny): announced and carried out, then checked against the
// canvas's bounds and the other sprites. Every event may end the sprite or
// the canvas; what follows an event runs only while both are alive.
CartoonBox::MoveOutcome CartoonBox::MoveForward(Sprite& s, double nx, double ny) {
  MoveOutcome out;
  const int32_t ox = s.ix(), oy = s.iy();
  if (!Relocate(s, nx, ny, out)) return out;
  if (!CheckBounds(s, ox, oy, out)) return out;
  CheckCollision(s, ox, oy, out);
  return out;
}

bool CartoonBox::Relocate(Sprite& s, double nx, double ny, MoveOutcome& out) {
  const int32_t ix = TruncToInt32(nx), iy = TruncToInt32(ny);
  if (ix == s.ix() && iy == s.iy()) {
    // Not a pixel further: nothing to announce or check.
    s.x = nx;
    s.y = ny;
    return false;
  }
  const int32_t pos_args[] = {s.id, ix, iy};
  const EventResult changing = Raise(ev::kPositionChanging, pos_args);
  if (!Alive(s)) return false;
  if (changing.value && *changing.value == 0) return false;  // refused
  InvalidateSprite(s);
  s.x = nx;
  s.y = ny;
  InvalidateSprite(s);
  out.moved = true;
  Environment& env = window_.env();
  if (Trace* t = env.trace()) t->Move(env.Elapsed(), s.id, ix, iy);
  Raise(ev::kPositionChanged, pos_args);
  return Alive(s);
}

bool CartoonBox::CheckBounds(Sprite& s, int32_t ox, int32_t oy, MoveOutcome& out) {
  const Frame* frame = s.current();
  if (frame == nullptr) return false;
  const platform::Rect r = s.rect();
  const bool inside = r.x >= 0 && r.y >= 0 && int64_t{r.x} + r.width <= width_ &&
                      int64_t{r.y} + r.height <= height_;
  if (inside) return true;
  // The canvas rectangle in the sprite's mask coordinates.
  const int64_t cx0 = -int64_t{r.x}, cy0 = -int64_t{r.y};
  const auto clampi = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
  };
  const int32_t x0 = clampi(cx0), y0 = clampi(cy0);
  const int32_t x1 = clampi(cx0 + width_), y1 = clampi(cy0 + height_);
  const BitMask& m = frame->solid;
  if (!AnySolid(m, x0, y0, x1, y1)) {
    // Nothing solid is left on the canvas.
    out.left = true;
    const int32_t args[] = {s.id};
    Raise(ev::kOutOfBounds, args);
    return Alive(s);
  }
  int32_t edges = 0;
  if (AnySolid(m, 0, 0, x0, m.height)) edges |= 1;
  if (AnySolid(m, 0, 0, m.width, y0)) edges |= 2;
  if (AnySolid(m, x1, 0, m.width, m.height)) edges |= 4;
  if (AnySolid(m, 0, y1, m.width, m.height)) edges |= 8;
  if (edges == 0) return true;
  out.edge = true;
  const int32_t args[] = {s.id, ox, oy, edges};
  Raise(ev::kHitEdge, args);
  return Alive(s);
}

CartoonBox::Sprite* CartoonBox::FirstHit(const Sprite& s) const {
  // From the top of the stacking order down to the first hit, within the
  // mover's layer; visibility does not matter.
  const Frame* mine = s.current();
  const int32_t mx = s.ix(), my = s.iy();
  for (size_t i = sprites_.size(); i-- > 0;) {
    Sprite& o = *sprites_[i];
    if (o.s.layer < s.s.layer) break;
    if (&o == &s || !o.s.collide_allowed || o.s.layer != s.s.layer || o.s.type == s.s.type) {
      continue;
    }
    const Frame* theirs = o.current();
    if (theirs == nullptr) continue;
    if (MasksOverlap(mine->solid, mx, my, theirs->solid, o.ix(), o.iy())) return &o;
  }
  return nullptr;
}

void CartoonBox::CheckCollision(Sprite& s, int32_t ox, int32_t oy, MoveOutcome& out) {
  if (!s.s.collide_allowed) return;
  const Sprite* hit = FirstHit(s);
  if (hit == nullptr) {
    s.last_collided = 0;
    return;
  }
  // Touching the same sprite again, step after step, is one collision.
  if (hit->id == s.last_collided) return;
  s.last_collided = hit->id;
  out.collided = true;
  const int32_t args[] = {s.id, ox, oy, hit->id};
  Raise(ev::kCollided, args);
}

}  // namespace corvelin
