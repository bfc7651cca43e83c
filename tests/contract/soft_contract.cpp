// The shared layer of the backends without child windows, on a backend that
// supplies nothing but a clock, a wait and a frame in memory: the backend
// contract, what a frame shows after the layer's repaints, and late ticks.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/platform/host_text.h"
#include "runtime/platform/soft/soft_backend.h"
#include "runtime/platform/window_timer.h"
#include "tests/contract/backend_contract.h"

namespace corvelin::testing {
namespace {

using platform::NativeControl;
using platform::NativeWindow;
using platform::PixelView;
using platform::Rect;
using platform::Size;

struct MemoryWindow final : NativeWindow {
  std::vector<uint32_t> frame;  // client area, as drawn, rows `stride` apart
  int32_t stride = 0;
  std::vector<Rect> presented;  // {} for all of it
};

// All a backend without child windows has to write.
class MemoryBackend final : public platform::SoftBackend {
 public:
  uint64_t now = 0;
  // Milliseconds every wait oversleeps, once, as a stalled loop would.
  uint64_t stall = 0;
  // The display's frame period: a wait for a deadline ends on the first
  // frame after it. 0: it ends at the deadline.
  uint64_t frame = 0;
  // Whether it shows lasting pixels itself, and the parts it was asked for.
  bool keeps_lasting = false;
  std::vector<Rect> lasting_from;
  // Whether frames of the whole window are offered to the controls to draw
  // in directly; the rows of the frame then lie 3 pixels further apart than
  // the window is wide, as a surface's rows may.
  bool direct = false;

  static MemoryWindow& Of(NativeWindow* w) { return static_cast<MemoryWindow&>(*w); }

  Size ScreenSize() override { return {1920, 1080}; }
  NativeWindow* CreateTopLevel(const platform::WindowParams& params,
                               platform::WindowSink* sink) override {
    auto w = std::make_unique<MemoryWindow>();
    w->sink = sink;
    w->client = params.outer;
    w->stride = params.outer.width + (direct ? 3 : 0);
    w->frame.assign(static_cast<size_t>(w->stride) * params.outer.height, 0);
    return Adopt(std::move(w));
  }
  Rect WindowRect(NativeWindow* w) override { return w->client; }
  platform::Insets WindowFrame(NativeWindow*) override { return {}; }
  void SetWindowRect(NativeWindow* w, const Rect& outer) override {
    const Rect before = w->client;
    w->client = outer;
    if (outer.width != before.width || outer.height != before.height) {
      Of(w).stride = outer.width + (direct ? 3 : 0);
      Of(w).frame.assign(static_cast<size_t>(Of(w).stride) * outer.height, 0);
      w->repaint_all = true;
    }
    if (outer.x != before.x || outer.y != before.y) w->sink->OnMoved();
    if (outer.width != before.width || outer.height != before.height) w->sink->OnResized();
  }
  bool ShowWindow(NativeWindow* w) override {
    w->shown = true;
    w->repaint_all = true;
    PaintWindow(*w, nullptr);
    return true;
  }
  void RestoreAndActivate(NativeWindow*) override {}
  platform::TextServices& Text() override { return platform::host::Text(); }
  std::string FailureReason() override { return {}; }
  void ShowFatalError(std::string_view message) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }

