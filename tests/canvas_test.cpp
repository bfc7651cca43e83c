// The animation canvas on small synthetic sprites: ids and stacking, the
// step arithmetic, the order of checks and their events, stop conditions,
// collisions, re-entrant handlers and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "definition/kinds.h"
#include "runtime/cartoon_box.h"
#include "runtime/environment.h"
#include "runtime/platform/headless/headless.h"
#include "tests/support/fixtures.h"

namespace corvelin {
namespace {

using testing::DefinitionBuilder;
using testing::Recorder;
using testing::TemplateSpec;
namespace ev = def::box_event;

constexpr WindowNumber kWin = DefinitionBuilder::kWindow;
constexpr ControlNumber kBox = 0x16010002;
constexpr ControlNumber kT1 = 0x16010003, kT2 = 0x16010004, kT3 = 0x16010005;

// The recording handler's name for an event: "e<index>". Appended, not
// "e" + ...: GCC 12 at -O3 takes an insertion at the front of a string for an
// overlapping copy (a false -Wrestrict alarm).
std::string HandlerName(int32_t index) {
  std::string name = "e";
  name += std::to_string(index);
  return name;
}

// A 200 x 100 canvas with every event bound to a recording handler, and up to
// three templates.
struct Canvas {
  explicit Canvas(std::vector<TemplateSpec> specs) {
    std::vector<std::pair<int32_t, std::string>> bindings;
    for (int32_t e = 0; e <= 17; ++e) bindings.push_back({e, HandlerName(e)});
    builder.Canvas(kBox, 200, 100, bindings);
    const ControlNumber numbers[] = {kT1, kT2, kT3};
    for (size_t i = 0; i < specs.size(); ++i) builder.Template(numbers[i], specs[i]);
    std::vector<HandlerEntry> handlers;
    for (int32_t e = 0; e <= 17; ++e) {
      handlers.push_back(rec.Handler(HandlerName(e), [this, e]() -> std::optional<int32_t> {
        if (reply && e == reply_event) return reply();
        return std::nullopt;
      }));
    }
    env = std::make_unique<Environment>(backend, builder.Set(), std::move(handlers));
    RegisterCanvasKinds(*env);
    env->MakeCurrent();
    env->LoadWindow(kWin);
    rec.seen.clear();
  }
  CartoonBox& box() { return CanvasOrFatal(*env, kWin, kBox); }
  int32_t Create(ControlNumber t, int32_t x, int32_t y, bool visible = true) {
    return box().CreateSprite(TemplateOrFatal(*env, kWin, t), x, y, visible);
  }
  void Advance(int32_t id, AdvanceArgs args) { box().AutoAdvance(id, args); }
  void Tick() { backend.Advance(10); }
  // Events seen, as "e<index>" followed by the arguments.
  std::vector<testing::Seen> Events(int32_t index) const {
    std::vector<testing::Seen> out;
    for (const auto& s : rec.seen) {
      if (s.handler == HandlerName(index)) out.push_back(s);
    }
    return out;
  }

