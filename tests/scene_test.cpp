// The scene as the program runs it: the real window definition, the scene
// controller and the canvas, on the headless backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

#include "app/start.h"
#include "assets/assets.h"
#include "definition/kinds.h"
#include "definition/main_window.h"
#include "runtime/cartoon_box.h"
#include "runtime/environment.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/trace.h"
#include "scene/scene.h"
#include "tests/support/fixtures.h"

namespace corvelin {
namespace {

using namespace def;

// The program on a headless backend, with the collision handler wrapped so
// that a test can look at each contact as it happens.
struct Scene {
  explicit Scene(platform::HeadlessConfig config = {},
                 std::span<const WindowDef* const> windows = ProgramWindows())
      : backend(config) {
    std::vector<HandlerEntry> handlers = scene::Handlers();
    for (HandlerEntry& h : handlers) {
      if (h.name != kCollisionHandler) continue;
      h.fn = [this, inner = h.fn](std::span<const int32_t> args) {
        if (on_contact) on_contact(args);
        return inner(args);
      };
    }
    env = std::make_unique<Environment>(backend, windows, std::move(handlers));
    RegisterCanvasKinds(*env);
    env->MakeCurrent();
    env->Init();
    scene::InitGlobals();
    env->LoadWindow(kMainWindow);
  }
  CartoonBox& canvas() { return CanvasOrFatal(*env, kMainWindow, kCanvas1); }
  SpriteView Sprite(int32_t id) {
    auto v = canvas().Find(id);
    EXPECT_TRUE(v.has_value()) << "sprite " << id;
    return v.value_or(SpriteView{});
  }