 private:
  uint64_t NowMs() override { return now; }
  void TakeInput() override {}
  void Wait(int timeout_ms) override {
    if (timeout_ms < 0) {
      EndLoop();  // nothing can ever come
      return;
    }
    now += static_cast<uint64_t>(timeout_ms);
    if (frame > 0) now = (now + frame - 1) / frame * frame;
    now += std::exchange(stall, 0);
  }
  uint64_t FrameSlackMs() override { return frame; }
  std::optional<Size> BeginFrame(NativeWindow& w) override {
    return Size{w.client.width, w.client.height};
  }
  void Fill(NativeWindow& w, const Rect& area, uint32_t argb) override {
    for (int32_t y = area.y; y < area.y + area.height; ++y) {
      for (int32_t x = area.x; x < area.x + area.width; ++x) Pixel(w, x, y) = argb;
    }
  }
  void Copy(NativeWindow& w, int32_t x, int32_t y, const PixelView& pixels) override {
    for (int32_t row = 0; row < pixels.height; ++row) {
      for (int32_t col = 0; col < pixels.width; ++col) {
        Pixel(w, x + col, y + row) = pixels.data[row * pixels.stride + col] | 0xFF000000u;
      }
    }
  }
  bool KeepsLasting(NativeWindow&) override { return keeps_lasting; }
  void CopyLasting(NativeWindow& w, int32_t x, int32_t y, const platform::LastingPixels& source,
                   const Rect& from) override {
    lasting_from.push_back(from);
    SoftBackend::CopyLasting(w, x, y, source, from);
  }
  WindowMemory DirectMemory(NativeWindow& w) override {
    if (!direct) return {};
    return {Of(&w).frame.data(), Of(&w).stride};
  }
  void Present(NativeWindow& w, const std::vector<Rect>* areas) override {
    auto& presented = Of(&w).presented;
    if (areas == nullptr) {
      presented.push_back({});
    } else {
      presented.insert(presented.end(), areas->begin(), areas->end());
    }
  }
  void Release(NativeWindow& w) override { Of(&w).frame.clear(); }

