// The run time's operations on the headless backend: building a window,
// property reads and writes, event delivery, closing and the end processing.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>

#include "definition/kinds.h"
#include "runtime/cartoon_box.h"
#include "runtime/environment.h"
#include "runtime/platform/headless/headless.h"
#include "tests/support/fixtures.h"

namespace corvelin {
namespace {

using testing::DefinitionBuilder;
using testing::Recorder;
namespace we = def::window_event;

// The window and the control standing for the window itself come from the builder; kBox is the
// canvas every Fixture builds, 496 by 400, and the control that the death messages below name as
// 0x16010002.
constexpr WindowNumber kWin = DefinitionBuilder::kWindow;
constexpr ControlNumber kSelf = DefinitionBuilder::kSelf;
constexpr ControlNumber kBox = 0x16010002;

#ifdef _WIN32
constexpr int kFatalExit = -1;
#else
// On POSIX an exit status keeps only its low 8 bits, so an exit with -1 is seen by the parent as
// 255.
constexpr int kFatalExit = 255;  // -1 as the process's exit status
#endif

// How many times CountingEnd ran; each close path in the Shutdown test resets it before
// registering the routine.
int g_end_runs = 0;
void CountingEnd() {
  ++g_end_runs;
}
// Registered in the death tests: had an end routine run, the child would exit with 3 instead of
// kFatalExit, so the expected exit code also proves that no end routine ran. std::_Exit skips
// atexit handlers and destructors.
void ExitingEnd() {
  std::_Exit(3);
}

// A headless backend, a definition that binds six window events to recorder handlers of the same
// names, and a 496 by 400 canvas. Builder changes must come before Make, which takes builder.Set()
// at that moment.
struct Fixture {
  explicit Fixture(platform::HeadlessConfig config = {}) : backend(config) {
    builder.BindWindow(we::kCreated, "created")
        .BindWindow(we::kMoved, "moved")
        .BindWindow(we::kResized, "resized")
        .BindWindow(we::kWillClose, "query12")
        .BindWindow(we::kMayClose, "query1")
        .BindWindow(we::kDestroyed, "destroyed")
        .Canvas(kBox, 496, 400);
  }
  // Builds a fresh Environment on each call, with the six fixture handlers first and any extra
  // ones after them, then makes it current so that free operations reach it.
  Environment& Make(std::vector<HandlerEntry> extra = {}) {
    std::vector<HandlerEntry> handlers = {rec.Handler("created"), rec.Handler("moved"),
                                          rec.Handler("resized"), rec.Handler("query12"),
                                          rec.Handler("query1"),  rec.Handler("destroyed")};
    for (auto& h : extra) handlers.push_back(std::move(h));
    env = std::make_unique<Environment>(backend, builder.Set(), std::move(handlers));
    // Without this the canvas cannot be built: the last FatalErrorDeathTest about kinds shows
    // LoadWindow dying with "unknown kind 'CartoonBox'".
    RegisterCanvasKinds(*env);
    env->MakeCurrent();
    return *env;
  }
  // Null once the window has been destroyed, which the close-query test relies on.
  platform::NativeWindow* Window() { return backend.FindWindowByCaption("Test"); }

