// Small window definitions, pictures and handlers for tests, built in code.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "definition/definition.h"
#include "definition/kinds.h"
#include "runtime/environment.h"
#include "runtime/platform/headless/headless.h"
#include "tests/gif_fixtures.h"

namespace corvelin::testing {

// A one-frame GIF: `pixel(x, y)` gives a palette index; index 1 is black,
// 0 white, 2 red, 3 green. `transparent` < 0 for none.
inline std::string MakeGif(int w, int h, const std::function<int(int, int)>& pixel,
                           int transparent = -1) {
  GifSpec layout;
  layout.width = w;
  layout.height = h;
  // The palette order fixes the index meanings given above, so a `pixel` result of 2 paints red;
  // the result is narrowed to uint8_t, so values outside 0 to 255 wrap.
  layout.global = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}};
  // Starts from a whole-image frame of index 0 made by Fill; the loop then overwrites every index
  // in row-major order, so with w 3 the pixel (2, 1) lands at index 1 * 3 + 2 = 5.
  GifFrameSpec frame = Fill(0, 0, w, h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      frame.indices[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(pixel(x, y));
    }
  }
  frame.delay = 5;
  // Any negative value collapses to -1, so -7 means "no transparent index" just as -1 does.
  frame.transparent = transparent < 0 ? -1 : transparent;
  layout.frames.push_back(std::move(frame));
  // The encoded bytes are copied byte for byte into a std::string, so tests can store the picture
  // as text or blob data.
  const std::vector<uint8_t> bytes = testing::MakeGif(layout);
  return std::string(bytes.begin(), bytes.end());
}

inline std::string SolidGif(int w, int h, int index = 1) {
  // Every pixel gets the same index, black unless another index is given.
  return MakeGif(w, h, [index](int, int) { return index; });
}

// A square animation with one frame per delay (hundredths of a second); frame
// i is filled with palette index i % 4.
inline std::string AnimatedGif(int side, const std::vector<int>& delays) {
  // No global palette is set here, unlike MakeGif above. An empty `delays` gives a layout with no
  // frames, and five delays give frames filled with indices 0, 1, 2, 3, 0.
  GifSpec layout;
  layout.width = layout.height = side;
  for (size_t i = 0; i < delays.size(); ++i) {
    GifFrameSpec frame = Fill(0, 0, side, side, static_cast<uint8_t>(i % 4));
    frame.delay = delays[i];
    layout.frames.push_back(std::move(frame));
  }
  const std::vector<uint8_t> bytes = testing::MakeGif(layout);
  return std::string(bytes.begin(), bytes.end());
}

// Settings of a test sprite template.
struct TemplateSpec {
  std::string picture;
  std::string text;
  int32_t zoom = 1000;
  int32_t layer = 0;
  int32_t angle = 0;
  int32_t type = 0;
  bool collide = true;
  bool play_gif = false;
  int32_t gif_delay = 0;
  int32_t exist_time = 0;
  int32_t gif_auto_destroy = 0;
  bool auto_trans = false;
  int32_t alpha = 0;
  uint32_t transparent = kNoColour;
};

// Builds a window definition: the window itself (caption "Test"), then the
// controls in the order added. Keeps every byte it refers to.
class DefinitionBuilder {
 public:
  // kWindow numbers the built WindowDef, and kSelf numbers its first component, the window itself.
  static constexpr def::WindowNumber kWindow = 0x52010001;
  static constexpr def::ControlNumber kSelf = 0x6010000;

  // The caption is a string literal, so it needs no copy in strings_.
  DefinitionBuilder() { window_values_ = {{def::window_prop::kCaption, def::Value::Text("Test")}}; }

