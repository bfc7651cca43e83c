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

// The window's own properties, index 8 to 31.
constexpr std::array kWindowValues{
    V::Text(kCaption),     // caption
    V::Int(2),             // border style: fixed frame with title bar
    V::Colour(kNoColour),  // background colour: the system's button face
    V::Blob(""),           // background picture: none
    V::Int(1),             // picture mode: tile
    V::Blob(""),           // background music: none
    V::Int(0),             // music play mode: repeat
    V::Bool(true),         // control box
    V::Bool(false),        // maximise button
    V::Bool(true),         // minimise button
    V::Int(1),             // start position: centred on the primary screen
    V::Bool(true),         // movable
    V::Blob(""),           // icon: none, the program icon is used
    V::Bool(false),        // Enter moves focus
    V::Bool(true),         // Esc closes
    V::Bool(false),        // F1 opens help
    V::Text(""),           // help file
    V::Int(0),             // help context
    V::Bool(true),         // show in taskbar
    V::Bool(false),        // drag anywhere
    V::Int(0),             // shape: rectangular
    V::Bool(false),        // always on top
    V::Bool(false),        // keep title bar active
    V::Text(""),           // window class name: the default class
};
static_assert(kWindowValues.size() == 24);

constexpr std::array kCanvasValues{
    V::Int(0),              // border: none
    V::Colour(0x00FFFFFF),  // BackColor: white
    V::Blob(""),            // pic: none
    V::Int(0),              // PicDrawMode: natural size at the top-left
    V::Int(1),              // PenStyle: solid
    V::Int(12),             // DrawRop2: copy pen
    V::Int(0),              // PenWidth
    V::Colour(0x00000000),  // PenColor
    V::Int(1),              // BrushStyle: solid
    V::Colour(0x00FFFFFF),  // BrushColor
    V::Colour(0x00000000),  // TextColor
    V::Colour(kNoColour),   // TextBackColor: none
    V::Blob(""),            // font: the system's default GUI font
};
static_assert(kCanvasValues.size() == 13);

// Sprite template values, index 8 to 31. The pictures are filled in at start
// (they live in the assets library), so these tables are built once.
struct ObjectValues {
  std::string_view text{};
  uint32_t text_colour = 0x000000;
  std::string_view picture{};
  bool auto_trans = true;
  bool play_gif = true;
  int32_t zoom = 1000;
  int32_t angle = 0;
  bool collide = true;
  int32_t type = 0;

  std::array<Value, 24> Build() const {
    return {
        V::Text(text),           // text
        V::Blob(""),             // font: the system's default GUI font
        V::Colour(text_colour),  // TextColor
        V::Blob(picture),        // picture
        V::Bool(auto_trans),     // AutoGetTransColor
        V::Colour(kNoColour),    // TransparentColor
        V::Bool(play_gif),       // PlayGIF
        V::Int(0),               // GIFDelay
        V::Int(0),               // GIFAutoDestroy
        V::Colour(0xFFFFFF),     // TrendColor
        V::Int(0),               // TrendDepth
        V::Int(0),               // light
        V::Int(0),               // alpha
        V::Int(zoom),            // zoom
        V::Int(0),               // layer
        V::Int(angle),           // angle
        V::Bool(false),          // RotateFollow
        V::Int(0),               // TurnType
        V::Int(0),               // ExistTime
        V::Blob(""),             // CreateSound
        V::Blob(""),             // DestroySound
        V::Bool(collide),        // CollideAllowed
        V::Blob(""),             // CollidedSound
        V::Int(type),            // type
    };
  }
};

constexpr std::array kWindowBindings{Binding{window_event::kCreated, kCreatedHandler}};
constexpr std::array kCanvasBindings{Binding{box_event::kCollided, kCollisionHandler}};

struct Tables {
  std::array<Value, 24> object1;
  std::array<Value, 24> object2;
  std::array<Value, 24> object3;
  std::array<ComponentDef, 5> components;
  WindowDef window;
};

const Tables& BuildTables() {
  // Built in place: the spans below point into the same object.
  static Tables t{};
  static const bool built = [] {
    t.object1 = ObjectValues{.picture = assets::PictureA()}.Build();
    t.object2 =
        ObjectValues{.picture = assets::PictureB(), .zoom = 350, .angle = 270, .type = 1}.Build();
    t.object3 = ObjectValues{.text = kInstruction,
                             .text_colour = 0x0000FF,
                             .auto_trans = false,
                             .play_gif = false,
                             .collide = false}
                    .Build();
    t.components = {{
        {.number = kWindowItself,
         .kind = &kWindowKind,
         .left = 50,
         .top = 50,
         .width = 506,
         .height = 400,
         .own_values = kWindowValues,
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
         .own_values = t.object3},
        {.number = kObject2,
         .name_gbk = kNameObject2,
         .kind = &kCartoonObjectKind,
         .left = 312,
         .top = 96,
         .width = 144,
         .height = 144,
         .visible = false,
         .own_values = t.object2},
        {.number = kObject1,
         .name_gbk = kNameObject1,
         .kind = &kCartoonObjectKind,
         .left = 32,
         .top = 72,
         .width = 200,
         .height = 224,
         .visible = false,
         .own_values = t.object1},
        {.number = kCanvas1,
         .name_gbk = kNameCanvas1,
         .kind = &kCartoonBoxKind,
         .width = 496,
         .height = 400,
         .tab_stop = true,
         .own_values = kCanvasValues,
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
