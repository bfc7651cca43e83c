// Pictures kept on the X server. A control hands the SDL backend a cover of
// lasting pixels at each step, and leaves that part of its own buffer in a
// colour that must never show; what the window shows, read back from the
// server, must be the cover's part of its picture with the buffer around it:
// a picture sent the first time, one shown again from what the server kept,
// a part of one from an offset, and one kept again after the server's store
// let it go for newer ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/platform/native.h"

// After gtest: Xlib's macros (None, Bool, Status) would clash with it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "tests/e2e/sdl_x11_window.h"

namespace corvelin::platform {
namespace {

constexpr int32_t kWidth = 400, kHeight = 300;
constexpr uint32_t kBuffer = 0xFFFFFFFF;   // white
constexpr uint32_t kLeftOut = 0xFFFF00FF;  // magenta: the buffer under a cover
// Polling steps of 10 ms: 10 s before a step gives up waiting for the screen.
constexpr int kPatienceTicks = 1000;

// A picture whose pixels differ from each other and from every other
// picture's (`seed`), none white or magenta.
std::vector<uint32_t> Pixels(int32_t width, int32_t height, uint32_t seed) {
  std::vector<uint32_t> p(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < p.size(); ++i) {
    p[i] = 0xFF000000u | ((seed * 0x3B) & 0xFF) << 16 | (static_cast<uint32_t>(i) & 0x7FFF);
  }
  return p;
}

struct Picture {
  int32_t width, height;
  uint64_t serial;
  std::vector<uint32_t> pixels;
};

struct Step {
  const Picture* picture;
  Rect at;  // in the control
  int32_t from_x, from_y;
};

class LastingProbe final : public WindowSink, public ControlSink {
 public:
  LastingProbe() : backend_(CreateNativeBackend()) {}
  ~LastingProbe() {
    if (window_ != nullptr) backend_->DestroyWindow(window_);
    if (x_ != nullptr) XCloseDisplay(x_);
  }

  void Open() {
    WindowParams wp;
    wp.caption_gbk = "Corvelin lasting";
    wp.outer = {0, 0, kWidth, kHeight};
    window_ = backend_->CreateTopLevel(wp, this);
    ASSERT_NE(window_, nullptr) << backend_->FailureReason();
    control_ = backend_->CreateControl(window_, {.rect = {0, 0, kWidth, kHeight}}, this);
    ASSERT_NE(control_, nullptr);
    backend_->ShowControl(control_);
    ASSERT_TRUE(backend_->ShowWindow(window_));
    const SdlX11Window found = FindSdlX11Window("Corvelin lasting");
    ASSERT_NE(found.sdl, nullptr);
    ASSERT_NE(found.xid, 0u) << "not a window of SDL's X11 driver";
    xwindow_ = found.xid;
    x_ = XOpenDisplay(nullptr);
    ASSERT_NE(x_, nullptr);
  }

  // Shows each step in turn, each once the screen shows the one before;
  // the steps the screen never showed are returned.
  std::vector<size_t> Run(std::vector<Step> steps) {
    steps_ = std::move(steps);
    EXPECT_TRUE(backend_->StartTimer(control_, 10));
    backend_->RunMessageLoop();
    return missed_;
  }
  int covers_handed() const { return covers_handed_; }

  // WindowSink
  void OnMoved() override {}
  void OnResized() override {}
  void OnCloseRequest() override {}
  void OnEscape() override {}
  void OnDestroyed() override { window_ = nullptr; }