  platform::HeadlessBackend backend;
  std::unique_ptr<Environment> env;
  std::function<void(std::span<const int32_t>)> on_contact;
};

// The settings the window, the canvas and the templates are built with, those
// the definition names and those it leaves at their kind's defaults alike.
TEST(SceneDefinition, TheWindowCanvasAndTemplatesHoldTheirSettings) {
  Scene s;
  struct Case {
    ControlNumber control;
    int32_t index;
    int32_t expected;
  };
  namespace wp = window_prop;
  namespace bp = box_prop;
  namespace op = object_prop;
  const Case numbers[] = {
      {kWindowItself, wp::kBorderStyle, 2},
      {kWindowItself, wp::kBackColor, static_cast<int32_t>(kNoColour)},
      {kWindowItself, wp::kControlBox, 1},
      {kWindowItself, wp::kMaxButton, 0},
      {kWindowItself, wp::kMinButton, 1},
      {kWindowItself, wp::kStartPosition, 1},
      {kWindowItself, wp::kMovable, 1},
      {kWindowItself, wp::kEscCloses, 1},
      {kWindowItself, wp::kShowInTaskbar, 1},
      {kWindowItself, wp::kTopmost, 0},
      {kCanvas1, bp::kBorder, 0},
      {kCanvas1, bp::kBackColor, 0x00FFFFFF},
      {kObject1, op::kAutoGetTransColor, 1},
      {kObject1, op::kPlayGIF, 1},
      {kObject1, op::kZoom, 1000},
      {kObject1, op::kCollideAllowed, 1},
      {kObject1, op::kType, 0},
      {kObject2, op::kAutoGetTransColor, 1},
      {kObject2, op::kPlayGIF, 1},
      {kObject2, op::kZoom, 350},
      {kObject2, op::kAngle, 270},
      {kObject2, op::kCollideAllowed, 1},
      {kObject2, op::kType, 1},
      {kObject3, op::kTextColor, 0x0000FF},
      {kObject3, op::kAutoGetTransColor, 0},
      {kObject3, op::kPlayGIF, 0},
      {kObject3, op::kCollideAllowed, 0},
  };
  for (const Case& c : numbers) {
    EXPECT_EQ(s.env->ReadProperty(kMainWindow, c.control, c.index, -1), c.expected)
        << std::hex << c.control << std::dec << " property " << c.index;
  }
  const auto bytes = [&](ControlNumber c, int32_t index) {
    return s.env->ComponentOrFatal(kMainWindow, c).Own(index).bytes;
  };
  EXPECT_EQ(bytes(kWindowItself, wp::kCaption), "Corvelin");
  EXPECT_EQ(bytes(kObject1, op::kPicture), assets::PictureA());
  EXPECT_EQ(bytes(kObject2, op::kPicture), assets::PictureB());
  EXPECT_EQ(bytes(kObject3, op::kText).size(), 78u);
  EXPECT_EQ(bytes(kObject3, op::kPicture), "");
}

TEST(SceneLayout, FollowsTheWidthTheWindowWasGranted) {
  struct Case {
    int32_t screen;
    int32_t max_width;  // 0: the whole screen is granted
    int32_t width, traveller_x, text_x;
  };
  const Case cases[] = {
      {1920, 0, 1920, 1770, 660}, {1024, 0, 1024, 874, 212}, {1365, 0, 1365, 1215, 382},
      {599, 0, 599, 449, 0},      {597, 0, 597, 447, -1},    {1920, 1500, 1500, 1350, 450},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "screen " << c.screen << " max " << c.max_width);
    platform::HeadlessConfig config;
    config.screen = {c.screen, 1080};
    config.max_width = c.max_width;
    Scene s(config);
    const platform::Rect window = s.backend.WindowRect(s.backend.Windows().at(0));
    EXPECT_EQ(window, (platform::Rect{0, (1080 - 400) / 2, c.width, 400}));
    EXPECT_EQ(s.canvas().size(), (platform::Size{c.width, 400}));
    EXPECT_EQ(s.canvas().StackingOrder(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(scene::MovingSpriteId(), 2);
    EXPECT_EQ(s.Sprite(1).ix, 0);
    EXPECT_EQ(s.Sprite(1).iy, 120);
    EXPECT_EQ(s.Sprite(2).ix, c.traveller_x);
    EXPECT_EQ(s.Sprite(2).iy, 150);
    EXPECT_TRUE(s.Sprite(2).advancing);
    EXPECT_EQ(s.Sprite(3).ix, c.text_x);
    EXPECT_EQ(s.Sprite(3).iy, 350);
    EXPECT_EQ(s.Sprite(1).width, 150);
    EXPECT_EQ(s.Sprite(2).width, 140);
    EXPECT_EQ(s.Sprite(2).height, 140);
  }
}

TEST(SceneRun, TravelsTwoPixelsPerTickAndRespawnsOnEachContact) {
  Scene s;
  std::vector<std::vector<int32_t>> contacts;
  std::vector<int32_t> x_at_contact;
  s.on_contact = [&](std::span<const int32_t> args) {
    contacts.emplace_back(args.begin(), args.end());
    x_at_contact.push_back(s.Sprite(args[0]).ix);
  };
  // Each tick the traveller moves exactly 2 to the left along y = 150.
  int32_t last_id = 2, last_x = s.Sprite(2).ix;
  int steps = 0;
  std::set<size_t> picture_frames, traveller_frames;
  s.backend.SetObserver([&](uint32_t) {
    const int32_t id = scene::MovingSpriteId();
    const SpriteView v = s.Sprite(id);
    EXPECT_EQ(v.iy, 150);
    if (id == last_id) {
      EXPECT_EQ(v.ix, last_x - 2);
      ++steps;
    } else {
      EXPECT_EQ(v.ix, 1770);  // a new traveller at the start, not moved yet
    }
    last_id = id;
    last_x = v.ix;
    picture_frames.insert(s.Sprite(1).frame);
    traveller_frames.insert(v.frame);
  });
  s.backend.Advance(20000);

  ASSERT_GE(contacts.size(), 2u);
  for (size_t i = 0; i < contacts.size(); ++i) {
    // Ids 1 to 3 are the first three sprites; respawns get 4, 5, 6...
    const int32_t mover = i == 0 ? 2 : static_cast<int32_t>(i + 3);
    EXPECT_EQ(contacts[i][0], mover);
    EXPECT_EQ(contacts[i][1], x_at_contact[i] + 2);  // the position before the step
    EXPECT_EQ(contacts[i][2], 150);
    EXPECT_EQ(contacts[i][3], 1);  // the picture, never the text
  }
  EXPECT_EQ(scene::MovingSpriteId(), static_cast<int32_t>(contacts.size()) + 3);
  EXPECT_FALSE(s.canvas().Find(2).has_value());
  EXPECT_EQ(s.canvas().sprite_count(), 3u);
  // The picture and the text stay where they were and keep animating.
  EXPECT_EQ(s.Sprite(1).ix, 0);
  EXPECT_EQ(s.Sprite(1).iy, 120);
  EXPECT_EQ(s.Sprite(3).ix, 660);
  EXPECT_EQ(picture_frames.size(), 17u);
  EXPECT_EQ(traveller_frames.size(), 20u);
  EXPECT_GT(steps, 1000);
}

TEST(SceneRun, BothPicturesShowTheirFramesInOrderAndWrapToTheFirst) {
  // The portrait: 17 frames, the last one shown for 300 ms and the others
  // for 60 ms. The figure: 20 frames of 80 ms.
  const auto frames = [](int32_t id) -> size_t { return id == 1 ? 17 : 20; };
  const auto delay = [](int32_t id, size_t frame) -> uint32_t {
    if (id != 1) return 80;
    return frame == 16 ? 300 : 60;
  };
  Scene s;
  // Per sprite: each frame it showed, in order, with the time it came up.
  // The portrait and the first traveller come up with frame 0 at time 0.
  std::map<int32_t, std::vector<std::pair<size_t, uint32_t>>> shown;
  shown[1] = {{0, 0}};
  shown[2] = {{0, 0}};
  s.backend.SetObserver([&](uint32_t now) {
    for (const int32_t id : {1, scene::MovingSpriteId()}) {
      auto& seen = shown[id];
      const size_t frame = s.Sprite(id).frame;
      if (seen.empty() || seen.back().first != frame) seen.push_back({frame, now});
    }
  });
  s.backend.Advance(12000);

  ASSERT_GE(shown.size(), 3u) << "no traveller after the first";
  std::map<bool, int> wraps;  // portrait or figure
  for (const auto& [id, seen] : shown) {
    SCOPED_TRACE(::testing::Message() << "sprite " << id);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().first, 0u);
    for (size_t i = 1; i < seen.size(); ++i) {
      const auto [before, since] = seen[i - 1];
      ASSERT_EQ(seen[i].first, (before + 1) % frames(id)) << "after frame " << before;
      EXPECT_EQ(seen[i].second - since, delay(id, before)) << "frame " << before;
      if (seen[i].first == 0) ++wraps[id == 1];
    }
  }
  EXPECT_GE(wraps[true], 2);
  EXPECT_GE(wraps[false], 2);
}

TEST(SceneRun, ACollisionFromAnotherSpriteChangesNothing) {
  Scene s;
  const std::vector<int32_t> before = s.canvas().StackingOrder();
  scene::OnCollision(1, 0, 120, 2);
  scene::OnCollision(3, 0, 0, 1);
  EXPECT_EQ(s.canvas().StackingOrder(), before);
  EXPECT_EQ(scene::MovingSpriteId(), 2);
}

TEST(SceneRun, APictureWithNothingSolidInTheBandLetsTheTravellerLeaveAndStop) {
  // 动画物体1 with a picture whose figure lies only in its top 20 rows, above
  // the rows the traveller crosses.
  const std::string picture = testing::MakeGif(
      150, 150, [](int, int y) { return y < 20 ? 1 : 0; }, 0);
  std::vector<ComponentDef> components(MainWindow().components.begin(),
                                       MainWindow().components.end());
  std::vector<PropertyValue> object1;
  for (ComponentDef& c : components) {
    if (c.number != kObject1) continue;
    for (const PropertyValue& v : c.values) {
      object1.push_back(v.property == object_prop::kPicture
                            ? PropertyValue{v.property, Value::Blob(picture)}
                            : v);
    }
    c.values = object1;
  }
  const WindowDef window{kMainWindow, components};
  const WindowDef* const set[] = {&window};

  Scene s({}, set);
  int contacts = 0;
  s.on_contact = [&](std::span<const int32_t>) { ++contacts; };
  s.backend.Advance(15000);
  EXPECT_EQ(contacts, 0);
  const SpriteView traveller = s.Sprite(2);
  EXPECT_FALSE(traveller.advancing);
  EXPECT_EQ(traveller.ix, -140);  // the first step after which nothing of it is inside
  EXPECT_EQ(scene::MovingSpriteId(), 2);
  EXPECT_EQ(s.canvas().sprite_count(), 3u);
}

// The trace is a contract: its first lines for the default screen, the steps
// of the traveller, and the first contact with the respawn it causes.
TEST(SceneTrace, RecordsTheLayoutTheStepsAndTheFirstRespawnInTheDocumentedFormat) {
  const std::string path = ::testing::TempDir() + "corvelin_trace_test.jsonl";
  // The traveller reaches the portrait's right edge (x 149) after about 810
  // ticks of 10 ms; a second contact would take as long again.
  constexpr uint32_t kCloseAt = 10000;
  platform::HeadlessBackend backend;
  backend.At(kCloseAt, [&] { backend.RequestClose(backend.Windows().at(0)); });
  {
    std::string error;
    std::unique_ptr<Trace> trace = Trace::Open(path, "test", &error);
    ASSERT_TRUE(trace) << error;
    EXPECT_EQ(app::RunProgram(backend, trace.get()), 0);
    EXPECT_TRUE(trace->ok());
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  const std::string expected =
      R"({"t":0,"op":"event","source":"0x06010000","event":0,"args":[],"handled":true}
{"t":0,"op":"write","control":"0x06010000","prop":2,"value":1920}
{"t":0,"op":"event","source":"0x06010000","event":4,"args":[],"handled":false}
{"t":0,"op":"read","control":"0x06010000","prop":2,"value":1920}
{"t":0,"op":"write","control":"0x16010002","prop":2,"value":1920}
{"t":0,"op":"write","control":"0x06010000","prop":0,"value":0}
{"t":0,"op":"event","source":"0x06010000","event":3,"args":[],"handled":false}
{"t":0,"op":"create","id":1,"template":"动画物体1","x":0,"y":120}
{"t":0,"op":"read","control":"0x06010000","prop":2,"value":1920}
{"t":0,"op":"create","id":2,"template":"动画物体2","x":1770,"y":150}
{"t":0,"op":"read","control":"0x06010000","prop":2,"value":1920}
{"t":0,"op":"create","id":3,"template":"动画物体3","x":660,"y":350}
{"t":0,"op":"advance","id":2,"step":2,"interval":2}
{"t":0,"op":"event","source":"0x06010000","event":3,"args":[],"handled":false}
{"t":0,"op":"event","source":"0x06010000","event":4,"args":[],"handled":false}
{"t":0,"op":"show"}
)";
  const std::string got = text.str();
  EXPECT_EQ(got.substr(0, expected.size()), expected);
  EXPECT_NE(got.find(R"({"t":10,"op":"move","id":2,"x":1768,"y":150})"), std::string::npos);
  EXPECT_NE(got.find(R"({"t":20,"op":"move","id":2,"x":1766,"y":150})"), std::string::npos);

  // The one contact before the window closed, and the x the traveller had
  // before the step that made it.
  const std::string contact = R"("op":"event","source":"0x16010002","event":11,"args":[2,)";
  const size_t at = got.find(contact);
  ASSERT_NE(at, std::string::npos) << "no contact";
  EXPECT_EQ(got.find(contact, at + 1), std::string::npos) << "a second contact";
  const int32_t before = std::stoi(got.substr(at + contact.size()));
  // The traveller's square meets the portrait (x 0 to 149) from the right.
  const int32_t x = before - 2;
  ASSERT_LE(x, 149);
  ASSERT_GT(x, -140);
  // It left 1770 at the first tick (10 ms) and moved 2 at every tick since.
  const uint32_t t = static_cast<uint32_t>(1770 - x) / 2 * 10;
  const auto lines = [](std::initializer_list<std::string> list) {
    std::string all;
    for (const std::string& line : list) all += line + "\n";
    return all;
  };
  const std::string when = std::to_string(t), where = std::to_string(x);
  const std::string later = std::to_string(t + 10);
  const std::string respawn = lines({
      // The step that makes the contact, and the contact itself.
      R"({"t":)" + when + R"(,"op":"event","source":"0x16010002","event":8,"args":[2,)" + where +
          R"(,150],"handled":false})",
      R"({"t":)" + when + R"(,"op":"move","id":2,"x":)" + where + R"(,"y":150})",
      R"({"t":)" + when + R"(,"op":"event","source":"0x16010002","event":9,"args":[2,)" + where +
          R"(,150],"handled":false})",
      R"({"t":)" + when + R"(,"op":"event","source":"0x16010002","event":11,"args":[2,)" +
          std::to_string(before) + R"(,150,1],"handled":true})",
      // The collision handler: sprite 2 goes, sprite 4 starts at
      // (W - 150, 150) and advances 2 every 2 ms.
      R"({"t":)" + when +
          R"(,"op":"event","source":"0x16010002","event":10,"args":[2],"handled":false})",
      R"({"t":)" + when + R"(,"op":"destroy","id":2})",
      R"({"t":)" + when + R"(,"op":"read","control":"0x06010000","prop":2,"value":1920})",
      R"({"t":)" + when + R"(,"op":"create","id":4,"template":"动画物体2","x":1770,"y":150})",
      R"({"t":)" + when + R"(,"op":"advance","id":4,"step":2,"interval":2})",
      // Its first step comes with the next tick.
      R"({"t":)" + later +
          R"(,"op":"event","source":"0x16010002","event":8,"args":[4,1768,150],"handled":false})",
      R"({"t":)" + later + R"(,"op":"move","id":4,"x":1768,"y":150})",
  });
  const size_t block = got.find(respawn);
  ASSERT_NE(block, std::string::npos) << "expected around the contact at " << t << " ms:\n"
                                      << respawn << "got:\n"
                                      << got.substr(at > 600 ? at - 600 : 0, 2 * respawn.size());
  EXPECT_EQ(got.find(R"("op":"move","id":2,)", block + respawn.size()), std::string::npos)
      << "sprite 2 moved after it was destroyed";

  const std::string tail = R"({"t":)" + std::to_string(kCloseAt) +
                           R"(,"op":"exit","code":0})"
                           "\n";
  ASSERT_GE(got.size(), tail.size());
  EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
}

}  // namespace
}  // namespace corvelin