  platform::HeadlessBackend backend;
  DefinitionBuilder builder;
  Recorder rec;
  std::unique_ptr<Environment> env;
};

TEST(LoadWindow, RaisesCreatedMovedResizedOnceBeforeShowingAndHoldsEventsWhileBuilding) {
  // The system grants a new window only 400 pixels of width and honours the
  // stored width when it is asked again, so building resizes the window:
  // that resize happens while delivery is held back and reaches no handler.
  platform::HeadlessConfig config;
  // The created window is 400 wide; building then asks again for the stored outer width of 506,
  // which the headless system honours.
  config.width_at_creation = 400;
  Fixture f(config);
  Environment& env = f.Make();
  std::vector<bool> visible_at_call;
  // Records whether the window was visible at each handler call, so an all-false list shows every
  // event came before the show.
  f.rec.on_call = [&](const std::string&) {
    visible_at_call.push_back(f.backend.Info(f.Window())->visible);
  };
  env.Init();
  env.LoadWindow(kWin);
  EXPECT_EQ(f.rec.Names(), (std::vector<std::string>{"created", "moved", "resized"}));
  EXPECT_EQ(visible_at_call, (std::vector<bool>{false, false, false}));
  const auto* info = f.backend.Info(f.Window());
  // The resize to 506 took effect even though no "resized" call beyond the first reached the
  // recorder.
  EXPECT_EQ(info->outer.width, 506);  // the resize did happen
  EXPECT_TRUE(info->visible);
  EXPECT_TRUE(info->active);
  EXPECT_EQ(info->show_count, 1);

  // Loading it again only activates it.
  env.LoadWindow(kWin);
  // Still the three calls from the first load: loading again raises no events.
  EXPECT_EQ(f.rec.seen.size(), 3u);
  EXPECT_EQ(f.backend.Info(f.Window())->show_count, 1);
}

TEST(LoadWindow, CentresOnThePrimaryScreenTruncatingTowardZero) {
  struct Case {
    platform::Size screen;
    platform::Rect expected;
  };
  // The left edge is (screen width - 506) / 2 and the top (screen height - 400) / 2, truncated
  // toward zero: for 1920 by 1080 that is 1414 / 2 = 707 and 680 / 2 = 340; for 300 by 200 it is
  // -206 / 2 = -103 and -200 / 2 = -100.
  const Case cases[] = {
      {{1920, 1080}, {707, 340, 506, 400}},
      {{1024, 768}, {259, 184, 506, 400}},
      {{505, 399}, {0, 0, 506, 400}},  // (505 - 506) / 2 and (399 - 400) / 2 are 0
      {{300, 200}, {-103, -100, 506, 400}},
  };
  for (const Case& c : cases) {
    platform::HeadlessConfig config;
    config.screen = c.screen;
    Fixture f(config);
    f.Make().LoadWindow(kWin);
    EXPECT_EQ(f.backend.WindowRect(f.Window()), c.expected)
        << c.screen.width << "x" << c.screen.height;
  }
}

TEST(LoadWindow, BuildsControlsHiddenAndShowsOnlyVisibleOnes) {
  Fixture f;
  f.builder.Template(0x16010003, {.picture = testing::SolidGif(4, 4)});
  f.Make().LoadWindow(kWin);
  const auto controls = f.backend.Controls(f.Window());
  // Only the canvas gets a native control; the template exists in the definition but not in the
  // backend.
  ASSERT_EQ(controls.size(), 1u);  // templates have no window of their own
  EXPECT_TRUE(f.backend.ControlVisible(controls[0]));
  EXPECT_EQ(f.backend.ControlRect(controls[0]), (platform::Rect{0, 0, 496, 400}));
  // The template's Visible property reads 0 although it was never hidden explicitly.
  EXPECT_EQ(f.env->ReadProperty(kWin, 0x16010003, def::kPropVisible, -1), 0);
}

TEST(LoadWindow, StoredValuesReplaceTheKindsDefaultsOfExactlyThePropertiesTheyName) {
  namespace wp = def::window_prop;
  namespace op = def::object_prop;
  constexpr ControlNumber kTemplate = 0x16010003;
  Fixture f;
  // Out of index order on purpose.
  f.builder.WindowValue(wp::kHelpContext, def::Value::Int(77))
      .WindowValue(wp::kBorderStyle, def::Value::Int(3))
      .Template(kTemplate, {.picture = testing::SolidGif(4, 4), .zoom = 350, .type = 5});
  Environment& env = f.Make();
  env.LoadWindow(kWin);
  struct Case {
    ControlNumber control;
    int32_t index;
    int32_t expected;
  };
  // The first two rows are the stored values; every other row is the default of its kind, which
  // the stored values must leave alone.
  const Case cases[] = {
      {kSelf, wp::kBorderStyle, 3},
      {kSelf, wp::kHelpContext, 77},
      {kSelf, wp::kPictureMode, 1},
      {kSelf, wp::kStartPosition, 1},
      {kSelf, wp::kEscCloses, 1},
      {kSelf, wp::kShowInTaskbar, 1},
      {kSelf, wp::kTopmost, 0},
      {kBox, def::box_prop::kDrawRop2, 12},
      {kTemplate, op::kZoom, 350},
      {kTemplate, op::kType, 5},
      {kTemplate, op::kTrendColor, 0xFFFFFF},
      {kTemplate, op::kTurnType, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(env.ReadProperty(kWin, c.control, c.index, -1), c.expected)
        << std::hex << c.control << std::dec << " property " << c.index;
  }
}

TEST(Properties, WritesAreSynchronousAndReadsReturnWhatTheSystemGranted) {
  platform::HeadlessConfig config;
  // The headless system grants a window at most 1500 pixels of width.
  config.max_width = 1500;
  Fixture f(config);
  Environment& env = f.Make();
  env.LoadWindow(kWin);
  f.rec.seen.clear();

  env.WriteProperty(kWin, kSelf, def::kPropWidth, -1, 1920);
  // The handler ran during WriteProperty, before it returned.
  EXPECT_EQ(f.rec.Names(), std::vector<std::string>{"resized"});  // before the write returned
  // The read gives the granted 1500, not the 1920 that was written.
  EXPECT_EQ(env.ReadProperty(kWin, kSelf, def::kPropWidth, -1), 1500);

  f.rec.seen.clear();
  env.WriteProperty(kWin, kSelf, def::kPropLeft, -1, 0);
  EXPECT_EQ(f.rec.Names(), std::vector<std::string>{"moved"});
  // Only the left edge changed; the top stays at 340, where centring on a 1080-high screen put it.
  EXPECT_EQ(f.backend.WindowRect(f.Window()), (platform::Rect{0, 340, 1500, 400}));

  // Controls: client coordinates, any width (clipped by the window).
  env.WriteProperty(kWin, kBox, def::kPropWidth, -1, 1920);
  // A control keeps the width it was given, wider than the window, with no clamp like the
  // window's.
  EXPECT_EQ(env.ReadProperty(kWin, kBox, def::kPropWidth, -1), 1920);
  EXPECT_EQ(env.ReadProperty(kWin, kBox, def::kPropHeight, -1), 400);
  EXPECT_EQ(env.ReadProperty(kWin, kBox, def::box_prop::kBackColor, -1), 0x00FFFFFF);
}

TEST(Events, DeliveredInOrderWithTheirArgumentsAndResult) {
  Fixture f;
  f.builder.Canvas(0x16010009, 10, 10, {{def::box_event::kCollided, "collided"}});
  // An extra handler bound to the second canvas's Collided event; its 7 becomes the event's
  // result.
  Environment& env = f.Make({f.rec.Handler("collided", [] { return 7; })});
  env.LoadWindow(kWin);
  f.rec.seen.clear();

  const int32_t args[] = {2, 150, 150, 1};
  const EventResult bound = env.RaiseEvent(kWin, 0x16010009, def::box_event::kCollided, args);
  EXPECT_TRUE(bound.handled);
  EXPECT_EQ(bound.value, 7);
  ASSERT_EQ(f.rec.seen.size(), 1u);
  // The arguments reach the handler unchanged and in order.
  EXPECT_EQ(f.rec.seen[0].args, (std::vector<int32_t>{2, 150, 150, 1}));

  // Unbound events run no code.
  for (int32_t event = 0; event <= 17; ++event) {
    if (event == def::box_event::kCollided) continue;
    EXPECT_FALSE(env.RaiseEvent(kWin, 0x16010009, event, args).handled) << event;
  }
  EXPECT_FALSE(env.RaiseEvent(kWin, kSelf, 9, {}).handled);
  EXPECT_EQ(f.rec.seen.size(), 1u);
}

TEST(Shutdown, EveryClosePathEndsWithCodeZeroAndRunsTheEndRoutineOnce) {
  enum class Path { kEscOnWindow, kEscOnCanvas, kAltF4, kCloseButton };
  // Each path builds its own Fixture and environment, so no state carries over from one path to
  // the next.
  for (Path path : {Path::kEscOnWindow, Path::kEscOnCanvas, Path::kAltF4, Path::kCloseButton}) {
    Fixture f;
    Environment& env = f.Make();
    g_end_runs = 0;
    env.Init();
    env.RegisterEndRoutine(&CountingEnd);
    env.RegisterEndRoutine(&CountingEnd);  // the same routine twice keeps one entry
    env.LoadWindow(kWin);
    // The action runs when the headless clock reaches 1000; TickCount being exactly 1000
    // afterwards shows the loop returned at that tick.
    f.backend.At(1000, [&] {
      switch (path) {
        case Path::kEscOnWindow:
          f.backend.PressEscape();
          break;
        case Path::kEscOnCanvas:
          // Clicking the canvas gives it the focus, so Esc is pressed while the canvas, not the
          // window, holds it.
          f.backend.ClickControl(f.backend.Controls(f.Window())[0]);
          ASSERT_NE(f.backend.focus(), nullptr);
          f.backend.PressEscape();
          break;
        case Path::kAltF4:
          f.backend.AltF4();
          break;
        case Path::kCloseButton:
          f.backend.RequestClose(f.Window());
          break;
      }
    });
    // Drops the created, moved and resized calls made by LoadWindow, so only the close sequence is
    // checked.
    f.rec.seen.clear();
    env.RunMessageLoop();
    EXPECT_EQ(f.rec.Names(), (std::vector<std::string>{"query12", "query1", "destroyed"}));
    EXPECT_EQ(f.backend.TickCount(), 1000u);
    EXPECT_FALSE(f.backend.stalled());
    // EndProcessing returns the code, 0, and runs the end routine; CountingEnd registered twice
    // still runs once.
    EXPECT_EQ(env.EndProcessing(), 0);
    EXPECT_EQ(g_end_runs, 1);
    // After end processing began, nothing is delivered.
    EXPECT_FALSE(env.RaiseEvent(kWin, kSelf, we::kCreated, {}).handled);
  }
}

TEST(Shutdown, ACloseQueryRefusesWithZeroAndAnythingElseLetsTheWindowClose) {
  struct Case {
    std::optional<int32_t> query12, query1;  // what each query returns
    bool closes;
  };
  // The window closes only when neither query returns 0: a negative value counts as consent, and
  // so does a handler that returns no value at all.
  const Case cases[] = {
      {0, 1, false}, {1, 0, false},           {0, 0, false},           {1, 1, true},
      {-1, 7, true}, {std::nullopt, 5, true}, {3, std::nullopt, true},
  };
  for (const Case& k : cases) {
    // -99 only labels an empty result in the trace.
    SCOPED_TRACE(::testing::Message()
                 << "query12 " << k.query12.value_or(-99) << ", query1 " << k.query1.value_or(-99));
    Fixture f;
    // The two close queries are bound again, to handlers that return the case's values.
    f.builder.BindWindow(we::kWillClose, "q12").BindWindow(we::kMayClose, "q1");
    Environment& env = f.Make({f.rec.Handler("q12", [&] { return k.query12; }),
                               f.rec.Handler("q1", [&] { return k.query1; })});
    env.LoadWindow(kWin);
    f.rec.seen.clear();
    f.backend.RequestClose(f.Window());
    EXPECT_EQ(f.Window() == nullptr, k.closes);
    const std::vector<std::string> names = f.rec.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "destroyed"), k.closes ? 1 : 0);
  }
}

TEST(RunMessageLoop, ReturnsAtOnceWithNoWindowLoaded) {
  Fixture f;
  Environment& env = f.Make();
  env.Init();
  env.RunMessageLoop();
  // No window means the loop returns without a single tick.
  EXPECT_EQ(f.backend.TickCount(), 0u);
  EXPECT_EQ(env.EndProcessing(), 0);
}

// A damaged definition ends the process with -1, a message naming what is
// wrong, and no end routine.
TEST(FatalErrorDeathTest, DamagedDefinitionsEndWithMinusOne) {
  // The threadsafe style runs each death test in a freshly executed child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void(DefinitionBuilder&)> prepare;
    std::function<void(Environment&)> run;
    const char* message;
  };
  // A prepare step that leaves the fixture's definition as it is.
  const auto nothing = [](DefinitionBuilder&) {};
  const Case cases[] = {
      {"missing handler",
       [](DefinitionBuilder& b) { b.BindWindow(we::kResized, "no.such.handler"); },
       [](Environment& env) { env.Init(); }, "no.such.handler"},
      {"unknown window", nothing, [](Environment& env) { env.LoadWindow(0x12345678); },
       "0x12345678"},
      {"unknown control", nothing,
       [](Environment& env) {
         env.LoadWindow(kWin);
         env.ReadProperty(kWin, 0x1601FFFF, 0, -1);
       },
       "0x1601FFFF"},
      {"property index", nothing,
       [](Environment& env) {
         env.LoadWindow(kWin);
         // With 8 common properties and 13 of the canvas, valid indices run from 0 to 20, so 21 is
         // the first one out of range.
         env.WriteProperty(kWin, kBox, 21, -1, 0);  // the canvas has 8 + 13
       },
       "property 21"},
      {"window not loaded", nothing, [](Environment& env) { env.ReadProperty(kWin, kSelf, 2, -1); },
       "not loaded"},
      {"value for a property the kind lacks",
       [](DefinitionBuilder& b) { b.WindowValue(40, def::Value::Int(0)); },
       [](Environment& env) { env.Init(); },
       "window 0x52010001, control 0x06010000 stores a value for property 40, which is not an "
       "own property of kind 'window'"},
      {"mistyped value",
       [](DefinitionBuilder& b) {
         b.WindowValue(def::window_prop::kEscCloses, def::Value::Int(1));
       },
       [](Environment& env) { env.Init(); },
       "stores a value of type integer for property 22 \\(EscCloses\\), which takes logical"},
  };
  for (const Case& c : cases) {
    // The message must sit between the fixed prefix and the reinstall advice; the cases escape
    // regex characters such as parentheses.
    const std::string pattern =
        std::string("its window definition is damaged: .*") + c.message + ".*Reinstall the program";
    // Reaching std::_Exit(0) means the operation did not end the process, and the exit code no
    // longer matches.
    EXPECT_EXIT(
        {
          Fixture f;
          c.prepare(f.builder);
          Environment& env = f.Make();
          env.RegisterEndRoutine(&ExitingEnd);  // would exit with 3
          c.run(env);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kFatalExit), pattern)
        << c.name;
  }
}

