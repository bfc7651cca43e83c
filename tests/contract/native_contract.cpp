// The backend contract on the native backend of the system (SDL under Xvfb,
// Win32 under Wine), and what only the native window shows: on Windows, the
// window's class, owner, styles and icons, which Esc closes it, and that its
// text lines are the pixels the system's own drawing touches.
//
// With --fatal it reports a fatal error the way the run time does and exits
// with -1, so that a test can look at the message box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/native.h"
#include "tests/contract/backend_contract.h"

#ifdef _WIN32
#include <windows.h>

#include "assets/assets.h"
#include "runtime/platform/win32/win32_backend.h"
#endif

namespace corvelin::testing {

std::unique_ptr<platform::Backend> MakeBackendUnderTest() {
  return platform::CreateNativeBackend();
}

namespace {

#ifdef _WIN32
// Width of an icon's colour (or mask) bitmap, 0 without an icon.
int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bm{};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return bm.bmWidth;
}

TEST(Win32Window, IsATaskbarWindowOfOurClassWithTheIconFromItsParams) {
  std::unique_ptr<platform::Backend> backend = MakeBackendUnderTest();
  QuietWindow sink;
  platform::WindowParams wp;
  wp.caption_gbk = "Corvelin";
  wp.outer = {100, 100, 506, 400};
  wp.icon_ico = assets::ProgramIcon();
  platform::NativeWindow* window = backend->CreateTopLevel(wp, &sink);
  ASSERT_NE(window, nullptr) << backend->FailureReason();
  HWND hwnd = FindWindowW(platform::win32::kWindowClass, L"Corvelin");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindow(hwnd, GW_OWNER), nullptr);
  EXPECT_EQ(GetWindowLongW(hwnd, GWL_EXSTYLE) & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), 0);
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0))), 32);
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0))), 16);
  backend->DestroyWindow(window);

  // Without icon bytes, or with damaged ones, the window has the system's.
  for (std::string_view ico : {std::string_view(), std::string_view("\0\0\1\0\1\0junk", 10)}) {
    wp.icon_ico = ico;
    window = backend->CreateTopLevel(wp, &sink);
    ASSERT_NE(window, nullptr);
    hwnd = FindWindowW(platform::win32::kWindowClass, L"Corvelin");
    EXPECT_EQ(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    backend->DestroyWindow(window);
  }
}

