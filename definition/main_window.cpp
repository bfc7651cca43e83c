#include "definition/main_window.h"

#include <array>

#include "assets/assets.h"
#include "definition/kinds.h"

namespace corvelin::def {
namespace {

using V = Value;

// GBK texts of the definition.
constexpr std::string_view kCaption = "Corvelin";
constexpr std::string_view kNameCanvas1 =
    "\xb6\xaf\xbb\xad\xbf\xf2"
    "1";  // 动画框1
constexpr std::string_view kNameObject1 =
    "\xb6\xaf\xbb\xad\xce\xef\xcc\xe5"
    "1";  // 动画物体1
constexpr std::string_view kNameObject2 =
    "\xb6\xaf\xbb\xad\xce\xef\xcc\xe5"
    "2";  // 动画物体2
constexpr std::string_view kNameObject3 =
    "\xb6\xaf\xbb\xad\xce\xef\xcc\xe5"
    "3";  // 动画物体3
// 距离电脑屏幕一米左右，脸对着屏幕中间捂住左眼用右眼集中精力的看美女会有奇迹发生
constexpr std::string_view kInstruction =
    "\xbe\xe0\xc0\xeb\xb5\xe7\xc4\xd4\xc6\xc1\xc4\xbb\xd2\xbb\xc3\xd7\xd7\xf3\xd3\xd2"
    "\xa3\xac\xc1\xb3\xb6\xd4\xd7\xc5\xc6\xc1\xc4\xbb\xd6\xd0\xbc\xe4\xce\xe6\xd7\xa1"
    "\xd7\xf3\xd1\xdb\xd3\xc3\xd3\xd2\xd1\xdb\xbc\xaf\xd6\xd0\xbe\xab\xc1\xa6\xb5\xc4"
    "\xbf\xb4\xc3\xc0\xc5\xae\xbb\xe1\xd3\xd0\xc6\xe6\xbc\xa3\xb7\xa2\xc9\xfa";
static_assert(kInstruction.size() == 78);

using PV = PropertyValue;
namespace wp = window_prop;
namespace op = object_prop;

// Every own property not named here keeps its kind's default (kinds.cpp). For
// the window that is a fixed frame with a title bar, a control box with a
// minimise but no maximise button, centred on the primary screen, movable, in
// the taskbar, closed by Esc, with the program icon; for the canvas, no
// border, a white background and no picture.
constexpr std::array kWindowValues{PV{wp::kCaption, V::Text(kCaption)}};

// The instruction text, drawn in red; it takes no part in collisions.
constexpr std::array kObject3Values{
    PV{op::kText, V::Text(kInstruction)},
    PV{op::kTextColor, V::Colour(0x0000FF)},
};

constexpr std::array kWindowBindings{Binding{window_event::kCreated, kCreatedHandler}};
constexpr std::array kCanvasBindings{Binding{box_event::kCollided, kCollisionHandler}};

struct Tables {
  // The pictures live in the assets library, so these are filled in at the
  // first use rather than at compile time.
  std::array<PropertyValue, 4> object1;
  std::array<PropertyValue, 7> object2;
  std::array<ComponentDef, 5> components;
  WindowDef window;
};

const Tables& BuildTables() {
  // Built in place: the spans below point into the same object.
  static Tables t{};
  static const bool built = [] {
    // The animated portrait: transparent where its top-left colour is, and
    // the sprite the traveller runs into.
    t.object1 = {{
        {op::kPicture, V::Blob(assets::PictureA())},
        {op::kAutoGetTransColor, V::Bool(true)},
        {op::kPlayGIF, V::Bool(true)},
        {op::kCollideAllowed, V::Bool(true)},
    }};
    // The traveller: shrunk to 35 %, heading left (270 degrees), and of
    // another type than the portrait, so that the two collide.
    t.object2 = {{
        {op::kPicture, V::Blob(assets::PictureB())},
        {op::kAutoGetTransColor, V::Bool(true)},
        {op::kPlayGIF, V::Bool(true)},
        {op::kZoom, V::Int(350)},
        {op::kAngle, V::Int(270)},
        {op::kCollideAllowed, V::Bool(true)},
        {op::kType, V::Int(1)},
    }};
    t.components = {{
        {.number = kWindowItself,
         .kind = &kWindowKind,
         .left = 50,
         .top = 50,
         .width = 506,
         .height = 400,
         .values = kWindowValues,
         .bindings = kWindowBindings},
        // Sprite templates are never shown, whatever `visible` says.
        {.number = kObject3,
         .name_gbk = kNameObject3,
         .kind = &kCartoonObjectKind,
         .left = 216,
         .top = 40,
         .width = 104,
         .height = 32,
         .visible = false,
         .values = kObject3Values},
        {.number = kObject2,
         .name_gbk = kNameObject2,
         .kind = &kCartoonObjectKind,
         .left = 312,
         .top = 96,
         .width = 144,
         .height = 144,
         .visible = false,
         .values = t.object2},
        {.number = kObject1,
         .name_gbk = kNameObject1,
         .kind = &kCartoonObjectKind,
         .left = 32,
         .top = 72,
         .width = 200,
         .height = 224,
         .visible = false,
         .values = t.object1},
        {.number = kCanvas1,
         .name_gbk = kNameCanvas1,
         .kind = &kCartoonBoxKind,
         .width = 496,
         .height = 400,
         .tab_stop = true,
         .bindings = kCanvasBindings},
    }};
    t.window = WindowDef{kMainWindow, t.components};
    return true;
  }();
  (void)built;
  return t;
}

}  // namespace

const WindowDef& MainWindow() {
  return BuildTables().window;
}

std::span<const WindowDef* const> ProgramWindows() {
  static const WindowDef* const windows[] = {&MainWindow()};
  return windows;
}

}  // namespace corvelin::def