// The environment knows no kind of control by itself: a canvas in an
// environment that nobody registered the canvas kinds with cannot be built.
TEST(FatalErrorDeathTest, AKindNotRegisteredWithTheEnvironmentCannotBeBuilt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Built with no handlers and without RegisterCanvasKinds, so building the canvas must fail on
  // its kind.
  EXPECT_EXIT(
      {
        platform::HeadlessBackend backend;
        DefinitionBuilder builder;
        builder.Canvas(kBox, 496, 400);
        Environment env(backend, builder.Set(), {});
        env.MakeCurrent();
        env.LoadWindow(kWin);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kFatalExit),
      "its window definition is damaged: window 0x52010001, control 0x16010002 cannot be "
      "built: unknown kind 'CartoonBox'\\. Reinstall the program");
}

// A backend that refuses one kind of request, with a reason of its own.
class RefusingBackend final : public platform::HeadlessBackend {
 public:
  // Exactly one kind of request fails; every other request goes to the headless backend unchanged.
  enum class Refuse { kWindow, kShow, kControl, kTimer, kFont };
  explicit RefusingBackend(Refuse what) : what_(what) {}
  bool ShowWindow(platform::NativeWindow* w) override {
    // With kShow the base ShowWindow is never called, because && stops at the false left operand.
    return what_ != Refuse::kShow && HeadlessBackend::ShowWindow(w);
  }
  platform::TextServices& Text() override {
    return what_ == Refuse::kFont ? refusing_text_ : HeadlessBackend::Text();
  }
  platform::NativeWindow* CreateTopLevel(const platform::WindowParams& params,
                                         platform::WindowSink* sink) override {
    if (what_ == Refuse::kWindow) return nullptr;
    return HeadlessBackend::CreateTopLevel(params, sink);
  }
  platform::NativeControl* CreateControl(platform::NativeWindow* parent,
                                         const platform::ControlParams& params,
                                         platform::ControlSink* sink) override {
    if (what_ == Refuse::kControl) return nullptr;
    return HeadlessBackend::CreateControl(parent, params, sink);
  }
  bool StartTimer(platform::NativeControl* c, uint32_t period_ms) override {
    return what_ != Refuse::kTimer && HeadlessBackend::StartTimer(c, period_ms);
  }
  // The reason reported for every refusal of the backend itself; a refused font reports the text
  // services' reason instead.
  std::string FailureReason() override { return "out of handles"; }

