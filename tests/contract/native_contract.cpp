// The backend contract on the native backend of the system (SDL under Xvfb,
// Win32 under Wine), and what only the native window shows: on Windows, the
// window's class, owner, styles and icons.
//
// With --fatal it reports a fatal error the way the run time does and exits
// with -1, so that a test can look at the message box.
#include <gtest/gtest.h>

#include <cstring>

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

struct Quiet final : platform::WindowSink {
  void OnMoved() override {}
  void OnResized() override {}
  void OnCloseRequest() override {}
  void OnEscape() override {}
  void OnDestroyed() override {}
};

TEST(Win32Window, IsATaskbarWindowOfOurClassWithTheIconFromItsParams) {
  std::unique_ptr<platform::Backend> backend = MakeBackendUnderTest();
  Quiet sink;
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
