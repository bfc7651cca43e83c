// The canvas's life, its sprites and its tick. Motion, painting and the
// program's commands have files of their own (cartoon_box_*.cpp).
#include "runtime/cartoon_box.h"

#include <algorithm>
#include <cmath>

#include "definition/kinds.h"
#include "runtime/cartoon_box_sprite.h"
#include "runtime/trace.h"

namespace corvelin {

namespace ev = def::box_event;

namespace {

// The canvas asks its window timer for this period.
constexpr uint32_t kTimerPeriodMs = 5;
// Invalidated areas are painted at once when this much time has passed since
// the last forced repaint of any canvas of the environment.
constexpr uint32_t kForcedRepaintMs = 100;

}  // namespace

// NaN gives 0. The clamp to plus or minus 9.2e18 keeps the conversion to int64_t defined, and the
// narrowing to int32_t then keeps the low 32 bits: 3e9 becomes -1294967296.
int32_t TruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  constexpr double kLimit = 9.2e18;
  const double clamped = std::clamp(v, -kLimit, kLimit);
  return static_cast<int32_t>(static_cast<int64_t>(clamped));
}

CartoonBox::CartoonBox(LiveWindow& window, LiveComponent& component)
    : window_(window), component_(component) {}

CartoonBox::~CartoonBox() = default;

// The background comes from the own BackColor, with kNoColour meaning the button face. The buffer
// is sized from the rect the backend actually gave, which may differ from the request. Failing to
// create the control or its timer is fatal.
void CartoonBox::Create() {
  const def::Value& back = component_.Own(def::box_prop::kBackColor);
  const uint32_t colour = static_cast<uint32_t>(back.integer);
  // No colour: the system's button-face colour.
  background_ = colour == kNoColour ? platform::kButtonFace : ColourToPixel(colour);
  platform::ControlParams params;
  params.rect = {component_.left, component_.top, component_.width, component_.height};
  params.background = background_;
  params.tab_stop = component_.def->tab_stop;
  params.disabled = component_.disabled;
  params.focus_on_click = true;
  platform::Backend& backend = window_.env().backend();
  Environment& env = window_.env();
  native_ = backend.CreateControl(window_.native(), params, this);
  if (native_ == nullptr) {
    env.FatalSystem("to create " + env.Describe(window_.number(), component_.def->number));
  }
  const platform::Rect r = backend.ControlRect(native_);
  ResizeBuffer(r.width, r.height);
  if (!backend.StartTimer(native_, kTimerPeriodMs)) {
    env.FatalSystem("a timer for " + env.Describe(window_.number(), component_.def->number));
  }
}

void CartoonBox::Show() {
  if (native_ != nullptr && !destroyed_) window_.env().backend().ShowControl(native_);
}

// Guarded by destroyed_, so it runs at most once. The timer is stopped only while the window still
// lives. During a tick the sprites are parked in graveyard_ instead of freed, because Visit may
// still hold a reference to one.
void CartoonBox::Destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (native_ != nullptr && window_.alive()) window_.env().backend().StopTimer(native_);
  native_ = nullptr;  // destroyed by the system with its window
  for (auto& s : sprites_) s->alive = false;
  if (in_tick_) {
    for (auto& s : sprites_) graveyard_.push_back(std::move(s));
  }
  sprites_.clear();
}

void CartoonBox::OnProgramEnd() {
  Destroy();
}

std::optional<platform::Rect> CartoonBox::NativeRect() {
  if (native_ == nullptr || destroyed_) return std::nullopt;
  return window_.env().backend().ControlRect(native_);
}

// The rect is read back after setting it. Only a real size change resizes the buffer and
// invalidates the whole canvas.
void CartoonBox::SetNativeRect(const platform::Rect& rect) {
  if (native_ == nullptr || destroyed_) return;
  platform::Backend& backend = window_.env().backend();
  backend.SetControlRect(native_, rect);
  const platform::Rect r = backend.ControlRect(native_);
  if (r.width != width_ || r.height != height_) {
    ResizeBuffer(r.width, r.height);
    Invalidate({0, 0, width_, height_});
  }
}

// Negative sizes become 0. buffer_stale_ marks the drawing buffer for rebuilding before its next
// use.
void CartoonBox::ResizeBuffer(int32_t width, int32_t height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  buffer_stale_ = true;
}