 private:
  // Text services whose system will not give them a font.
  struct RefusingText final : platform::TextServices {
    // Passes the bytes through unchanged.
    std::string GbkToUtf8(std::string_view gbk) override { return std::string(gbk); }
    std::optional<platform::LineBitmap> RasteriseLine(std::string_view,
                                                      const platform::FontSpec*) override {
      // No bitmap for any line: the font is refused.
      return std::nullopt;
    }
    std::string FailureReason() override { return "out of files"; }
  };
  Refuse what_;
  RefusingText refusing_text_;
};

// What the system refuses ends the process with -1 and the system's reason,
// and no advice to reinstall.
TEST(FatalErrorDeathTest, RefusalsOfTheSystemEndWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  using Refuse = RefusingBackend::Refuse;
  struct Case {
    Refuse refuse;
    const char* message;
  };
  // Each pattern is anchored at both ends with the closing newline, so the whole message must
  // match exactly, with no reinstall advice after it.
  const Case cases[] = {
      {Refuse::kWindow,
       "^Corvelin cannot continue: the system refused to create window 0x52010001: out of "
       "handles\\.\n$"},
      {Refuse::kShow,
       "^Corvelin cannot continue: the system refused to show window 0x52010001: out of "
       "handles\\.\n$"},
      {Refuse::kFont,
       "^Corvelin cannot continue: the system refused the font for window 0x52010001, control "
       "0x16010003: out of files\\.\n$"},
      {Refuse::kControl,
       "^Corvelin cannot continue: the system refused to create window 0x52010001, control "
       "0x16010002: out of handles\\.\n$"},
      {Refuse::kTimer,
       "^Corvelin cannot continue: the system refused a timer for window 0x52010001, control "
       "0x16010002: out of handles\\.\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          RefusingBackend backend(c.refuse);
          DefinitionBuilder builder;
          builder.Canvas(kBox, 496, 400);
          if (c.refuse == Refuse::kFont) builder.Template(kBox + 1, {.text = "Hi"});
          Environment env(backend, builder.Set(), {});
          RegisterCanvasKinds(env);
          env.MakeCurrent();
          env.RegisterEndRoutine(&ExitingEnd);  // would exit with 3
          env.LoadWindow(kWin);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kFatalExit), c.message)
        << c.message;
  }
}

