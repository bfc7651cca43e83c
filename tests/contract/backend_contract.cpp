// The backend contract: geometry that is reported before the call returns,
// painting on demand, window timers and the quit code, destruction, and the
// text services.
#include "tests/contract/backend_contract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corvelin::testing {
namespace {

using platform::Backend;
using platform::NativeControl;
using platform::NativeWindow;
using platform::Rect;

// "距离电脑屏幕一米左右，脸对着屏幕中间捂住左眼用右眼集中精力的看美女会有奇迹发生" in GBK.
constexpr char kTextGbk[] =
    "\xbe\xe0\xc0\xeb\xb5\xe7\xc4\xd4\xc6\xc1\xc4\xbb\xd2\xbb\xc3\xd7\xd7\xf3\xd3\xd2\xa3\xac"
    "\xc1\xb3\xb6\xd4\xd7\xc5\xc6\xc1\xc4\xbb\xd6\xd0\xbc\xe4\xce\xe6\xd7\xa1\xd7\xf3\xd1\xdb"
    "\xd3\xc3\xd3\xd2\xd1\xdb\xbc\xaf\xd6\xd0\xbe\xab\xc1\xa6\xb5\xc4\xbf\xb4\xc3\xc0\xc5\xae"
    "\xbb\xe1\xd3\xd0\xc6\xe6\xbc\xa3\xb7\xa2\xc9\xfa";
constexpr size_t kTextChars = 39;

// A window laid out like the program's, with one canvas-like control, that
// records what the backend tells it.
class Probe final : public platform::WindowSink, public platform::ControlSink {
 public:
  Probe() : backend(MakeBackendUnderTest()) {}
  ~Probe() {
    if (window != nullptr) backend->DestroyWindow(window);
  }

  void Build() {
    screen = backend->ScreenSize();
    platform::WindowParams wp;
    wp.caption_gbk = "Corvelin";
    wp.outer = {(screen.width - 506) / 2, (screen.height - 400) / 2, 506, 400};
    window = backend->CreateTopLevel(wp, this);
    ASSERT_NE(window, nullptr) << backend->FailureReason();
    platform::ControlParams cp;
    cp.rect = {0, 0, 496, 400};
    cp.tab_stop = true;
    cp.focus_on_click = true;
    control = backend->CreateControl(window, cp, this);
    ASSERT_NE(control, nullptr) << backend->FailureReason();
  }

  // WindowSink
  void OnMoved() override { ++moved; }
  void OnResized() override { ++resized; }
  void OnCloseRequest() override {}
  void OnEscape() override {}
  void OnDestroyed() override {
    ++destroyed;
    window = nullptr;
    if (quit_on_destroy) backend->PostQuit(0);
  }

  // ControlSink
  void OnTimer() override {
    ++ticks;
    if (on_timer) on_timer();
  }
  platform::PixelView Paint(const Rect& area) override {
    paints.push_back(area);
    const Rect r = backend->ControlRect(control);
    pixels.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), 0xFFFFFFFFu);
    return {pixels.data(), r.width, r.height, r.width};
  }

  std::unique_ptr<Backend> backend;
  platform::Size screen;
  NativeWindow* window = nullptr;
  NativeControl* control = nullptr;
  int moved = 0, resized = 0, destroyed = 0, ticks = 0;
  bool quit_on_destroy = false;
  std::function<void()> on_timer;
  std::vector<Rect> paints;
  std::vector<uint32_t> pixels;
};

TEST(BackendContract, WindowsAreMadeWhereAskedAndReportGeometryBeforeTheCallReturns) {
  Probe p;
  ASSERT_NO_FATAL_FAILURE(p.Build());
  ASSERT_GT(p.screen.width, 0);
  ASSERT_GT(p.screen.height, 0);
  const Rect asked{(p.screen.width - 506) / 2, (p.screen.height - 400) / 2, 506, 400};
  EXPECT_EQ(p.backend->WindowRect(p.window), asked);
  const platform::Insets frame = p.backend->WindowFrame(p.window);
  EXPECT_GE(frame.left, 0);
  EXPECT_GE(frame.top, 0);
  EXPECT_GE(frame.right, 0);
  EXPECT_GE(frame.bottom, 0);

  // Laid out like the created handler: the screen's width at x 0.
  const Rect wide{0, asked.y, p.screen.width, 400};
  p.backend->SetWindowRect(p.window, wide);
  EXPECT_GT(p.moved, 0);
  EXPECT_GT(p.resized, 0);
  EXPECT_EQ(p.backend->WindowRect(p.window), wide);

  EXPECT_EQ(p.backend->ControlRect(p.control), (Rect{0, 0, 496, 400}));
  p.backend->SetControlRect(p.control, {0, 0, p.screen.width, 400});
  EXPECT_EQ(p.backend->ControlRect(p.control), (Rect{0, 0, p.screen.width, 400}));

  // Shown and brought back, the window stays where it is.
  p.backend->ShowControl(p.control);
  ASSERT_TRUE(p.backend->ShowWindow(p.window));
  p.backend->RestoreAndActivate(p.window);
  EXPECT_EQ(p.backend->WindowRect(p.window), wide);
}