  platform::HeadlessBackend backend;
  DefinitionBuilder builder;
  Recorder rec;
  int32_t reply_event = -1;
  std::function<std::optional<int32_t>()> reply;
  std::unique_ptr<Environment> env;
};

TemplateSpec Square(int size, int32_t angle = 0, int32_t type = 0) {
  return {.picture = testing::SolidGif(size, size), .angle = angle, .type = type};
}

// Three 20 x 20 templates: a red square; a black frame around a
// transparent white middle; black at 50 % alpha.
std::vector<TemplateSpec> RedFrameAndHalf() {
  TemplateSpec red{.picture = testing::SolidGif(20, 20, 2)};
  TemplateSpec frame{.picture = testing::MakeGif(20, 20, [](int x, int y) {
                       return (x >= 5 && x < 15 && y >= 5 && y < 15) ? 0 : 1;
                     })};
  frame.auto_trans = false;
  frame.transparent = 0x00FFFFFF;
  TemplateSpec half{.picture = testing::SolidGif(20, 20, 1), .alpha = 50};
  return {red, frame, half};
}

AdvanceArgs Step(int32_t step, AdvanceArgs more = {}) {
  more.step = step;
  more.interval = 2;
  return more;
}

TEST(CanvasSprites, IdsAreNeverReusedAndLayersDecideTheStackingOrder) {
  TemplateSpec low = Square(4), high = Square(4), mid = Square(4);
  high.layer = 2;
  mid.layer = 1;
  Canvas c({low, high, mid});
  EXPECT_EQ(c.Create(kT1, 0, 0), 1);
  EXPECT_EQ(c.Create(kT2, 0, 0), 2);
  EXPECT_EQ(c.Create(kT3, 0, 0), 3);
  EXPECT_EQ(c.Create(kT1, 0, 0), 4);  // after every sprite of a layer <= 0
  EXPECT_EQ(c.box().StackingOrder(), (std::vector<int32_t>{1, 4, 3, 2}));
  c.box().DestroySprite(4);
  c.box().DestroySprite(99);  // unknown ids are ignored
  EXPECT_EQ(c.Events(ev::kWillDestroy), (std::vector<testing::Seen>{{"e10", {4}}}));
  EXPECT_EQ(c.Create(kT1, 0, 0), 5);
  EXPECT_EQ(c.box().StackingOrder(), (std::vector<int32_t>{1, 5, 3, 2}));
}

TEST(CanvasSprites, OneDestroyTakesSeveralIdsInOrder) {
  Canvas c({Square(4, 270)});
  for (int i = 0; i < 5; ++i) c.Create(kT1, 20 * i, 0);
  c.Advance(2, Step(2));
  // The handler of the first destroy destroys sprite 5 itself: when the list
  // reaches 5 it names no sprite any more, like the unknown 99.
  c.reply_event = ev::kWillDestroy;
  c.reply = [&]() -> std::optional<int32_t> {
    if (c.Events(ev::kWillDestroy).size() == 1) c.box().DestroySprite(5);
    return std::nullopt;
  };
  const int32_t ids[] = {4, 99, 2, 5, 4};
  DestroySprite(kWin, kBox, ids);
  EXPECT_EQ(c.Events(ev::kWillDestroy),
            (std::vector<testing::Seen>{{"e10", {4}}, {"e10", {5}}, {"e10", {2}}}));
  EXPECT_EQ(c.box().StackingOrder(), (std::vector<int32_t>{1, 3}));
  c.Tick();  // sprite 2's advance ended with it, silently
  EXPECT_TRUE(c.Events(ev::kAdvanceStopped).empty());
  DestroySprite(kWin, kBox, std::span<const int32_t>{});  // no ids: nothing happens
  EXPECT_EQ(c.box().StackingOrder(), (std::vector<int32_t>{1, 3}));
}

TEST(CanvasSprites, LifetimesAndAnimationCountsEndSprites) {
  // Two frames of 30 ms each: one play lasts 60 ms.
  testing::GifSpec two;
  two.width = two.height = 4;
  for (uint8_t index : {0, 1}) {
    testing::GifFrameSpec f = testing::Fill(0, 0, 4, 4, index);
    f.delay = 3;
    two.frames.push_back(f);
  }
  const std::vector<uint8_t> bytes = testing::MakeGif(two);
  TemplateSpec plays{
      .picture = std::string(bytes.begin(), bytes.end()), .play_gif = true, .gif_auto_destroy = 2};
  TemplateSpec mortal = Square(4);
  mortal.exist_time = 45;
  Canvas c({plays, mortal});
  const int32_t animated = c.Create(kT1, 0, 0);
  const int32_t short_lived = c.Create(kT2, 10, 10);
  for (int i = 0; i < 4; ++i) c.Tick();  // 40 ms
  EXPECT_TRUE(c.box().Find(short_lived).has_value());
  EXPECT_EQ(c.box().Find(animated)->frame, 1u);
  c.Tick();  // 50 ms: the lifetime has run out
  EXPECT_FALSE(c.box().Find(short_lived).has_value());
  for (int i = 0; i < 7; ++i) c.Tick();  // 120 ms: the second play is over
  EXPECT_FALSE(c.box().Find(animated).has_value());
  EXPECT_EQ(c.Events(ev::kAnimationDone), (std::vector<testing::Seen>{{"e16", {animated}}}));
  EXPECT_EQ(c.Events(ev::kWillDestroy),
            (std::vector<testing::Seen>{{"e10", {short_lived}}, {"e10", {animated}}}));
}

// A picture's frames are made as they are first shown: the first as the
// window is built, before the canvas's timers start (its first paint shows
// it), the others as the animation reaches them; zoomed or not.
TEST(CanvasAnimation, APicturesFirstFrameIsMadeWithTheWindowAndTheRestAsShown) {
  testing::GifSpec three;
  three.width = three.height = 4;
  for (uint8_t index : {0, 1, 2}) {
    testing::GifFrameSpec f = testing::Fill(0, 0, 4, 4, index);
    f.delay = 3;
    three.frames.push_back(f);
  }
  const std::vector<uint8_t> bytes = testing::MakeGif(three);
  const std::string picture(bytes.begin(), bytes.end());
  Canvas c({{.picture = picture, .play_gif = true},
            {.picture = picture, .zoom = 500, .play_gif = true}});
  for (const ControlNumber t : {kT1, kT2}) {
    SCOPED_TRACE(t);
    const SharedImage image = TemplateOrFatal(*c.env, kWin, t).TakeOver().image;
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->frame_count(), 3u);
    EXPECT_EQ(image->frames_made(), 1u);
    const int32_t id = c.Create(t, 0, 0);
    for (int i = 0; i < 4; ++i) c.Tick();  // 40 ms: the second frame shows
    EXPECT_EQ(c.box().Find(id)->frame, 1u);
    EXPECT_EQ(image->frames_made(), 2u);
  }
}

TEST(CanvasAnimation, FramesFollowInOrderWithTheirDelaysAndWrapToTheFirst) {
  struct Case {
    const char* name;
    std::vector<int> delays;  // hundredths of a second, one per frame
    int32_t pause;            // GIFDelay: milliseconds between two plays
  };
  const Case cases[] = {
      {"three frames", {3, 2, 4}, 0},
      {"a pause after the last frame", {3, 2, 4}, 20},
      {"a delay of 0 shows for 50 ms", {0, 2, 1}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(
        {{.picture = testing::AnimatedGif(4, k.delays), .play_gif = true, .gif_delay = k.pause}});
    const int32_t id = c.Create(kT1, 0, 0);
    // How long each frame stays: its delay, 50 ms for none, and the pause
    // after the last one.
    const size_t count = k.delays.size();
    std::vector<uint32_t> lasts;
    for (size_t i = 0; i < count; ++i) {
      const int d = k.delays[i];
      lasts.push_back(d == 0 ? 50u : 10u * static_cast<uint32_t>(d));
    }
    lasts.back() += static_cast<uint32_t>(k.pause);
    uint32_t play = 0;
    for (const uint32_t ms : lasts) play += ms;

    // Two whole plays and the first frame of the third, one tick (10 ms) at
    // a time.
    size_t expected = 0;
    uint32_t ends = lasts[0];
    std::vector<size_t> shown = {c.box().Find(id)->frame};
    for (uint32_t now = 10; now <= 2 * play; now += 10) {
      c.Tick();
      while (now >= ends) {
        expected = (expected + 1) % count;
        ends += lasts[expected];
      }
      const size_t frame = c.box().Find(id)->frame;
      ASSERT_EQ(frame, expected) << "at " << now << " ms";
      if (frame != shown.back()) shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<size_t>{0, 1, 2, 0, 1, 2, 0}));
  }
}

TEST(CanvasStep, UsesTheCanvasAngleFactorInExtendedPrecision) {
  Canvas c({Square(10, 270)});
  const int32_t id = c.Create(kT1, 100, 50);
  c.Advance(id, Step(2));
  c.Tick();
  const SpriteView v = *c.box().Find(id);
  EXPECT_EQ(v.x, 98.0);  // exactly 2 to the left
  // 270 x 0.017453292519444445 falls short of 3 pi / 2, so every step also
  // drifts down by about 2.69e-10; with pi / 180 it would not.
  EXPECT_NEAR(v.y - 50.0, 2.6938e-10, 1e-13);
  EXPECT_EQ(v.iy, 50);
}

TEST(CanvasStep, AngleDecidesTheDirectionAndNegativeAnglesWrap) {
  struct Case {
    int32_t angle;
    int32_t dx, dy;
  };
  // 90 x the canvas's factor falls just short of a right angle, so a step to
  // the right also rises by ~1.3e-10 and truncation drops y by a pixel.
  for (const Case& k : {Case{0, 0, -3}, Case{90, 3, -1}, Case{180, 0, 3}, Case{270, -3, 0},
                        Case{-90, -3, 0}, Case{450, 3, -1}}) {
    Canvas c({Square(4, k.angle)});
    const int32_t id = c.Create(kT1, 50, 50);
    c.Advance(id, Step(3));
    c.Tick();
    const SpriteView v = *c.box().Find(id);
    EXPECT_EQ(v.ix - 50, k.dx) << k.angle;
    EXPECT_EQ(v.iy - 50, k.dy) << k.angle;
  }
}

TEST(CanvasMove, ARefusedMoveLeavesTheSpriteAndRaisesNothingElse) {
  Canvas c({Square(10, 90)});
  c.reply_event = ev::kPositionChanging;
  c.reply = [] { return 0; };
  const int32_t id = c.Create(kT1, 10, 10);
  c.Advance(id, Step(2));
  c.Tick();
  EXPECT_EQ(c.box().Find(id)->ix, 10);
  EXPECT_EQ(c.rec.Names(), std::vector<std::string>{"e8"});
  EXPECT_EQ(c.Events(ev::kPositionChanging)[0].args, (std::vector<int32_t>{id, 12, 9}));
}

TEST(CanvasMove, CrossingAnEdgeReportsItsBitAndTheOldPosition) {
  struct Case {
    int32_t angle, x, y, bits;
  };
  // The canvas is 200 x 100; sprites are 10 x 10.
  for (const Case& k :
       {Case{270, 1, 40, 1}, Case{0, 40, 1, 2}, Case{90, 189, 40, 4}, Case{180, 40, 89, 8}}) {
    Canvas c({Square(10, k.angle)});
    const int32_t id = c.Create(kT1, k.x, k.y);
    c.Advance(id, Step(2));
    c.Tick();
    const auto hits = c.Events(ev::kHitEdge);
    ASSERT_EQ(hits.size(), 1u) << k.angle;
    EXPECT_EQ(hits[0].args, (std::vector<int32_t>{id, k.x, k.y, k.bits}));
    EXPECT_TRUE(c.Events(ev::kOutOfBounds).empty());
  }
}

TEST(CanvasAdvance, EachStopConditionEndsTheAdvance) {
  struct Case {
    const char* name;
    AdvanceArgs args;
    int32_t x;
    int ticks;
    bool stopped;
    bool destroyed;
  };
  const Case cases[] = {
      {"distance", Step(2, {.distance = 6}), 100, 3, true, false},
      {"not yet", Step(2, {.distance = 8}), 100, 3, false, false},
      {"duration", Step(2, {.duration = 30}), 100, 3, true, false},
      {"edge", Step(2, {.stop_at_edge = true}), 3, 2, true, false},
      {"leaving the canvas", Step(4), 6, 4, true, false},
      {"destroy when stopped", Step(2, {.distance = 2, .destroy_when_stopped = true}), 100, 1, true,
       true},
  };
  for (const Case& k : cases) {
    Canvas c({Square(10, 270)});
    const int32_t id = c.Create(kT1, k.x, 40);
    c.Advance(id, k.args);
    for (int i = 0; i < k.ticks; ++i) c.Tick();
    const auto stops = c.Events(ev::kAdvanceStopped);
    EXPECT_EQ(stops.size(), k.stopped ? 1u : 0u) << k.name;
    EXPECT_EQ(c.box().Find(id).has_value(), !k.destroyed) << k.name;
    if (!k.destroyed) {
      EXPECT_EQ(c.box().Find(id)->advancing, !k.stopped) << k.name;
    }
  }
}

TEST(CanvasAdvance, LeavingTheCanvasRaisesOutOfBoundsThenStopped) {
  Canvas c({Square(10, 270)});
  const int32_t id = c.Create(kT1, 6, 40);
  c.Advance(id, Step(4));
  for (int i = 0; i < 5; ++i) c.Tick();
  // 6 -> 2 -> -2 (edge) -> -6 (edge) -> -10: gone.
  EXPECT_EQ(c.box().Find(id)->ix, -10);
  EXPECT_EQ(c.Events(ev::kHitEdge).size(), 2u);
  std::vector<std::string> last;
  for (const auto& s : c.rec.seen) {
    if (s.handler == "e13" || s.handler == "e14") last.push_back(s.handler);
  }
  EXPECT_EQ(last, (std::vector<std::string>{"e13", "e14"}));
}

TEST(CanvasAdvance, DoesNothingForBadArguments) {
  TemplateSpec none;  // no picture, no text: no image
  Canvas c({Square(4), none});
  const int32_t id = c.Create(kT1, 50, 50);
  const int32_t blank = c.Create(kT2, 50, 50);
  c.Advance(id, Step(0));
  c.Advance(id, Step(-2));
  c.Advance(blank, Step(2));
  c.Advance(77, Step(2));
  EXPECT_FALSE(c.box().Find(id)->advancing);
  EXPECT_FALSE(c.box().Find(blank)->advancing);
}

TEST(CanvasCollision, OnlyBetweenCollidingSpritesOfOneLayerAndDifferentTypes) {
  struct Case {
    const char* name;
    TemplateSpec other;
    bool visible;
    bool collides;
  };
  TemplateSpec same_type = Square(20, 0, 1);
  TemplateSpec other_layer = Square(20);
  other_layer.layer = 1;
  TemplateSpec not_allowed = Square(20);
  not_allowed.collide = false;
  const Case cases[] = {
      {"different type", Square(20), true, true},
      {"hidden but there", Square(20), false, true},
      {"same type", same_type, true, false},
      {"other layer", other_layer, true, false},
      {"collisions not allowed", not_allowed, true, false},
  };
  for (const Case& k : cases) {
    Canvas c({Square(10, 270, 1), k.other});
    const int32_t target = c.Create(kT2, 40, 40, k.visible);
    const int32_t mover = c.Create(kT1, 62, 45);
    c.Advance(mover, Step(2));
    for (int i = 0; i < 5; ++i) c.Tick();
    const auto hits = c.Events(ev::kCollided);
    // The mover touches the target at x 58 (its step from 60), once.
    if (k.collides) {
      ASSERT_EQ(hits.size(), 1u) << k.name;
      EXPECT_EQ(hits[0].args, (std::vector<int32_t>{mover, 60, 45, target})) << k.name;
    } else {
      EXPECT_TRUE(hits.empty()) << k.name;
    }
  }
}

TEST(CanvasCollision, AContactRaisesOneEventAndEachNewContactAnother) {
  // A 4 x 4 mover crosses a 30 x 30 target at (40, 40) from the right, 2
  // pixels per tick, from x 80 to x 30.
  struct Case {
    const char* name;
    TemplateSpec target;
    std::vector<std::vector<int32_t>> collisions;  // mover, old x, old y, target
  };
  // Two bars, at the target's columns 0 to 4 and 25 to 29, with nothing
  // painted between them: the mover touches the right one, parts from it
  // and touches the left one.
  const TemplateSpec bars{.picture = testing::MakeGif(
                              30, 30, [](int x, int) { return x < 5 || x >= 25 ? 1 : 0; }, 0)};
  const Case cases[] = {
      {"held in contact all the way across", Square(30), {{2, 70, 50, 1}}},
      {"touches, parts and touches again", bars, {{2, 70, 50, 1}, {2, 46, 50, 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c({k.target, Square(4, 270, 1)});
    c.Create(kT1, 40, 40);
    const int32_t mover = c.Create(kT2, 80, 50);
    c.Advance(mover, Step(2));
    for (int i = 0; i < 25; ++i) c.Tick();
    ASSERT_EQ(c.box().Find(mover)->ix, 30);
    std::vector<std::vector<int32_t>> collisions;
    for (const testing::Seen& s : c.Events(ev::kCollided)) collisions.push_back(s.args);
    EXPECT_EQ(collisions, k.collisions);
  }
}

TEST(CanvasCollision, TransparentPixelsDoNotTouch) {
  // The target is a ring: its middle is its transparent colour.
  TemplateSpec ring{.picture = testing::MakeGif(30, 30, [](int x, int y) {
                      return (x >= 5 && x < 25 && y >= 5 && y < 25) ? 0 : 1;
                    })};
  ring.transparent = 0x00FFFFFF;  // white
  TemplateSpec dot = Square(4, 0, 1);
  Canvas c({dot, ring});
  c.Create(kT2, 0, 0);
  const int32_t mover = c.Create(kT1, 13, 13);  // inside the hole
  c.Advance(mover, Step(2));
  c.Tick();
  c.Tick();
  EXPECT_TRUE(c.Events(ev::kCollided).empty());
  for (int i = 0; i < 4; ++i) c.Tick();  // up into the ring's top band
  EXPECT_EQ(c.Events(ev::kCollided).size(), 1u);
}

TEST(CanvasReentrancy, AHandlerMayDestroyTheSteppingSpriteAndCreateAnother) {
  Canvas c({Square(10, 270, 1), Square(20)});
  c.Create(kT2, 0, 40);
  const int32_t first = c.Create(kT1, 24, 45);
  const int32_t above = c.Create(kT1, 150, 10);  // steps later in the same tick
  c.Advance(first, Step(2));
  c.Advance(above, Step(2));
  int32_t made = 0;
  c.reply_event = ev::kCollided;
  c.reply = [&]() -> std::optional<int32_t> {
    c.box().DestroySprite(first);
    made = c.Create(kT1, 100, 45);
    c.Advance(made, Step(2));
    return std::nullopt;
  };
  for (int i = 0; i < 3; ++i) c.Tick();
  EXPECT_FALSE(c.box().Find(first).has_value());
  ASSERT_NE(made, 0);
  EXPECT_EQ(c.box().Find(above)->ix, 144);  // never skipped: three steps
  EXPECT_EQ(c.box().StackingOrder(), (std::vector<int32_t>{1, above, made}));
}

TEST(CanvasReentrancy, AHandlerChangingOtherSpritesLeavesEveryOtherVisitInPlace) {
  // Bottom to top: a target (1) and four sprites stepping left 2 pixels at
  // every visit (interval 0): so a sprite skipped by the walk stays where it
  // was, and one visited twice moves 4. Sprite 3 runs into the target in the
  // first tick, and its handler changes the list around it.
  TemplateSpec low = Square(10, 270, 1);
  low.layer = -1;
  struct Position {
    int32_t id, x, y;
    bool operator==(const Position&) const = default;
  };
  struct Case {
    const char* name;
    std::function<void(Canvas&)> handler;
    std::vector<Position> after;  // every sprite, in stacking order
  };
  const auto advance = [](Canvas& c, int32_t id) { c.Advance(id, {.step = 2, .interval = 0}); };
  const Case cases[] = {
      {"destroys a sprite below the stepping one",
       [](Canvas& c) { c.box().DestroySprite(2); },
       {{1, 0, 40}, {3, 19, 45}, {4, 148, 70}, {5, 98, 70}}},
      {"destroys a sprite above the stepping one",
       [](Canvas& c) { c.box().DestroySprite(4); },
       {{1, 0, 40}, {2, 148, 10}, {3, 19, 45}, {5, 98, 70}}},
      {"creates a sprite, which goes on top and is visited in this tick",
       [&](Canvas& c) { advance(c, c.Create(kT1, 60, 20)); },
       {{1, 0, 40}, {2, 148, 10}, {3, 19, 45}, {4, 148, 70}, {5, 98, 70}, {6, 58, 20}}},
      {"creates a sprite in a lower layer, which is not visited in this tick",
       [&](Canvas& c) { advance(c, c.Create(kT3, 60, 80)); },
       {{6, 60, 80}, {1, 0, 40}, {2, 148, 10}, {3, 19, 45}, {4, 148, 70}, {5, 98, 70}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c({Square(10, 270, 1), Square(20), low});
    c.Create(kT2, 0, 40);
    const std::pair<int32_t, int32_t> starts[] = {{150, 10}, {21, 45}, {150, 70}, {100, 70}};
    for (const auto& [x, y] : starts) advance(c, c.Create(kT1, x, y));
    c.reply_event = ev::kCollided;
    c.reply = [&]() -> std::optional<int32_t> {
      k.handler(c);
      return std::nullopt;
    };
    c.Tick();
    ASSERT_EQ(c.Events(ev::kCollided), (std::vector<testing::Seen>{{"e11", {3, 21, 45, 1}}}));
    std::vector<Position> after;
    for (const int32_t id : c.box().StackingOrder()) {
      const SpriteView v = *c.box().Find(id);
      after.push_back({id, v.ix, v.iy});
    }
    EXPECT_EQ(after, k.after);
  }
}

TEST(CanvasReentrancy, AHandlerMayCloseTheWindowInTheMiddleOfATick) {
  Canvas c({Square(10, 270)});
  const int32_t id = c.Create(kT1, 100, 40);
  c.Create(kT1, 120, 40);
  c.box().AutoAdvance(id, Step(2));
  c.reply_event = ev::kPositionChanging;
  c.reply = [&]() -> std::optional<int32_t> {
    c.backend.RequestClose(c.backend.Windows().at(0));
    return std::nullopt;
  };
  CartoonBox& box = c.box();  // outlives its window, as the environment keeps it
  c.Tick();
  EXPECT_TRUE(c.backend.Windows().empty());
  // The handler ran once, the step went no further, and the sprites went
  // with the window without events of their own.
  EXPECT_EQ(c.Events(ev::kPositionChanging).size(), 1u);
  EXPECT_TRUE(c.Events(ev::kPositionChanged).empty());
  EXPECT_TRUE(c.Events(ev::kWillDestroy).empty());
  EXPECT_EQ(box.sprite_count(), 0u);
  // The timer is gone with the window: later ticks raise nothing at all.
  const size_t seen = c.rec.seen.size();
  c.Tick();
  c.Tick();
  EXPECT_EQ(c.rec.seen.size(), seen);
  box.Tick();  // even when asked directly
  EXPECT_EQ(c.rec.seen.size(), seen);
}

TEST(CanvasDrawing, TransparentAndUnpaintedPixelsShowWhatLiesBelow) {
  // Red square below; above it a sprite with a transparent white middle and
  // a translucent one.
  Canvas c(RedFrameAndHalf());
  c.Create(kT1, 0, 0);
  c.Create(kT2, 0, 0);
  c.Create(kT1, 40, 0);
  c.Create(kT3, 50, 0);  // half over the red one, half over the background
  const platform::PixelView v = c.box().ComposeAll();
  const auto at = [&](int x, int y) { return v.data[y * v.stride + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(10, 10), 0xFF0000u);  // red through the hole
  EXPECT_EQ(at(2, 2), 0x000000u);    // black frame replaces the red
  EXPECT_EQ(at(30, 30), 0xFFFFFFu);  // the white background
  EXPECT_EQ(at(45, 5), 0xFF0000u);
  EXPECT_EQ(at(55, 5), 0x7F0000u);  // black at 50 % over red
  EXPECT_EQ(at(65, 5), 0x7F7F7Fu);  // and over white
}

TEST(CanvasDrawing, PaintingIntoOtherMemoryGivesThePaintedPixelsOpaque) {
  // Opaque, holed and translucent sprites over each other, and one over the
  // canvas's bottom-right corner, on a canvas of 200 x 100.
  Canvas c(RedFrameAndHalf());
  c.Create(kT1, 3, 2);
  c.Create(kT2, 8, 6);
  c.Create(kT3, 15, 10);
  c.Create(kT1, 190, 92);
  struct Case {
    const char* name;
    platform::Rect area;
    bool painted;
  };
  const Case cases[] = {
      {"the whole canvas", {0, 0, 200, 100}, true},
      {"one pixel", {16, 12, 1, 1}, true},
      {"a strip across the sprites", {0, 9, 200, 7}, true},
      {"the bottom-right corner", {185, 90, 15, 10}, true},
      {"over the canvas's edge", {185, 90, 16, 10}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The area at (2, 1) of a target 5 pixels wider and 2 taller.
    constexpr uint32_t kUntouched = 0x12345678;
    const int32_t stride = k.area.width + 5;
    std::vector<uint32_t> target(static_cast<size_t>(stride) * (k.area.height + 2), kUntouched);
    ASSERT_EQ(c.box().PaintInto(k.area, target.data() + stride + 2, stride), k.painted);
    const platform::PixelView v = c.box().Paint(k.area);
    int wrong = 0;
    for (int32_t y = 0; y < k.area.height + 2; ++y) {
      for (int32_t x = 0; x < stride; ++x) {
        const bool inside =
            k.painted && x >= 2 && x < 2 + k.area.width && y >= 1 && y < 1 + k.area.height;
        const uint32_t expected =
            inside ? v.data[(k.area.y + y - 1) * v.stride + k.area.x + x - 2] : kUntouched;
        wrong += target[y * stride + x] != expected || (inside && expected >> 24 != 0xFF);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(CanvasTemplates, ATemplateWithTextAndAPictureShowsOnlyItsText) {
  TemplateSpec both{.picture = testing::SolidGif(50, 50), .text = "Ab"};
  TemplateSpec text{.text = "Ab"};
  Canvas c({both, text});
  const int32_t from_both = c.Create(kT1, 0, 0);
  const int32_t from_text = c.Create(kT2, 0, 60);
  const SpriteView a = *c.box().Find(from_both);
  const SpriteView b = *c.box().Find(from_text);
  ASSERT_GT(b.width, 0);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_NE(a.width, 50);
  // The same pixels in both places: the text, and nothing of the black
  // picture around it.
  const platform::PixelView v = c.box().ComposeAll();
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 50; ++x) {
      const bool inside = x < b.width && y < b.height;
      const uint32_t expected = inside ? v.data[(60 + y) * v.stride + x] : 0xFFFFFFFFu;
      ASSERT_EQ(v.data[y * v.stride + x], expected) << x << "," << y;
    }
  }
}

// A zoomed template lets its picture's own frames go once its sprites take
// the zoomed ones; a sprite made after its zoom changed back draws the
// picture again, decoded with the transparency it was first decoded with.
TEST(CanvasTemplates, AZoomChangedLaterDrawsThePictureAsFirstDecoded) {
  namespace op = def::object_prop;
  TemplateSpec red{.picture = testing::SolidGif(20, 20, 2)};
  TemplateSpec holed{
      .picture = testing::MakeGif(
          20, 20, [](int x, int y) { return (x >= 5 && x < 15 && y >= 5 && y < 15) ? 0 : 1; }),
      .zoom = 500};
  holed.transparent = 0x00FFFFFF;  // white: the hole
  Canvas c({red, holed});
  const int32_t zoomed = c.Create(kT2, 100, 0);
  EXPECT_EQ(c.box().Find(zoomed)->width, 10);
  c.env->WriteProperty(kWin, kT2, op::kZoom, -1, 1000);
  c.Create(kT1, 0, 0);
  const int32_t whole = c.Create(kT2, 0, 0);
  EXPECT_EQ(c.box().Find(whole)->width, 20);
  c.env->WriteProperty(kWin, kT2, op::kZoom, -1, 500);
  EXPECT_EQ(c.box().Find(c.Create(kT2, 100, 50))->width, 10);
  const platform::PixelView v = c.box().ComposeAll();
  const auto at = [&](int x, int y) { return v.data[y * v.stride + x] & 0xFFFFFFu; };
  EXPECT_EQ(at(2, 2), 0x000000u);    // the picture's black
  EXPECT_EQ(at(10, 10), 0xFF0000u);  // red through its hole
  EXPECT_EQ(at(101, 1), 0x000000u);  // the zoomed ones, before and after
  EXPECT_EQ(at(101, 51), 0x000000u);
}

// Counts the repaints a canvas forces.
class CountingBackend final : public platform::HeadlessBackend {
 public:
  void UpdateNow(platform::NativeControl* c) override {
    ++forced;
    HeadlessBackend::UpdateNow(c);
  }
  int forced = 0;
};

TEST(CanvasPainting, EachEnvironmentKeepsItsOwnRepaintClock) {
  // Two programs in one process, at the same virtual time: a forced repaint
  // of one canvas does not put off the other's.
  CountingBackend first, second;
  DefinitionBuilder builder;
  builder.Canvas(kBox, 200, 100);
  Environment one(first, builder.Set(), {});
  Environment two(second, builder.Set(), {});
  RegisterCanvasKinds(one);
  RegisterCanvasKinds(two);
  one.LoadWindow(kWin);
  two.LoadWindow(kWin);
  first.Advance(10);
  second.Advance(10);
  EXPECT_EQ(first.forced, 1);
  EXPECT_EQ(second.forced, 1);
  // Within the next 100 ms neither forces another; then each does again.
  first.Advance(100);
  second.Advance(100);
  EXPECT_EQ(first.forced, 1);
  EXPECT_EQ(second.forced, 1);
  first.Advance(10);
  EXPECT_EQ(first.forced, 2);
  EXPECT_EQ(second.forced, 1);
}

TEST(CanvasPainting, AnOpaqueSpriteLeavesNothingBehindWhicheverWayItMoves) {
  // The background is not drawn under a sprite that hides it whole: what it
  // leaves must be drawn again, on every side, and a sprite with a hole is
  // not one that hides it.
  const auto hole = [](int x, int y) { return x >= 3 && x < 7 && y >= 3 && y < 7; };
  TemplateSpec holed{
      .picture = testing::MakeGif(10, 10, [&](int x, int y) { return hole(x, y) ? 0 : 2; })};
  holed.auto_trans = false;
  holed.transparent = 0x00FFFFFF;
  for (const bool with_hole : {false, true}) {
    for (const int32_t angle : {0, 90, 180, 270}) {
      SCOPED_TRACE(::testing::Message() << "hole " << with_hole << ", angle " << angle);
      TemplateSpec settings =
          with_hole ? holed : TemplateSpec{.picture = testing::SolidGif(10, 10, 2)};
      settings.angle = angle;
      Canvas c({settings});
      const int32_t id = c.Create(kT1, 90, 45);
      c.Advance(id, Step(3));
      for (int tick = 0; tick < 3; ++tick) {
        c.Tick();
        const SpriteView at = *c.box().Find(id);
        const platform::PixelView v = c.box().ComposeAll();
        int wrong = 0;
        for (int32_t y = 0; y < v.height; ++y) {
          for (int32_t x = 0; x < v.width; ++x) {
            const uint32_t p = v.data[y * v.stride + x] & 0xFFFFFFu;
            const int32_t fx = x - at.ix, fy = y - at.iy;
            const bool red =
                fx >= 0 && fx < 10 && fy >= 0 && fy < 10 && !(with_hole && hole(fx, fy));
            wrong += p != (red ? 0xFF0000u : 0xFFFFFFu);
          }
        }
        EXPECT_EQ(wrong, 0) << "tick " << tick;
      }
    }
  }
}

TEST(CanvasPainting, AroundACoverTheBufferAndTheCoverShowWhatComposingDraws) {
  // A backend that keeps lasting pixels may be handed one opaque sprite's
  // part of an area instead of having it drawn in the buffer: only where
  // nothing is drawn over that sprite, and the two together must show what
  // composing all of the area shows.
  const auto hole = [](int x, int y) { return x >= 3 && x < 7 && y >= 3 && y < 7; };
  TemplateSpec holed{
      .picture = testing::MakeGif(10, 10, [&](int x, int y) { return hole(x, y) ? 0 : 1; })};
  holed.transparent = 0x00FFFFFF;
  const TemplateSpec black = Square(10), other{.picture = testing::SolidGif(10, 10, 3)};
  TemplateSpec glass = black;
  glass.alpha = 50;
  struct Sprite {
    ControlNumber from;
    int32_t x, y;
    bool visible = true;
  };
  struct Case {
    const char* name;
    std::vector<TemplateSpec> templates;
    std::vector<Sprite> sprites;  // bottom first
    platform::Rect area;
    platform::Rect cover;  // expected, empty: none
    int32_t from_x = 0, from_y = 0;
  };
  const Case cases[] = {
      {"alone", {black}, {{kT1, 40, 30}}, {35, 25, 20, 20}, {40, 30, 10, 10}},
      {"cut by the area", {black}, {{kT1, 40, 30}}, {45, 33, 20, 4}, {45, 33, 5, 4}, 5, 3},
      {"cut by the canvas", {black}, {{kT1, 195, 95}}, {190, 90, 10, 10}, {195, 95, 5, 5}},
      {"under another", {black, holed}, {{kT1, 40, 30}, {kT2, 45, 35}}, {35, 25, 25, 25}, {}},
      {"over another",
       {holed, other},
       {{kT1, 40, 30}, {kT2, 45, 35}},
       {35, 25, 25, 25},
       {45, 35, 10, 10}},
      {"under a hidden one",
       {black, holed},
       {{kT1, 40, 30}, {kT2, 45, 35, false}},
       {35, 25, 25, 25},
       {40, 30, 10, 10}},
      {"beside another",
       {black, holed},
       {{kT1, 40, 30}, {kT2, 50, 30}},
       {35, 25, 30, 20},
       {40, 30, 10, 10}},
      {"translucent", {glass}, {{kT1, 40, 30}}, {35, 25, 20, 20}, {}},
      {"with a hole", {holed}, {{kT1, 40, 30}}, {35, 25, 20, 20}, {}},
  };
  // Equal serials must mean equal pixels, across every canvas and frame.
  std::vector<std::pair<uint64_t, std::vector<uint32_t>>> seen;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(k.templates);
    for (const Sprite& s : k.sprites) c.Create(s.from, s.x, s.y, s.visible);
    platform::PaintCover cover;
    const platform::PixelView v = c.box().PaintAround(k.area, &cover);
    EXPECT_EQ(cover.rect, k.cover);
    // The buffer's area with the cover laid on it, then the whole composed.
    std::vector<uint32_t> shown;
    for (int32_t y = k.area.y; y < k.area.y + k.area.height; ++y) {
      for (int32_t x = k.area.x; x < k.area.x + k.area.width; ++x) {
        uint32_t p = x < v.width && y < v.height ? v.data[y * v.stride + x] : 0;
        if (!platform::Empty(platform::Intersect(cover.rect, {x, y, 1, 1}))) {
          const platform::PixelView& src = cover.source.pixels;
          p = src.data[(cover.from_y + y - cover.rect.y) * src.stride + cover.from_x + x -
                       cover.rect.x];
        }
        shown.push_back(p);
      }
    }
    if (!platform::Empty(cover.rect)) {
      EXPECT_EQ(cover.from_x, k.from_x);
      EXPECT_EQ(cover.from_y, k.from_y);
      const platform::PixelView& src = cover.source.pixels;
      const std::vector<uint32_t> pixels(src.data, src.data + src.height * src.stride);
      for (const auto& [serial, earlier] : seen) {
        if (serial == cover.source.serial) {
          EXPECT_EQ(pixels, earlier) << "serial " << serial;
        }
      }
      seen.push_back({cover.source.serial, pixels});
      // The same frame shown again keeps its serial.
      platform::PaintCover again;
      c.box().PaintAround(k.area, &again);
      EXPECT_EQ(again.source.serial, cover.source.serial);
    }
    const platform::PixelView all = c.box().ComposeAll();
    std::vector<uint32_t> composed;
    for (int32_t y = k.area.y; y < k.area.y + k.area.height; ++y) {
      for (int32_t x = k.area.x; x < k.area.x + k.area.width; ++x) {
        composed.push_back(x < all.width && y < all.height ? all.data[y * all.stride + x] : 0);
      }
    }
    EXPECT_EQ(shown, composed);
  }
}

TEST(CanvasPainting, ATickRecomposesOnlyWhatChanged) {
  Canvas c({Square(10, 270)});
  const int32_t id = c.Create(kT1, 150, 40);
  c.Advance(id, Step(2));
  c.Tick();
  c.Tick();
  const uint64_t before = c.backend.painted_pixels();
  c.Tick();
  const uint64_t painted = c.backend.painted_pixels() - before;
  EXPECT_GT(painted, 0u);
  EXPECT_LE(painted, 12u * 10u);  // old and new place of a 10 x 10 sprite, merged
}

}  // namespace
}  // namespace corvelin