// Stands for a program's own handler; it is installed below but never called.
void OwnNewHandler() {
  std::_Exit(7);
}

// Memory that runs out ends as any other refusal of the system. The handler
// of failed allocations is the environment's only while it lives, and only
// where the program had none of its own.
TEST(FatalErrorDeathTest, MemoryThatRunsOutIsARefusalOfTheSystem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The check relies on the process starting with no new-handler.
  ASSERT_EQ(std::get_new_handler(), nullptr);
  {
    platform::HeadlessBackend backend;
    DefinitionBuilder builder;
    Environment env(backend, builder.Set(), {});
    // The environment installs its own handler while it lives and removes it when destroyed, as
    // the next check shows.
    EXPECT_NE(std::get_new_handler(), nullptr);
  }
  EXPECT_EQ(std::get_new_handler(), nullptr);
  std::set_new_handler(&OwnNewHandler);
  {
    platform::HeadlessBackend backend;
    DefinitionBuilder builder;
    Environment env(backend, builder.Set(), {});
    // A handler the program already had is left in place, and it is still there after the
    // environment is gone.
    EXPECT_EQ(std::get_new_handler(), &OwnNewHandler);
  }
  EXPECT_EQ(std::get_new_handler(), &OwnNewHandler);
  // Cleared again so that the environment in the death test below installs its own handler.
  std::set_new_handler(nullptr);

  EXPECT_EXIT(
      {
        platform::HeadlessBackend backend;
        DefinitionBuilder builder;
        Environment env(backend, builder.Set(), {});
        env.MakeCurrent();
        env.RegisterEndRoutine(&ExitingEnd);  // would exit with 3
        // What operator new does when the system refuses it memory.
        std::get_new_handler()();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(kFatalExit),
      "^Corvelin cannot continue: the system refused the memory it needs: .+\\.\n$");
}

// The canvas commands, like every other operation, need a started
// environment.
TEST(FatalErrorDeathTest, OperationsBeforeTheEnvironmentStartsEndWithMinusOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Precondition: no environment is current, so every operation below has none to use.
  ASSERT_EQ(Environment::Current(), nullptr);
  const std::function<void()> operations[] = {
      [] { ReadProperty(kWin, kSelf, 0, -1); },
      [] { CreateSprite(kWin, kBox, 0x16010003, 0, 0); },
      [] { DestroySprite(kWin, kBox, 1); },
      [] { AutoAdvance(kWin, kBox, 1, 2, 0); },
  };
  for (const auto& operation : operations) {
    // Each free operation, canvas commands included, must end the process with -1 rather than act
    // on no environment.
    EXPECT_EXIT(
        {
          operation();
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(kFatalExit), "used before it was started");
  }
}

}  // namespace
}  // namespace corvelin