  DefinitionBuilder& WindowSize(int32_t w, int32_t h) {
    width_ = w;
    height_ = h;
    return *this;
  }
  // Stores one more value with the window, as given: nothing here checks it.
  DefinitionBuilder& WindowValue(int32_t property, def::Value v) {
    // Unlike BindWindow and Template, this does not pass any text through Keep, so the caller must
    // keep alive whatever the value refers to.
    window_values_.push_back({property, v});
    return *this;
  }
  DefinitionBuilder& BindWindow(int32_t event, std::string handler) {
    // Keep copies the handler name into strings_ and the binding holds a view of that copy, so the
    // argument may be a temporary.
    window_bindings_.push_back({event, Keep(std::move(handler))});
    return *this;
  }
  // A canvas is a visible cartoon box at the default left and top; Build also makes it a tab stop.
  DefinitionBuilder& Canvas(def::ControlNumber number, int32_t w, int32_t h,
                            std::vector<std::pair<int32_t, std::string>> bindings = {}) {
    Pending p;
    p.number = number;
    p.kind = &def::kCartoonBoxKind;
    p.w = w;
    p.h = h;
    p.visible = true;
    for (auto& [event, handler] : bindings) p.bindings.push_back({event, Keep(std::move(handler))});
    pending_.push_back(std::move(p));
    return *this;
  }
  // A template is a 10 x 10 cartoon object that stays hidden, because Pending's `visible` defaults
  // to false. It stores every TemplateSpec field, and text and picture go through Keep so their
  // views outlive `layout`.
  DefinitionBuilder& Template(def::ControlNumber number, const TemplateSpec& layout) {
    Pending p;
    p.number = number;
    p.kind = &def::kCartoonObjectKind;
    p.w = 10;
    p.h = 10;
    namespace op = def::object_prop;
    const auto set = [&](int32_t property, def::Value v) { p.values.push_back({property, v}); };
    set(op::kText, def::Value::Text(Keep(layout.text)));
    set(op::kPicture, def::Value::Blob(Keep(layout.picture)));
    set(op::kZoom, def::Value::Int(layout.zoom));
    set(op::kLayer, def::Value::Int(layout.layer));
    set(op::kAngle, def::Value::Int(layout.angle));
    set(op::kType, def::Value::Int(layout.type));
    set(op::kCollideAllowed, def::Value::Bool(layout.collide));
    set(op::kPlayGIF, def::Value::Bool(layout.play_gif));
    set(op::kGIFDelay, def::Value::Int(layout.gif_delay));
    set(op::kExistTime, def::Value::Int(layout.exist_time));
    set(op::kGIFAutoDestroy, def::Value::Int(layout.gif_auto_destroy));
    set(op::kAutoGetTransColor, def::Value::Bool(layout.auto_trans));
    set(op::kAlpha, def::Value::Int(layout.alpha));
    set(op::kTransparentColor, def::Value::Colour(layout.transparent));
    pending_.push_back(std::move(p));
    return *this;
  }

  // The definition; valid as long as the builder lives.
  const def::WindowDef& Build() {
    // Clearing first lets Build run again, for example through Set, without the controls showing
    // up twice.
    components_.clear();
    components_.push_back({.number = kSelf,
                           .kind = &def::kWindowKind,
                           .left = 50,
                           .top = 50,
                           .width = width_,
                           .height = height_,
                           .values = window_values_,
                           .bindings = window_bindings_});
    // Controls follow the window in the order they were added, and only canvases become tab stops.
    for (const Pending& p : pending_) {
      components_.push_back({.number = p.number,
                             .kind = p.kind,
                             .width = p.w,
                             .height = p.h,
                             .visible = p.visible,
                             .tab_stop = p.kind == &def::kCartoonBoxKind,
                             .values = p.values,
                             .bindings = p.bindings});
    }
    // window_ is reassigned on every Build. The definition is valid until the next Build, which
    // rebuilds components_.
    window_ = {kWindow, components_};
    set_[0] = &window_;
    return window_;
  }
  // Builds again and returns a one-element span whose pointer is set in Build; before any Build
  // that pointer is null.
  std::span<const def::WindowDef* const> Set() {
    Build();
    return set_;
  }

 private:
  // A control recorded by Canvas or Template; it becomes a ComponentDef only in Build.
  struct Pending {
    def::ControlNumber number = 0;
    const def::KindDef* kind = nullptr;
    int32_t w = 0, h = 0;
    bool visible = false;
    std::vector<def::PropertyValue> values;
    std::vector<def::Binding> bindings;
  };
  // A deque never moves its elements on emplace_back, so views handed out earlier, including ones
  // into short strings held inline, stay valid.
  std::string_view Keep(std::string s) { return strings_.emplace_back(std::move(s)); }

  // Defaults to a 506 x 400 window unless WindowSize is called.
  int32_t width_ = 506, height_ = 400;
  std::deque<std::string> strings_;
  std::vector<def::PropertyValue> window_values_;
  std::vector<def::Binding> window_bindings_;
  std::deque<Pending> pending_;
  std::vector<def::ComponentDef> components_;
  def::WindowDef window_{};
  std::array<const def::WindowDef*, 1> set_{};
};

// An event as a recording handler saw it.
struct Seen {
  std::string handler;
  std::vector<int32_t> args;
  bool operator==(const Seen&) const = default;
};

// Handlers that record each call in order; `reply` may give a return value.
class Recorder {
 public:
  // The returned callable captures `this`, so the Recorder must outlive any handler it makes. Each
  // call is pushed onto `seen` before on_call runs, so on_call already sees it there. Without
  // `reply` the handler returns no value.
  HandlerEntry Handler(std::string name, std::function<std::optional<int32_t>()> reply = {}) {
    return {name, [this, name, reply](std::span<const int32_t> args) {
              seen.push_back({name, {args.begin(), args.end()}});
              if (on_call) on_call(name);
              return reply ? reply() : std::optional<int32_t>();
            }};
  }
  // Handler names only, in call order, with repeats kept.
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const Seen& s : seen) n.push_back(s.handler);
    return n;
  }
  std::vector<Seen> seen;
  std::function<void(const std::string&)> on_call;
};

}  // namespace corvelin::testing