// The pixels that GDI touches when it draws `text` black on white at the
// font's default quality, in the font the backend picks for `base`: that
// font, or one of its size covering GBK if it cannot draw Chinese. 1 where
// the pixel is no longer white; `smoothed` counts the touched pixels that
// are neither white nor black (anti-aliased or coloured edges).
std::vector<uint8_t> TouchedByGdi(LOGFONTW base, const std::wstring& text, int width, int height,
                                  size_t* smoothed) {
  std::vector<uint8_t> touched(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  *smoothed = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  base.lfQuality = DEFAULT_QUALITY;
  HFONT font = CreateFontIndirectW(&base);
  SelectObject(dc, font);
  const wchar_t zhong = 0x4E2D;
  WORD glyph = 0;
  if (GetGlyphIndicesW(dc, &zhong, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
      glyph == 0xFFFF) {
    base.lfCharSet = GB2312_CHARSET;
    base.lfFaceName[0] = L'\0';
    HFONT chinese = CreateFontIndirectW(&base);
    SelectObject(dc, chinese);
    DeleteObject(font);
    font = chinese;
  }
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
  bmi.bmiHeader.biWidth = width;
  bmi.bmiHeader.biHeight = -height;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (dib != nullptr && bits != nullptr) {
    SelectObject(dc, dib);
    auto* pixels = static_cast<uint32_t*>(bits);
    std::fill(pixels, pixels + touched.size(), 0xFFFFFFFFu);
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutW(dc, 0, 0, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    for (size_t i = 0; i < touched.size(); ++i) {
      const uint32_t rgb = pixels[i] & 0xFFFFFFu;
      touched[i] = rgb != 0xFFFFFFu;
      if (rgb != 0xFFFFFFu && rgb != 0) ++*smoothed;
    }
  }
  DeleteDC(dc);
  if (dib != nullptr) DeleteObject(dib);
  DeleteObject(font);
  return touched;
}

// Glyph pixels: the font drawn as the system draws it, every touched pixel
// solid. The instruction line in the default GUI font, and a large bold Latin
// line. The system smooths fonts for the test's length (not stored in the
// user's settings), so that the large line is drawn with grey edges, which
// must become glyph pixels too, wherever the test runs.
TEST(Win32Text, EveryPixelTheSystemsDrawingTouchesIsAGlyphPixelAndNoOther) {
  BOOL was_smoothing = FALSE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &was_smoothing, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETFONTSMOOTHING, TRUE, nullptr, 0));
  struct Restore {
    BOOL on;
    ~Restore() { SystemParametersInfoW(SPI_SETFONTSMOOTHING, on, nullptr, 0); }
  } restore{was_smoothing};
  BOOL smoothing = FALSE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &smoothing, 0));
  ASSERT_TRUE(smoothing);

  std::unique_ptr<platform::Backend> backend = MakeBackendUnderTest();
  platform::TextServices& text = backend->Text();
  // "距离电脑屏幕一米左右，脸对着屏幕中间捂住左眼用右眼集中精力的看美女会有奇迹发生" in GBK.
  constexpr char kLineGbk[] =
      "\xbe\xe0\xc0\xeb\xb5\xe7\xc4\xd4\xc6\xc1\xc4\xbb\xd2\xbb\xc3\xd7\xd7\xf3\xd3\xd2\xa3\xac"
      "\xc1\xb3\xb6\xd4\xd7\xc5\xc6\xc1\xc4\xbb\xd6\xd0\xbc\xe4\xce\xe6\xd7\xa1\xd7\xf3\xd1\xdb"
      "\xd3\xc3\xd3\xd2\xd1\xdb\xbc\xaf\xd6\xd0\xbe\xab\xc1\xa6\xb5\xc4\xbf\xb4\xc3\xc0\xc5\xae"
      "\xbb\xe1\xd3\xd0\xc6\xe6\xbc\xa3\xb7\xa2\xc9\xfa";
  const auto line = text.RasteriseLine(std::string_view(kLineGbk, sizeof kLineGbk - 1), nullptr);
  ASSERT_TRUE(line.has_value());
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  wchar_t wide[64] = {};
  MultiByteToWideChar(936, 0, kLineGbk, sizeof kLineGbk - 1, wide, 63);
  size_t gui_smoothed = 0;
  EXPECT_EQ(line->bits, TouchedByGdi(gui, wide, line->width, line->height, &gui_smoothed));

  platform::FontSpec big;
  big.height = -40;
  big.weight = 700;
  const auto tall = text.RasteriseLine("Corvelin", &big);
  ASSERT_TRUE(tall.has_value());
  LOGFONTW bold{};
  bold.lfHeight = -40;
  bold.lfWeight = 700;
  bold.lfCharSet = DEFAULT_CHARSET;
  size_t big_smoothed = 0;
  EXPECT_EQ(tall->bits, TouchedByGdi(bold, L"Corvelin", tall->width, tall->height, &big_smoothed));
  // Without grey edges the comparison above would not tell solid edges from
  // dropped ones.
  EXPECT_GT(big_smoothed, 0u) << "the system drew the large line without smoothed edges";
}

// A window with a canvas that, as the core does, closes the window on Esc.
class EscapeProbe final : public platform::WindowSink, public platform::ControlSink {
 public:
  explicit EscapeProbe(platform::Backend* backend) : backend_(backend) {}
  ~EscapeProbe() {
    if (window_ != nullptr) backend_->DestroyWindow(window_);
  }
  EscapeProbe(const EscapeProbe&) = delete;
  EscapeProbe& operator=(const EscapeProbe&) = delete;