bool CartoonBox::WindowAlive() const {
  return window_.alive() && !destroyed_;
}
bool CartoonBox::Alive(const Sprite& s) const {
  return WindowAlive() && s.alive;
}

EventResult CartoonBox::Raise(int32_t event, std::span<const int32_t> args) {
  return window_.env().RaiseEvent(window_.number(), component_.def->number, event, args);
}

// A linear search of sprites_; null for an unknown or already removed id.
CartoonBox::Sprite* CartoonBox::FindSprite(int32_t id) const {
  for (const auto& s : sprites_) {
    if (s->id == id) return s.get();
  }
  return nullptr;
}

// Returns a copy of the sprite's state, so later changes to the sprite do not show through.
std::optional<SpriteView> CartoonBox::Find(int32_t id) const {
  const Sprite* s = FindSprite(id);
  if (s == nullptr) return std::nullopt;
  SpriteView v;
  v.id = s->id;
  v.x = s->x;
  v.y = s->y;
  v.ix = s->ix();
  v.iy = s->iy();
  v.width = s->width();
  v.height = s->height();
  v.frame = s->frame;
  v.visible = s->visible;
  v.advancing = s->advancing;
  v.layer = s->s.layer;
  v.last_collided = s->last_collided;
  return v;
}

// sprites_ is kept bottom to top, so the ids come out in drawing order.
std::vector<int32_t> CartoonBox::StackingOrder() const {
  std::vector<int32_t> ids;
  ids.reserve(sprites_.size());
  for (const auto& s : sprites_) ids.push_back(s->id);
  return ids;
}

// ---------------------------------------------------------------------------
// Sprites

int32_t CartoonBox::CreateSprite(CartoonObject& from, int32_t x, int32_t y, bool visible,
                                 std::string_view tag) {
  // next_id_ advances before the destroyed_ check, so a destroyed canvas still uses up an id. Its
  // sprite is then freed when `sprite` goes out of scope.
  Environment& env = window_.env();
  const uint32_t now = env.backend().TickCount();
  auto sprite = std::make_unique<Sprite>();
  Sprite& s = *sprite;
  s.id = next_id_++;
  s.x = x;
  s.y = y;
  s.visible = visible;
  s.tag = std::string(tag);
  s.s = from.TakeOver();
  s.frame_since = now;
  // The death time wraps with the tick count, and Visit compares it by signed difference.
  if (s.s.exist_time > 0) s.death = now + static_cast<uint32_t>(s.s.exist_time);
  // Above every sprite whose layer is less than or equal to its own.
  size_t pos = 0;
  while (pos < sprites_.size() && sprites_[pos]->s.layer <= s.s.layer) ++pos;
  // The insertion point walks past every sprite of equal or lower layer. With layers [0, 0, 2], a
  // new layer-0 sprite lands at position 2, above both zeros and below the 2.
  if (destroyed_) return s.id;  // the canvas is gone: an id, and nothing else
  sprites_.insert(sprites_.begin() + static_cast<ptrdiff_t>(pos), std::move(sprite));
  // Inserting at or before the sprite being visited shifts it one place, so walk_ follows it. A
  // sprite inserted after walk_ is visited later in the same tick.
  if (in_tick_ && pos <= walk_) ++walk_;
  InvalidateSprite(s);
  if (Trace* t = env.trace()) {
    t->Create(env.Elapsed(), s.id, env.backend().Text().GbkToUtf8(from.name_gbk()), x, y);
  }
  return s.id;
}

// The old area is invalidated before erasing. Outside a tick, `owned` frees the sprite only at the
// end of the function, so s.id is still readable for the trace.
void CartoonBox::Remove(Sprite& s) {
  auto it =
      std::find_if(sprites_.begin(), sprites_.end(), [&](const auto& p) { return p.get() == &s; });
  if (it == sprites_.end()) return;
  const size_t pos = static_cast<size_t>(it - sprites_.begin());
  s.alive = false;
  s.advancing = false;  // ends a running advance without 自动前进停止
  InvalidateSprite(s);
  std::unique_ptr<Sprite> owned = std::move(*it);
  sprites_.erase(it);
  if (in_tick_) {
    // Removing an earlier sprite shifts the current one down. Removing the current one makes Tick
    // keep walk_, since the next sprite has slid into its place.
    if (pos < walk_) {
      --walk_;
    } else if (pos == walk_) {
      current_removed_ = true;
    }
    graveyard_.push_back(std::move(owned));
  }
  Environment& env = window_.env();
  if (Trace* t = env.trace()) t->Destroy(env.Elapsed(), s.id);
}

