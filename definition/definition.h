// Window definitions as typed, read-only data.
//
// A definition describes one window: its components (the window itself and
// its controls) in stored order, every stored property value, and which
// events are bound to which handlers. Texts are GBK byte strings. Nothing
// here changes at run time; building a window works on a copy of the values.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "definition/colour.h"

namespace corvelin::def {

using WindowNumber = uint32_t;
using ControlNumber = uint32_t;

enum class ValueType : uint8_t {
  kInteger,  // 32-bit signed
  kLogical,  // 0 or 1
  kColour,   // 0x00BBGGRR, or kNoColour (definition/colour.h)
  kText,     // GBK bytes
  kBytes,    // a whole file (picture, sound) or a binary record (font)
};

// A stored value of the type its maker names. Integers, logicals and colours
// use `integer`; texts and byte blobs use `bytes` (empty = none).
struct Value {
  ValueType type = ValueType::kInteger;
  int32_t integer = 0;
  std::string_view bytes{};

  static constexpr Value Int(int32_t v) { return {ValueType::kInteger, v, {}}; }
  static constexpr Value Bool(bool v) { return {ValueType::kLogical, v ? 1 : 0, {}}; }
  static constexpr Value Colour(uint32_t v) {
    return {ValueType::kColour, static_cast<int32_t>(v), {}};
  }
  static constexpr Value Text(std::string_view v) { return {ValueType::kText, 0, v}; }
  static constexpr Value Blob(std::string_view v) { return {ValueType::kBytes, 0, v}; }
};

// "integer", "logical", "colour", "text" or "bytes".
const char* ToString(ValueType type);

// A property of a kind. Its type is that of its default value.
struct PropertyDef {
  int32_t index;                // the constant of kinds.h it stands for
  std::string_view identifier;  // e.g. "left", "BackColor"
  std::string_view name;        // the name shown, UTF-8
  Value default_value;

  constexpr ValueType type() const { return default_value.type; }
};

struct EventDef {
  int32_t index;
  std::string_view name;  // UTF-8
  int32_t arg_count;
};

// A kind of component: its own properties (indexes 8 and up, in order) and
// events.
struct KindDef {
  std::string_view identifier;  // "window", "CartoonBox", "CartoonObject"
  std::string_view name;        // UTF-8, e.g. "动画框"
  std::span<const PropertyDef> own_properties;
  std::span<const EventDef> events;
};

// The eight properties every component has, indexes 0 to 7.
inline constexpr int32_t kPropLeft = 0;
inline constexpr int32_t kPropTop = 1;
inline constexpr int32_t kPropWidth = 2;
inline constexpr int32_t kPropHeight = 3;
inline constexpr int32_t kPropTag = 4;
inline constexpr int32_t kPropVisible = 5;
inline constexpr int32_t kPropDisable = 6;
inline constexpr int32_t kPropMousePointer = 7;
inline constexpr int32_t kFirstOwnProperty = 8;

std::span<const PropertyDef> StandardProperties();

// A stored value, naming the own property it is for (kinds.h).
struct PropertyValue {
  int32_t property;
  Value value;
};

struct Binding {
  int32_t event_index;
  std::string_view handler;  // resolved by name when the environment starts
};

// One component, written with designated initialisers: a field left out
// keeps the default below.
struct ComponentDef {
  ControlNumber number = 0;
  std::string_view name_gbk{};
  const KindDef* kind = nullptr;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::string_view tag_gbk{};
  bool visible = true;
  bool disabled = false;
  bool tab_stop = false;
  int32_t mouse_pointer = 0;  // the system's default arrow
  int32_t tab_order = 0;
  // Stored values of the kind's own properties, in any order, each property
  // at most once; a property not named keeps its kind's default.
  std::span<const PropertyValue> values{};
  std::span<const Binding> bindings{};
};

struct WindowDef {
  WindowNumber number = 0;
  // Stored order; the first component is the window itself.
  std::span<const ComponentDef> components;
};

// True when every stored value of `component` names an own property of its
// kind, at most once, and has that property's type; otherwise false with
// `error` saying which value does not fit and why.
bool CheckValues(const ComponentDef& component, std::string* error);

// Looks a window definition up by number in a set of definitions.
const WindowDef* FindWindow(std::span<const WindowDef* const> set, WindowNumber number);

}  // namespace corvelin::def