  // ControlSink
  void OnTimer() override {
    if (next_ > 0 && !Shows(steps_[next_ - 1]) && ++waited_ < kPatienceTicks) return;
    if (next_ > 0 && waited_ >= kPatienceTicks) missed_.push_back(next_ - 1);
    waited_ = 0;
    if (next_ == steps_.size()) {
      backend_->PostQuit(0);
      return;
    }
    // The area of the last cover and of this one.
    if (next_ > 0) backend_->Invalidate(control_, steps_[next_ - 1].at);
    backend_->Invalidate(control_, steps_[next_].at);
    ++next_;
  }
  PixelView Paint(const Rect& area) override {
    PixelView v = PaintAround(area, nullptr);
    if (next_ == 0) return v;
    const Step& s = steps_[next_ - 1];
    for (int32_t y = 0; y < s.at.height; ++y) {
      for (int32_t x = 0; x < s.at.width; ++x) {
        buffer_[(s.at.y + y) * kWidth + s.at.x + x] =
            s.picture->pixels[(s.from_y + y) * s.picture->width + s.from_x + x];
      }
    }
    return v;
  }
  PixelView PaintAround(const Rect&, PaintCover* cover) override {
    buffer_.assign(static_cast<size_t>(kWidth) * kHeight, kBuffer);
    if (next_ > 0) {
      const Step& s = steps_[next_ - 1];
      for (int32_t y = 0; y < s.at.height; ++y) {
        for (int32_t x = 0; x < s.at.width; ++x) {
          buffer_[(s.at.y + y) * kWidth + s.at.x + x] = kLeftOut;
        }
      }
      if (cover != nullptr) {
        const Picture& p = *s.picture;
        *cover = {
            s.at, {{p.pixels.data(), p.width, p.height, p.width}, p.serial}, s.from_x, s.from_y};
        ++covers_handed_;
      }
    }
    return {buffer_.data(), kWidth, kHeight, kWidth};
  }

 private:
  // Whether the window shows step `s`: its cover's pixels, and the buffer
  // in a band around them.
  bool Shows(const Step& s) {
    const Rect band = Intersect({s.at.x - 2, s.at.y - 2, s.at.width + 4, s.at.height + 4},
                                {0, 0, kWidth, kHeight});
    XImage* image = XGetImage(x_, xwindow_, band.x, band.y, static_cast<unsigned>(band.width),
                              static_cast<unsigned>(band.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool same = true;
    for (int32_t y = 0; y < band.height && same; ++y) {
      for (int32_t x = 0; x < band.width && same; ++x) {
        const int32_t cx = band.x + x - s.at.x, cy = band.y + y - s.at.y;
        const bool in = cx >= 0 && cx < s.at.width && cy >= 0 && cy < s.at.height;
        const uint32_t want =
            in ? s.picture->pixels[(s.from_y + cy) * s.picture->width + s.from_x + cx] : kBuffer;
        same = (XGetPixel(image, x, y) & 0xFFFFFF) == (want & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
    return same;
  }

  std::unique_ptr<Backend> backend_;
  NativeWindow* window_ = nullptr;
  NativeControl* control_ = nullptr;
  Display* x_ = nullptr;
  ::Window xwindow_ = 0;
  std::vector<uint32_t> buffer_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int waited_ = 0;
  std::vector<size_t> missed_;
  int covers_handed_ = 0;
};

TEST(SdlLasting, TheWindowShowsEachCoverFromWhatTheServerKept) {
  const Picture a{64, 48, 1, Pixels(64, 48, 1)};
  const Picture b{64, 48, 2, Pixels(64, 48, 2)};
  // Pictures of 1 MB each, more together than the server is asked to keep.
  std::vector<Picture> big;
  for (uint64_t i = 0; i < 20; ++i) {
    big.push_back({512, 512, 100 + i, Pixels(512, 512, 100 + static_cast<uint32_t>(i))});
  }
  std::vector<Step> steps = {
      {&a, {10, 10, 64, 48}, 0, 0},    // sent
      {&a, {100, 50, 30, 20}, 5, 7},   // kept: a part, from an offset
      {&b, {10, 10, 64, 48}, 0, 0},    // another picture in the same place
      {&a, {200, 100, 64, 48}, 0, 0},  // the first again, after another
  };
  for (size_t i = 0; i < big.size(); ++i) {
    steps.push_back({&big[i],
                     {static_cast<int32_t>(20 + 16 * (i % 10)), 200, 40, 30},
                     static_cast<int32_t>(i * 20),
                     300});
  }
  // The first picture, let go for the newer ones by now, sent again; and a
  // part of one of the newest, still kept.
  steps.push_back({&a, {300, 20, 64, 48}, 0, 0});
  steps.push_back({&big.back(), {150, 120, 50, 40}, 400, 10});

  LastingProbe probe;
  probe.Open();
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(probe.Run(steps), std::vector<size_t>{});
  // The covers went to the backend: the steps were shown by it, not from
  // the buffer.
  EXPECT_GE(probe.covers_handed(), static_cast<int>(steps.size()) - 1);
}

}  // namespace
}  // namespace corvelin::platform