  static uint32_t& Pixel(NativeWindow& w, int32_t x, int32_t y) {
    return Of(&w).frame[static_cast<size_t>(y) * Of(&w).stride + x];
  }
};

// A control whose pixels are one colour, `pixels` big (smaller than the
// control leaves the rest to the control's background).
struct Solid final : platform::ControlSink {
  uint32_t colour = 0;
  Size pixels;
  std::vector<uint32_t> buffer;
  std::vector<uint64_t> ticks;
  std::function<uint64_t()> clock;
  void OnTimer() override { ticks.push_back(clock()); }
  PixelView Paint(const Rect&) override {
    buffer.assign(static_cast<size_t>(pixels.width) * pixels.height, colour);
    return {buffer.data(), pixels.width, pixels.height, pixels.width};
  }
};

// The colours along row `y` of the frame, one letter a run: '.' for the
// window background, else the letter `names` gives the colour.
std::string Row(const MemoryWindow& w, int32_t y,
                const std::vector<std::pair<uint32_t, char>>& names) {
  std::string out;
  for (int32_t x = 0; x < w.client.width; ++x) {
    const uint32_t p = w.frame[static_cast<size_t>(y) * w.stride + x];
    char c = p == platform::kButtonFace ? '.' : '?';
    for (const auto& [colour, name] : names) {
      if (p == colour) c = name;
    }
    if (out.empty() || out.back() != c) out += c;
  }
  return out;
}

TEST(SoftBackend, FramesShowTheBackgroundAroundControlsAndWhereAMovedControlWas) {
  MemoryBackend backend;
  QuietWindow quiet;
  platform::WindowParams wp;
  wp.outer = {0, 0, 100, 20};
  auto& w = MemoryBackend::Of(backend.CreateTopLevel(wp, &quiet));
  // Blue pixels, 20 wide, on a control of 30 with a red background.
  Solid blue;
  blue.colour = 0xFF0000FF;
  blue.pixels = {20, 20};
  platform::ControlParams cp{.rect = {10, 0, 30, 20}, .background = 0xFFFF0000};
  NativeControl* c = backend.CreateControl(&w, cp, &blue);
  const std::vector<std::pair<uint32_t, char>> names{{0xFF0000FF, 'B'}, {0xFFFF0000, 'r'}};

  backend.ShowControl(c);
  backend.ShowWindow(&w);
  EXPECT_EQ(Row(w, 5, names), ".Br.");
  EXPECT_EQ(w.presented, std::vector<Rect>{Rect{}});

  backend.SetControlRect(c, {60, 0, 30, 20});
  backend.UpdateNow(c);
  EXPECT_EQ(Row(w, 5, names), ".Br.");
  EXPECT_EQ(w.frame[5 * w.stride + 10], platform::kButtonFace);
  EXPECT_EQ(w.frame[5 * w.stride + 60], 0xFF0000FFu);

  // A dirty area is painted and presented alone.
  w.presented.clear();
  blue.colour = 0xFF00FF00;
  backend.Invalidate(c, {2, 3, 4, 5});
  backend.UpdateNow(c);
  EXPECT_EQ(w.presented, (std::vector<Rect>{{62, 3, 4, 5}}));
  EXPECT_EQ(Row(w, 5, names), ".B?Br.");
  EXPECT_EQ(Row(w, 2, names), ".Br.");
}

TEST(SoftBackend, ACoverShowsItsPartOfTheLastingPixelsClippedAsItsControlIs) {
  // A control's buffer is one colour but for a cover: a part of a 20 x 20
  // picture whose every pixel differs. The frame must show that part where
  // the cover lies, clipped to the window as the control is, and the buffer
  // around it, whether the backend shows the cover itself or not.
  constexpr int32_t kSide = 20;
  static constexpr uint32_t kBuffer = 0xFF0000FF, kLeftOut = 0xFF123456;
  std::vector<uint32_t> picture(kSide * kSide);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i);
  struct Covered final : platform::ControlSink {
    Size size;
    platform::PaintCover cover;
    std::vector<uint32_t> buffer;
    void OnTimer() override {}
    // Everything drawn, the cover's part too.
    PixelView Paint(const Rect& area) override {
      PixelView v = PaintAround(area, nullptr);
      const PixelView& p = cover.source.pixels;
      for (int32_t y = 0; y < cover.rect.height; ++y) {
        for (int32_t x = 0; x < cover.rect.width; ++x) {
          buffer[(cover.rect.y + y) * size.width + cover.rect.x + x] =
              p.data[(cover.from_y + y) * p.stride + cover.from_x + x];
        }
      }
      return v;
    }
    // The cover's part left as it was.
    PixelView PaintAround(const Rect&, platform::PaintCover* out) override {
      buffer.assign(static_cast<size_t>(size.width) * size.height, kBuffer);
      for (int32_t y = 0; y < cover.rect.height; ++y) {
        for (int32_t x = 0; x < cover.rect.width; ++x) {
          buffer[(cover.rect.y + y) * size.width + cover.rect.x + x] = kLeftOut;
        }
      }
      if (out != nullptr) *out = cover;
      return {buffer.data(), size.width, size.height, size.width};
    }
  };
  struct Case {
    const char* name;
    bool keeps_lasting;
    Rect control;                    // in a 100 x 20 window
    std::vector<Rect> lasting_from;  // the parts CopyLasting was asked for
  };
  const Case cases[] = {
      {"inside the window", true, {10, 2, 30, 16}, {{7, 8, 6, 5}}},
      {"cut by the window's corner", true, {-6, -5, 30, 16}, {{9, 10, 4, 3}}},
      {"cut by the window's far side", true, {88, 2, 30, 16}, {{7, 8, 6, 5}}},
      {"a backend that keeps none", false, {-6, -5, 30, 16}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryBackend backend;
    backend.keeps_lasting = k.keeps_lasting;
    QuietWindow quiet;
    platform::WindowParams wp;
    wp.outer = {0, 0, 100, 20};
    auto& w = MemoryBackend::Of(backend.CreateTopLevel(wp, &quiet));
    Covered covered;
    covered.size = {k.control.width, k.control.height};
    covered.cover = {{4, 3, 6, 5}, {{picture.data(), kSide, kSide, kSide}, 1}, 7, 8};
    NativeControl* c = backend.CreateControl(&w, {.rect = k.control}, &covered);
    backend.ShowControl(c);
    ASSERT_TRUE(backend.ShowWindow(&w));
    EXPECT_EQ(backend.lasting_from, k.lasting_from);
    int wrong = 0;
    for (int32_t y = 0; y < 20; ++y) {
      for (int32_t x = 0; x < 100; ++x) {
        const int32_t cx = x - k.control.x, cy = y - k.control.y;
        const int32_t px = cx - 4 + 7, py = cy - 3 + 8;  // in the picture
        uint32_t want = platform::kButtonFace;
        if (cx >= 0 && cx < k.control.width && cy >= 0 && cy < k.control.height) {
          const bool in_cover = cx >= 4 && cx < 10 && cy >= 3 && cy < 8;
          want = in_cover ? picture[py * kSide + px] : kBuffer;
        }
        wrong += w.frame[y * 100 + x] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// A control whose pixel at (x, y) tells its place, `pixels` big, that paints
// into the window's memory when offered unless `refuse` is set.
struct Pattern final : platform::ControlSink {
  Size pixels;
  bool refuse = false;
  std::vector<uint32_t> buffer;
  std::vector<Rect> painted, painted_into;
  static uint32_t At(int32_t x, int32_t y) {
    return 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
  }
  void OnTimer() override {}
  PixelView Paint(const Rect& area) override {
    painted.push_back(area);
    buffer.resize(static_cast<size_t>(pixels.width) * pixels.height);
    for (int32_t y = 0; y < pixels.height; ++y) {
      for (int32_t x = 0; x < pixels.width; ++x) buffer[y * pixels.width + x] = At(x, y);
    }
    return {buffer.data(), pixels.width, pixels.height, pixels.width};
  }
  bool PaintInto(const Rect& area, uint32_t* to, int32_t stride) override {
    if (refuse || area.x + area.width > pixels.width || area.y + area.height > pixels.height) {
      return false;
    }
    painted_into.push_back(area);
    for (int32_t y = 0; y < area.height; ++y) {
      for (int32_t x = 0; x < area.width; ++x) to[y * stride + x] = At(area.x + x, area.y + y);
    }
    return true;
  }
};

TEST(SoftBackend, AFrameDrawnWholeInTheWindowsMemoryShowsWhatCopiesWouldShow) {
  struct Case {
    const char* name;
    Rect control;       // in a window of 40 x 30
    Size pixels;        // of the control's own
    bool refuse;        // the control will not paint into the window's memory
    Rect painted_into;  // the area the control painted there: {} none
  };
  const Case cases[] = {
      {"inside the window", {5, 4, 20, 10}, {20, 10}, false, {0, 0, 20, 10}},
      {"over its left and bottom edges", {-6, 22, 20, 10}, {20, 10}, false, {6, 0, 14, 8}},
      {"over its right and top edges", {30, -3, 20, 10}, {20, 10}, false, {0, 3, 10, 7}},
      {"smaller pixels than the control", {5, 4, 20, 10}, {12, 10}, false, {}},
      {"refusing", {5, 4, 20, 10}, {20, 10}, true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The same first frame drawn the plain way and into the window's memory;
    // then an area of the control repainted alone, which goes the plain way
    // in both.
    std::vector<uint32_t> frames[2];
    for (const bool direct : {false, true}) {
      MemoryBackend backend;
      backend.direct = direct;
      QuietWindow quiet;
      platform::WindowParams wp;
      wp.outer = {0, 0, 40, 30};
      auto& w = MemoryBackend::Of(backend.CreateTopLevel(wp, &quiet));
      Pattern pattern;
      pattern.pixels = k.pixels;
      pattern.refuse = k.refuse;
      NativeControl* c =
          backend.CreateControl(&w, {.rect = k.control, .background = 0xFFFF0000}, &pattern);
      backend.ShowControl(c);
      backend.ShowWindow(&w);
      const bool into = direct && k.painted_into != Rect{};
      EXPECT_EQ(pattern.painted_into,
                into ? std::vector<Rect>{k.painted_into} : std::vector<Rect>{});
      EXPECT_EQ(pattern.painted.size(), into ? 0u : 1u);
      EXPECT_EQ(w.presented, std::vector<Rect>{Rect{}});
      for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) frames[direct].push_back(w.frame[y * w.stride + x]);
      }
      backend.Invalidate(c, {0, 0, 20, 10});
      backend.UpdateNow(c);
      EXPECT_EQ(pattern.painted_into.size(), into ? 1u : 0u);
      EXPECT_EQ(pattern.painted.size(), into ? 1u : 2u);
    }
    EXPECT_EQ(frames[1], frames[0]);
  }
}

TEST(SoftBackend, ALateTimerTicksOnceThenKeepsItsPhaseOrRestartsFromNow) {
  struct Case {
    const char* name;
    uint64_t stall;               // how late the first tick comes
    std::vector<uint64_t> ticks;  // when the first four come
  };
  const Case cases[] = {
      {"on time", 0, {10, 20, 30, 40}},
      {"late by less than a period", 4, {14, 20, 30, 40}},
      {"late by three and a half periods", 35, {45, 55, 65, 75}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryBackend backend;
    backend.stall = k.stall;
    QuietWindow quiet;
    platform::WindowParams wp;
    wp.outer = {0, 0, 10, 10};
    NativeWindow* w = backend.CreateTopLevel(wp, &quiet);
    Solid clock;
    NativeControl* c = backend.CreateControl(w, {.rect = {0, 0, 10, 10}}, &clock);
    ASSERT_TRUE(backend.StartTimer(c, 10));
    clock.clock = [&] {
      if (clock.ticks.size() == 3) backend.PostQuit(0);
      return uint64_t{backend.TickCount()};
    };
    backend.RunMessageLoop();
    EXPECT_EQ(clock.ticks, k.ticks);
  }
}

TEST(SoftBackend, PacedByTheDisplayEveryTickRunsAtItsOwnTimeAndEachWakePaintsOnce) {
  struct Case {
    const char* name;
    uint64_t frame;
    uint64_t stall;
    std::vector<uint64_t> ticks;  // the clock as each of the first six ran
    std::vector<size_t> painted;  // how many ticks had run at each paint
  };
  const Case cases[] = {
      {"a wake each deadline", 0, 0, {10, 20, 30, 40, 50, 60}, {0, 1, 2, 3, 4, 5}},
      // Wakes at 16, 32, 48 and 64.
      {"a wake each 16 ms frame", 16, 0, {10, 20, 30, 40, 50, 60}, {0, 1, 3, 4}},
      // The first wait ends at 16 + 40: more than a frame late, a stall;
      // then wakes at 80, 96 and 112.
      {"a stall", 16, 40, {56, 66, 76, 86, 96, 106}, {0, 1, 3, 5}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryBackend backend;
    backend.frame = k.frame;
    backend.stall = k.stall;
    QuietWindow quiet;
    platform::WindowParams wp;
    wp.outer = {0, 0, 10, 10};
    NativeWindow* w = backend.CreateTopLevel(wp, &quiet);
    struct Ticker final : platform::ControlSink {
      std::function<void()> tick;
      std::vector<size_t> painted;
      size_t ticks = 0;
      uint32_t pixel = 0;
      void OnTimer() override { tick(); }
      PixelView Paint(const Rect&) override {
        painted.push_back(ticks);
        return {&pixel, 1, 1, 1};
      }
    } ticker;
    NativeControl* c = backend.CreateControl(w, {.rect = {0, 0, 1, 1}}, &ticker);
    std::vector<uint64_t> ticks;
    ticker.tick = [&] {
      ticks.push_back(backend.TickCount());
      ++ticker.ticks;
      // A forced repaint from inside a tick joins the wake's own paint.
      backend.Invalidate(c, {0, 0, 1, 1});
      backend.UpdateNow(c);
      if (ticks.size() == 6) backend.PostQuit(0);
    };
    backend.ShowControl(c);
    ASSERT_TRUE(backend.ShowWindow(w));
    ASSERT_TRUE(backend.StartTimer(c, 10));
    backend.RunMessageLoop();
    EXPECT_EQ(ticks, k.ticks);
    EXPECT_EQ(ticker.painted, k.painted);
  }
}

TEST(WindowTimer, NextDeadline) {
  using platform::window_timer::NextDeadline;
  // Due at 100 with a period of 10, ticking at `now`.
  EXPECT_EQ(NextDeadline<uint64_t>(100, 10, 100), 110u);  // on time
  EXPECT_EQ(NextDeadline<uint64_t>(100, 10, 109), 110u);  // late: the phase stays
  EXPECT_EQ(NextDeadline<uint64_t>(100, 10, 110), 120u);  // a period late: from now
  EXPECT_EQ(NextDeadline<uint64_t>(100, 10, 135), 145u);
  EXPECT_EQ(NextDeadline<uint32_t>(100, 10, 100), 110u);  // the headless clock's type
}

}  // namespace

std::unique_ptr<platform::Backend> MakeBackendUnderTest() {
  return std::make_unique<MemoryBackend>();
}

}  // namespace corvelin::testing