  void Build() {
    platform::WindowParams wp;
    wp.caption_gbk = "Corvelin keys";
    wp.outer = {100, 100, 506, 400};
    window_ = backend_->CreateTopLevel(wp, this);
    ASSERT_NE(window_, nullptr) << backend_->FailureReason();
    platform::ControlParams cp;
    cp.rect = {0, 0, 496, 370};
    cp.tab_stop = true;
    cp.focus_on_click = true;
    ASSERT_NE(backend_->CreateControl(window_, cp, this), nullptr) << backend_->FailureReason();
    hwnd = FindWindowW(platform::win32::kWindowClass, L"Corvelin keys");
    ASSERT_NE(hwnd, nullptr);
    canvas = FindWindowExW(hwnd, nullptr, platform::win32::kControlClass, nullptr);
    ASSERT_NE(canvas, nullptr);
  }

  void OnMoved() override {}
  void OnResized() override {}
  void OnCloseRequest() override {}
  void OnEscape() override {
    ++escapes;
    if (window_ != nullptr) backend_->DestroyWindow(window_);
  }
  void OnDestroyed() override { window_ = nullptr; }
  void OnTimer() override {}
  platform::PixelView Paint(const platform::Rect&) override { return {}; }

  bool Open() const { return window_ != nullptr && IsWindow(hwnd); }

  HWND hwnd = nullptr;
  HWND canvas = nullptr;
  int escapes = 0;

 private:
  platform::Backend* backend_;
  platform::NativeWindow* window_ = nullptr;
};

// Esc closes the window when it is pressed there, on the window or on its
// canvas; an Esc whose key-down says the key was already down before (bit 30
// of lParam: auto-repeat of a key held since before the window had the focus)
// does not. The messages are posted and go through the backend's own message
// loop, which the quit posted after them ends once they are dispatched.
TEST(Win32Keys, EscClosesOnAFreshPressAndNotWhileHeldSinceBefore) {
  struct Press {
    bool to_canvas;
    WPARAM key;
    bool held;
  };
  struct Case {
    const char* what;
    std::vector<Press> presses;
    bool closes;
  };
  const Case cases[] = {
      {"Esc pressed on the window", {{false, VK_ESCAPE, false}}, true},
      {"Esc pressed on the canvas", {{true, VK_ESCAPE, false}}, true},
      {"Esc held since before, on the window", {{false, VK_ESCAPE, true}}, false},
      {"Esc held since before, on the canvas", {{true, VK_ESCAPE, true}}, false},
      {"another key pressed on the window and the canvas",
       {{false, VK_SPACE, false}, {true, VK_SPACE, false}},
       false},
      {"Esc held since before, then pressed afresh",
       {{false, VK_ESCAPE, true}, {true, VK_ESCAPE, true}, {true, VK_ESCAPE, false}},
       true},
  };
  std::unique_ptr<platform::Backend> backend = MakeBackendUnderTest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EscapeProbe probe(backend.get());
    ASSERT_NO_FATAL_FAILURE(probe.Build());
    for (const Press& press : c.presses) {
      const LPARAM lp = static_cast<LPARAM>(
          1u | (MapVirtualKeyW(static_cast<UINT>(press.key), MAPVK_VK_TO_VSC) << 16) |
          (press.held ? 1u << 30 : 0u));
      ASSERT_TRUE(
          PostMessageW(press.to_canvas ? probe.canvas : probe.hwnd, WM_KEYDOWN, press.key, lp));
    }
    backend->PostQuit(7);
    EXPECT_EQ(backend->RunMessageLoop(), 7);
    EXPECT_EQ(probe.escapes, c.closes ? 1 : 0);
    EXPECT_EQ(probe.Open(), !c.closes);
  }
}
#endif

}  // namespace
}  // namespace corvelin::testing

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--fatal") == 0) {
    // As the run time does after a fatal error: tell the user, end with -1.
    auto backend = corvelin::platform::CreateNativeBackend();
    backend->ShowFatalError(
        "Corvelin cannot continue: the system refused to create window 0x52010001, control "
        "0x16010002: Not enough memory resources are available to process this command.");
    return -1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