void CartoonBox::DestroySprite(Sprite& s) {
  // The id is copied first because the 物体将销毁 handler may destroy the sprite, and it is then found
  // again by id.
  const int32_t id = s.id;
  const int32_t args[] = {id};
  Raise(ev::kWillDestroy, args);
  if (!WindowAlive()) return;
  // The handler may have destroyed it already.
  if (Sprite* again = FindSprite(id)) Remove(*again);
}

// Each id is looked up afresh, since a handler for an earlier id may already have destroyed a
// later one. Unknown ids are skipped.
void CartoonBox::DestroySprites(std::span<const int32_t> ids) {
  for (const int32_t id : ids) {
    if (Sprite* s = FindSprite(id)) DestroySprite(*s);
  }
}

// ---------------------------------------------------------------------------
// The tick

void CartoonBox::Tick() {
  // in_tick_ blocks re-entry from handlers. walk_ is a member so that CreateSprite and Remove can
  // adjust it mid-walk.
  if (!WindowAlive() || in_tick_) return;
  in_tick_ = true;
  for (walk_ = 0; walk_ < sprites_.size();) {
    current_removed_ = false;
    Visit(*sprites_[walk_]);
    if (!WindowAlive()) break;
    if (!current_removed_) ++walk_;
  }
  in_tick_ = false;
  // Sprites removed during the walk are freed only here, once no Visit can refer to them.
  graveyard_.clear();
  if (!WindowAlive()) return;

  platform::Backend& backend = window_.env().backend();
  const uint32_t now = backend.TickCount();
  RepaintClock& clock = window_.env().repaint_clock();
  // The clock is shared by every canvas of the environment. Unsigned subtraction survives
  // wrap-around: last 1000 and now 1101 give 101 > 100, so the canvas is updated.
  if (!clock.valid || now - clock.last > kForcedRepaintMs) {
    backend.UpdateNow(native_);
    clock = {true, now};
  }
}

void CartoonBox::Visit(Sprite& s) {
  const uint32_t now = window_.env().backend().TickCount();
  // An expiry applies even to hidden sprites. Hidden sprites neither animate nor advance.
  if (s.death && static_cast<int32_t>(now - *s.death) >= 0) {
    DestroySprite(s);
    return;
  }
  if (!s.visible) return;
  Animate(s, now);
  if (!Alive(s)) return;
  // A negative interval counts as 0. last_step moves only if the step left the sprite alive and
  // still advancing.
  if (s.advancing && now - s.last_step >= static_cast<uint32_t>(std::max(0, s.adv.interval))) {
    Step(s, now);
    if (Alive(s) && s.advancing) s.last_step = now;
  }
}

void CartoonBox::Animate(Sprite& s, uint32_t now) {
  // Frames are asked for one at a time: a picture's are decoded as they come.
  if (!s.s.play_gif || !s.s.image || s.s.image->frame_count() < 2) return;
  const Image& image = *s.s.image;
  const bool last = s.frame + 1 == image.frame_count();
  uint32_t shown = image.frame(s.frame).display_ms;
  // A last frame of 100 ms with gif_delay 500 stays up 600 ms before the picture restarts.
  if (last) shown += static_cast<uint32_t>(s.s.gif_delay);  // the pause between two plays
  if (now - s.frame_since < shown) return;
  s.frame_since = now;
  if (last) {
    ++s.plays;
    // After gif_auto_destroy complete plays, 动画播放完毕 is raised and the sprite destroyed, unless the
    // handler already ended it or its canvas.
    if (s.s.gif_auto_destroy > 0 && s.plays >= s.s.gif_auto_destroy) {
      const int32_t args[] = {s.id};
      Raise(ev::kAnimationDone, args);
      if (!Alive(s)) return;
      DestroySprite(s);
      return;
    }
    s.frame = 0;
  } else {
    ++s.frame;
  }
  InvalidateSprite(s);
}

}  // namespace corvelin