TEST(BackendContract, UpdateNowPaintsExactlyTheInvalidatedAreaAtOnce) {
  Probe p;
  ASSERT_NO_FATAL_FAILURE(p.Build());
  p.backend->ShowControl(p.control);
  ASSERT_TRUE(p.backend->ShowWindow(p.window));
  p.backend->UpdateNow(p.control);  // whatever showing the window left
  p.paints.clear();
  p.backend->Invalidate(p.control, {10, 20, 30, 40});
  p.backend->UpdateNow(p.control);
  EXPECT_EQ(p.paints, (std::vector<Rect>{{10, 20, 30, 40}}));
  p.backend->UpdateNow(p.control);  // nothing left to paint
  EXPECT_EQ(p.paints.size(), 1u);
}

TEST(BackendContract, TimersTickInTheMessageLoopUntilStoppedAndTheQuitCodeComesBack) {
  Probe p;
  ASSERT_NO_FATAL_FAILURE(p.Build());
  platform::ControlParams cp;
  cp.rect = {0, 0, 1, 1};
  struct Clock final : platform::ControlSink {
    std::function<void()> tick;
    void OnTimer() override { tick(); }
    platform::PixelView Paint(const Rect&) override { return {}; }
  } clock;
  NativeControl* second = p.backend->CreateControl(p.window, cp, &clock);
  ASSERT_NE(second, nullptr);

  // The canvas stops its timer after three ticks; the other one ends the
  // loop after five of its own, so that a timer that does not stop shows.
  p.on_timer = [&] {
    if (p.ticks == 3) p.backend->StopTimer(p.control);
  };
  int clock_ticks = 0;
  clock.tick = [&] {
    if (++clock_ticks == 5) {
      p.backend->StopTimer(second);
      p.backend->PostQuit(7);
    }
  };
  const uint32_t t0 = p.backend->TickCount();
  ASSERT_TRUE(p.backend->StartTimer(p.control, 5));
  ASSERT_TRUE(p.backend->StartTimer(second, 5));
  ASSERT_TRUE(p.backend->ShowWindow(p.window));
  EXPECT_EQ(p.backend->RunMessageLoop(), 7);
  EXPECT_EQ(p.ticks, 3);
  EXPECT_EQ(clock_ticks, 5);
  EXPECT_GE(p.backend->TickCount() - t0, 10u);  // the tick count runs with the timers
}

TEST(BackendContract, DestroyingAWindowIsReportedBeforeTheCallReturns) {
  Probe p;
  ASSERT_NO_FATAL_FAILURE(p.Build());
  ASSERT_TRUE(p.backend->StartTimer(p.control, 5));
  ASSERT_TRUE(p.backend->ShowWindow(p.window));
  p.quit_on_destroy = true;
  p.backend->DestroyWindow(p.window);
  EXPECT_EQ(p.destroyed, 1);
  EXPECT_EQ(p.window, nullptr);
  EXPECT_EQ(p.backend->RunMessageLoop(), 0);  // the quit posted while destroying
  EXPECT_EQ(p.destroyed, 1);
  EXPECT_EQ(p.ticks, 0);  // the control's timer went with the window
}

TEST(BackendContract, TextServicesRasteriseLinesAndConvertGbk) {
  std::unique_ptr<Backend> backend = MakeBackendUnderTest();
  platform::TextServices& text = backend->Text();
  const auto line = text.RasteriseLine(std::string_view(kTextGbk, sizeof kTextGbk - 1), nullptr);
  ASSERT_TRUE(line.has_value());
  EXPECT_GT(line->height, 0);
  EXPECT_GT(line->width, static_cast<int32_t>(kTextChars * 6));
  ASSERT_EQ(line->bits.size(),
            static_cast<size_t>(line->width) * static_cast<size_t>(line->height));
  size_t ink = 0;
  for (uint8_t b : line->bits) ink += b;
  EXPECT_GT(ink, kTextChars * 10);
  EXPECT_LT(ink, line->bits.size() / 2);

  const auto empty = text.RasteriseLine("", nullptr);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->width, 0);
  EXPECT_EQ(empty->height, line->height);

  platform::FontSpec big;
  big.height = -40;
  big.weight = 700;
  const auto tall = text.RasteriseLine("Corvelin", &big);
  ASSERT_TRUE(tall.has_value());
  EXPECT_GE(tall->height, 40);

  // Chinese in a Western face: glyphs of their own from a face that has
  // them, not one missing-glyph box for every character.
  platform::FontSpec western;
  western.face = "Tahoma";
  western.height = -16;
  const auto ju = text.RasteriseLine("\xbe\xe0", &western);  // 距
  const auto li = text.RasteriseLine("\xc0\xeb", &western);  // 离
  ASSERT_TRUE(ju && li);
  EXPECT_GT(ju->width, 0);
  EXPECT_NE(ju->bits, li->bits);

  EXPECT_EQ(text.GbkToUtf8("\xc3\xc0\xc5\xae"), "\xe7\xbe\x8e\xe5\xa5\xb3");  // 美女
}

}  // namespace
}  // namespace corvelin::testing
