/*
 * Holds the property and event tables of the three component kinds as constexpr arrays and hands
 * them out through StandardProperties and the three KindDef objects declared in kinds.h. Every
 * component shares the eight standard rows at indexes 0 to 7. Each kind's own rows start at
 * kFirstOwnProperty. Compile-time checks tie every property row to its kinds.h constant. The
 * KindDef spans point into these static arrays, so they stay valid for the whole run.
 */
#include "definition/kinds.h"

#include <array>

namespace corvelin::def {
namespace {

using V = Value;
using P = PropertyDef;
using E = EventDef;

// Each row names the constant of kinds.h it stands for: a row out of place, or
// a constant that no longer matches its row, stops the build.
template <size_t N>
constexpr bool InIndexOrder(const std::array<PropertyDef, N>& properties, int32_t first) {
  // Row i must carry first + i. With first 8, the third row must be index 10. The function is
  // constexpr and runs inside static_assert, so a mismatch stops compilation rather than failing
  // at run time.
  for (size_t i = 0; i < N; ++i) {
    if (properties[i].index != first + static_cast<int32_t>(i)) return false;
  }
  return true;
}

// Class template argument deduction makes this std::array<PropertyDef, 8>. The row count therefore
// comes from the initialiser and is checked below.
constexpr std::array kStandard{
    P{kPropLeft, "left", "左边", V::Int(0)},
    P{kPropTop, "top", "顶边", V::Int(0)},
    P{kPropWidth, "width", "宽度", V::Int(0)},
    P{kPropHeight, "height", "高度", V::Int(0)},
    P{kPropTag, "tag", "标记", V::Text("")},
    P{kPropVisible, "visible", "可视", V::Bool(true)},
    P{kPropDisable, "disable", "禁止", V::Bool(false)},
    P{kPropMousePointer, "MousePointer", "鼠标指针", V::Int(0)},  // the system's arrow
};
// Besides the order, the size must equal kFirstOwnProperty, so that own properties begin right
// after the last standard one.
static_assert(InIndexOrder(kStandard, 0) && kStandard.size() == kFirstOwnProperty);

namespace wp = window_prop;
// Twenty-four rows, indexes 8 to 31. A row's type is the type of its default value, so Blob
// defaults make picture, music and icon byte properties, and a kNoColour default still makes
// BackColor a colour.
constexpr std::array kWindowProps{
    P{wp::kCaption, "caption", "标题", V::Text("")},
    P{wp::kBorderStyle, "BorderStyle", "边框", V::Int(2)},         // fixed frame with title bar
    P{wp::kBackColor, "BackColor", "底色", V::Colour(kNoColour)},  // the button face
    P{wp::kBackPicture, "BackPicture", "底图", V::Blob("")},
    P{wp::kPictureMode, "PictureMode", "底图方式", V::Int(1)},  // tiled
    P{wp::kMusic, "BackMusic", "背景音乐", V::Blob("")},
    P{wp::kMusicMode, "MusicPlayMode", "播放次数", V::Int(0)},  // repeated endlessly
    P{wp::kControlBox, "ControlBox", "控制按钮", V::Bool(true)},
    P{wp::kMaxButton, "MaxButton", "最大化按钮", V::Bool(false)},
    P{wp::kMinButton, "MinButton", "最小化按钮", V::Bool(true)},
    P{wp::kStartPosition, "StartPosition", "位置", V::Int(1)},  // centred on the primary screen
    P{wp::kMovable, "Movable", "可否移动", V::Bool(true)},
    P{wp::kIcon, "Icon", "图标", V::Blob("")},  // none: the program icon
    P{wp::kEnterMovesFocus, "EnterMovesFocus", "回车下移焦点", V::Bool(false)},
    P{wp::kEscCloses, "EscCloses", "Esc键关闭", V::Bool(true)},
    P{wp::kF1Help, "F1Help", "F1键打开帮助", V::Bool(false)},
    P{wp::kHelpFile, "HelpFile", "帮助文件名", V::Text("")},
    P{wp::kHelpContext, "HelpContext", "帮助标志值", V::Int(0)},
    P{wp::kShowInTaskbar, "ShowInTaskbar", "在任务条中显示", V::Bool(true)},
    P{wp::kDragAnywhere, "DragAnywhere", "随意移动", V::Bool(false)},
    P{wp::kShape, "Shape", "外形", V::Int(0)},  // rectangular
    P{wp::kTopmost, "TopMost", "总在最前", V::Bool(false)},
    P{wp::kKeepTitleActive, "KeepTitleActive", "保持标题条激活", V::Bool(false)},
    P{wp::kClassName, "ClassName", "窗口类名", V::Text("")},  // the default class
};
// Adding a row without a matching constant, or reordering rows, trips this assertion.
static_assert(InIndexOrder(kWindowProps, kFirstOwnProperty));

namespace we = window_event;
// No assertion covers event rows. Here position and index differ: kWillClose sits fifth but
// carries index 12, so an event is matched by its index field, not by its place.
constexpr std::array kWindowEvents{
    E{we::kCreated, "创建完毕", 0},   E{we::kMayClose, "可否被关闭", 0},
    E{we::kDestroyed, "将被销毁", 0}, E{we::kMoved, "位置被改变", 0},
    E{we::kResized, "尺寸被改变", 0}, E{we::kWillClose, "将被关闭", 0},
};

namespace bp = box_prop;
// Thirteen rows, indexes 8 to 20. Colours are 0x00BBGGRR, so 0x00FFFFFF is white whichever byte
// order is read.
constexpr std::array kBoxProps{
    P{bp::kBorder, "border", "边框", V::Int(0)},                        // none
    P{bp::kBackColor, "BackColor", "背景颜色", V::Colour(0x00FFFFFF)},  // white
    P{bp::kPic, "pic", "背景图片", V::Blob("")},
    P{bp::kPicDrawMode, "PicDrawMode", "显示方式", V::Int(0)},  // natural size, top-left
    P{bp::kPenStyle, "PenStyle", "画笔类型", V::Int(1)},        // solid
    P{bp::kDrawRop2, "DrawRop2", "画出方式", V::Int(12)},       // copy pen
    P{bp::kPenWidth, "PenWidth", "画笔粗细", V::Int(0)},
    P{bp::kPenColor, "PenColor", "画笔颜色", V::Colour(0)},
    P{bp::kBrushStyle, "BrushStyle", "刷子类型", V::Int(1)},  // solid
    P{bp::kBrushColor, "BrushColor", "刷子颜色", V::Colour(0x00FFFFFF)},
    P{bp::kTextColor, "TextColor", "文本颜色", V::Colour(0)},
    P{bp::kTextBackColor, "TextBackColor", "文本背景颜色", V::Colour(kNoColour)},  // none
    P{bp::kFont, "font", "字体", V::Blob("")},  // the system's default GUI font
};
// Same build-time check as for the window rows.
static_assert(InIndexOrder(kBoxProps, kFirstOwnProperty));

namespace be = box_event;
// Indexes here run 0 to 17 in row order, but nothing enforces it. arg_count gives how many integer
// arguments each handler receives (1 to 4).
constexpr std::array kBoxEvents{
    E{be::kLeftDown, "物体左键被按下", 3},
    E{be::kRightDown, "物体右键被按下", 3},
    E{be::kLeftUp, "物体左键被放开", 3},
    E{be::kRightUp, "物体右键被放开", 3},
    E{be::kDoubleClick, "双击物体", 3},
    E{be::kEnter, "进入物体", 1},
    E{be::kLeave, "离开物体", 1},
    E{be::kMouseMove, "动画框鼠标位置改变", 3},
    E{be::kPositionChanging, "物体位置将改变", 3},
    E{be::kPositionChanged, "物体位置已改变", 3},
    E{be::kWillDestroy, "物体将销毁", 1},
    E{be::kCollided, "碰撞到物体", 4},
    E{be::kHitEdge, "碰撞到边界", 4},
    E{be::kOutOfBounds, "越出边界", 1},
    E{be::kAdvanceStopped, "自动前进停止", 1},
    E{be::kRotateStopped, "自动旋转停止", 1},
    E{be::kAnimationDone, "动画播放完毕", 1},
    E{be::kWatchedKey, "监视键被按下", 2},
};

namespace op = object_prop;
constexpr std::array kObjectProps{
    P{op::kText, "text", "文字", V::Text("")},
    P{op::kFont, "font", "字体", V::Blob("")},  // the system's default GUI font
    P{op::kTextColor, "TextColor", "文本颜色", V::Colour(0x000000)},
    P{op::kPicture, "picture", "图片", V::Blob("")},
    P{op::kAutoGetTransColor, "AutoGetTransColor", "自动取透明色", V::Bool(false)},
    P{op::kTransparentColor, "TransparentColor", "透明色", V::Colour(kNoColour)},
    P{op::kPlayGIF, "PlayGIF", "播放动画", V::Bool(false)},
    P{op::kGIFDelay, "GIFDelay", "动画间隔时间", V::Int(0)},
    P{op::kGIFAutoDestroy, "GIFAutoDestroy", "动画自动销毁", V::Int(0)},
    P{op::kTrendColor, "TrendColor", "趋向色", V::Colour(0xFFFFFF)},
    P{op::kTrendDepth, "TrendDepth", "趋向程度", V::Int(0)},
    P{op::kLight, "light", "亮度", V::Int(0)},
    P{op::kAlpha, "alpha", "透明度", V::Int(0)},
    P{op::kZoom, "zoom", "缩放比", V::Int(1000)},
    P{op::kLayer, "layer", "层次", V::Int(0)},
    P{op::kAngle, "angle", "角度", V::Int(0)},
    P{op::kRotateFollow, "RotateFollow", "旋转跟随", V::Bool(false)},
    P{op::kTurnType, "TurnType", "翻转", V::Int(0)},
    P{op::kExistTime, "ExistTime", "生存时间", V::Int(0)},
    P{op::kCreateSound, "CreateSound", "创建声音", V::Blob("")},
    P{op::kDestroySound, "DestroySound", "销毁声音", V::Blob("")},
    P{op::kCollideAllowed, "CollideAllowed", "允许碰撞", V::Bool(false)},
    P{op::kCollidedSound, "CollidedSound", "碰撞声音", V::Blob("")},
    P{op::kType, "type", "类型值", V::Int(0)},
};
// Same build-time check as for the other own-property tables.
static_assert(InIndexOrder(kObjectProps, kFirstOwnProperty));

}  // namespace

// The span refers to a static array, so callers may keep it for the life of the program.
std::span<const PropertyDef> StandardProperties() {
  return kStandard;
}

// Defined outside the anonymous namespace so that the extern declarations in kinds.h link to these
// objects.
const KindDef kWindowKind{"window", "窗口", kWindowProps, kWindowEvents};
const KindDef kCartoonBoxKind{"CartoonBox", "动画框", kBoxProps, kBoxEvents};
// An empty events span: sprite templates have no events a definition can bind.
const KindDef kCartoonObjectKind{"CartoonObject", "动画物体", kObjectProps, {}};

}  // namespace corvelin::def
