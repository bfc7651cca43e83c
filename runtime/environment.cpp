/*
 * Builds live windows from their stored definitions and runs them: Init checks every definition
 * once and records which handler each (window, control, event) is bound to, then LoadWindow
 * creates the native window and its controls, with events held back until everything exists.
 * Property reads and writes go through the live copies in LiveWindow, and RaiseEvent calls bound
 * handlers unless delivery is held or ending. A close request passes two queries, then raises the
 * destroy event; a destroyed window moves to `closed_`, and the last one to go ends the message
 * loop. The free functions at the end forward to the environment set by MakeCurrent.
 */
#include "runtime/environment.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "definition/kinds.h"
#include "runtime/trace.h"

namespace corvelin {
namespace {

// Set by MakeCurrent and cleared by the destructor only when it still points at that environment;
// OutOfMemory and every free function act on it.
Environment* g_current = nullptr;

// Memory that runs out anywhere in the run time or the program ends as any
// other refusal of the system. A bad_alloc would unwind through code that
// never expects one (destructors, callbacks from C) and end in an abort.
// Saying so needs a little memory too: if even that fails, the short way.
void OutOfMemory() {
  // The first failure goes through FatalSystem; if that itself runs out of memory and comes back
  // here, the flag is already set and the fixed message is written instead.
  static bool saying = false;
  // With no environment there is nobody to tell, so the allocation fails the ordinary way.
  if (g_current == nullptr) throw std::bad_alloc();
  if (std::exchange(saying, true)) {
    std::fputs("Corvelin cannot continue: the system refused the memory it needs.\n", stderr);
    std::fflush(stderr);
    std::_Exit(-1);
  }
  // FatalSystem never returns, so the failed allocation is never retried.
  g_current->FatalSystem("the memory it needs", std::strerror(ENOMEM));
}

// "0x" and eight upper-case hexadecimal digits, as printf's "0x%08X" gives
// them (snprintf would link printf's floating-point formatting into the web
// build).
std::string Hex(uint32_t v) {
  std::string out = "0x00000000";
  // Writes one digit per pass from the right, shifting four bits each time; for 0x1A2B the passes
  // write B, 2, A, 1 into places 9 to 6 and leave the zeros before them, giving "0x00001A2B".
  for (size_t i = 9; i >= 2; --i, v >>= 4) out[i] = "0123456789ABCDEF"[v & 0xF];
  return out;
}

int32_t OwnCount(const def::ComponentDef& c) {
  // PropertyOwnerOrFatal adds this to def::kFirstOwnProperty to get the first index past the
  // kind's properties.
  return static_cast<int32_t>(c.kind->own_properties.size());
}

bool KindHasEvent(const def::KindDef& kind, int32_t index) {
  // Validate uses this to reject a binding to an event the kind does not declare.
  return std::any_of(kind.events.begin(), kind.events.end(),
                     [&](const def::EventDef& e) { return e.index == index; });
}

}  // namespace

// ---------------------------------------------------------------------------
// LiveWindow

LiveWindow::LiveWindow(Environment& env, const def::WindowDef& def) : env_(env), def_(def) {
  // The vector is sized once here and never grows afterwards; BuildWindow asserts this, because
  // controls keep references to their components.
  components_.reserve(def.components.size());
  for (const def::ComponentDef& c : def.components) {
    LiveComponent live;
    live.def = &c;
    live.left = c.left;
    live.top = c.top;
    live.width = c.width;
    live.height = c.height;
    live.visible = c.visible;
    live.disabled = c.disabled;
    live.mouse_pointer = c.mouse_pointer;
    // The kind's defaults, then what the definition stores (checked when the
    // environment started).
    live.own.reserve(c.kind->own_properties.size());
    // Defaults first, so every own property has a value; stored values then replace them by index,
    // which Validate has already checked before any window is built.
    for (const def::PropertyDef& p : c.kind->own_properties) live.own.push_back(p.default_value);
    for (const def::PropertyValue& v : c.values) live.Own(v.property) = v.value;
    components_.push_back(std::move(live));
  }
}

LiveWindow::~LiveWindow() = default;

// A linear search, nullptr when absent; the window's own component is the first element (see
// self()).
LiveComponent* LiveWindow::Find(ControlNumber number) {
  for (LiveComponent& c : components_) {
    if (c.def->number == number) return &c;
  }
  return nullptr;
}

// Goes through RaiseEvent, so nothing is delivered while the window is being built or the program
// is ending.
void LiveWindow::OnMoved() {
  env_.RaiseEvent(def_.number, self().def->number, def::window_event::kMoved, {});
}

void LiveWindow::OnResized() {
  env_.RaiseEvent(def_.number, self().def->number, def::window_event::kResized, {});
}

// The close box goes through the same two queries as any other close request.
void LiveWindow::OnCloseRequest() {
  env_.RequestClose(*this);
}

void LiveWindow::OnEscape() {
  // Escape closes only when the window's own property says so; otherwise it is ignored.
  if (self().Own(def::window_prop::kEscCloses).integer != 0) {
    env_.RequestClose(*this);
  }
}

void LiveWindow::OnDestroyed() {
  // The native window is already gone; WindowGone raises the destroy event if no close request
  // did, and retires the window.
  env_.WindowGone(*this);
}

// ---------------------------------------------------------------------------
// Environment

Environment::Environment(platform::Backend& backend, std::span<const def::WindowDef* const> windows,
                         std::vector<HandlerEntry> handlers)
    : backend_(backend), definitions_(windows), handler_table_(std::move(handlers)) {
  // Elapsed subtracts this in unsigned arithmetic, so the difference stays right when the tick
  // counter wraps.
  start_tick_ = backend_.TickCount();
  // A program that handles failed allocations itself keeps its own way.
  if (std::get_new_handler() == nullptr) previous_new_handler_ = std::set_new_handler(&OutOfMemory);
}

Environment::~Environment() {
  // Controls are destroyed before the native windows; clearing `alive_` first makes the
  // OnDestroyed that DestroyWindow may trigger return early in WindowGone, without raising events
  // or moving the window.
  for (auto& [number, window] : loaded_) {
    for (LiveComponent& c : window->components_) {
      if (c.control) c.control->Destroy();
    }
    if (window->alive_ && window->native_ != nullptr) {
      window->alive_ = false;
      backend_.DestroyWindow(window->native_);
    }
  }
  loaded_.clear();
  closed_.clear();
  // Only the pointer to this environment is cleared; another environment made current later keeps
  // its place.
  if (g_current == this) g_current = nullptr;
  // Restores the earlier handler only when the constructor installed OutOfMemory.
  if (previous_new_handler_) std::set_new_handler(*previous_new_handler_);
}

Environment* Environment::Current() {
  return g_current;
}
void Environment::MakeCurrent() {
  g_current = this;
}

uint32_t Environment::Elapsed() {
  return backend_.TickCount() - start_tick_;
}

// For example window 0x10 alone gives "window 0x00000010"; a nonzero control adds ", control
// 0x..." and, when the definition names that control, its name converted from GBK to UTF-8.
std::string Environment::Describe(WindowNumber w, ControlNumber c) {
  std::string s = "window " + Hex(w);
  if (c != 0) s += ", control " + Hex(c);
  if (const def::WindowDef* wd = def::FindWindow(definitions_, w)) {
    for (const def::ComponentDef& comp : wd->components) {
      if (comp.number == c && !comp.name_gbk.empty()) {
        s += " (" + backend_.Text().GbkToUtf8(comp.name_gbk) + ")";
      }
    }
  }
  return s;
}

void Environment::FatalDefinition(const std::string& what) {
  EndFatally("Corvelin cannot continue: its window definition is damaged: " + what +
             ". Reinstall the program.");
}

void Environment::FatalSystem(const std::string& what) {
  FatalSystem(what, backend_.FailureReason());
}

void Environment::FatalSystem(const std::string& what, const std::string& reason) {
  EndFatally("Corvelin cannot continue: the system refused " + what +
             (reason.empty() ? std::string(" without giving a reason.") : ": " + reason + "."));
}

// The message comes first, then the trace's exit record and a flush of every C stream; _Exit skips
// destructors and end routines.
void Environment::EndFatally(const std::string& message) {
  backend_.ShowFatalError(message);
  if (trace_ != nullptr) trace_->Exit(Elapsed(), -1);
  std::fflush(nullptr);
  std::_Exit(-1);
}

// Every window must start with exactly one window-kind component, every component needs a kind and
// valid values, and every binding must name an event of its kind and a handler with a callable
// function; any failure is fatal.
void Environment::Validate() {
  for (const def::WindowDef* w : definitions_) {
    if (w == nullptr || w->components.empty() || w->components.front().kind != &def::kWindowKind) {
      FatalDefinition("window " + Hex(w ? w->number : 0) + " has no window component of its own");
    }
    for (size_t i = 0; i < w->components.size(); ++i) {
      const def::ComponentDef& c = w->components[i];
      if (c.kind == nullptr || (i > 0 && c.kind == &def::kWindowKind)) {
        FatalDefinition(Describe(w->number, c.number) + " has no usable kind");
      }
      if (std::string why; !def::CheckValues(c, &why)) {
        FatalDefinition(Describe(w->number, c.number) + " " + why);
      }
      for (const def::Binding& b : c.bindings) {
        if (!KindHasEvent(*c.kind, b.event_index)) {
          FatalDefinition(Describe(w->number, c.number) + ": event " +
                          std::to_string(b.event_index) + " does not exist");
        }
        auto it = std::find_if(handler_table_.begin(), handler_table_.end(),
                               [&](const HandlerEntry& h) { return h.name == b.handler; });
        if (it == handler_table_.end() || !it->fn) {
          FatalDefinition(Describe(w->number, c.number) + ": event " +
                          std::to_string(b.event_index) + " is bound to handler '" +
                          std::string(b.handler) + "', which does not exist");
        }
        // Stores a pointer into `handler_table_`, which is never changed after construction, so it
        // stays valid; a repeated (window, control, event) keeps the last binding.
        bindings_[{w->number, c.number, b.event_index}] = &it->fn;
      }
    }
  }
}

void Environment::Init() {
  // Runs Validate at most once, whether the program calls it or LoadWindow does.
  if (initialised_) return;
  Validate();
  initialised_ = true;
}

void Environment::RegisterControlKind(const def::KindDef& kind, ControlFactory factory) {
  // Registering the same kind again replaces its factory.
  factories_[&kind] = factory;
}

void Environment::RegisterEndRoutine(void (*routine)()) {
  // Null is ignored and a routine already registered is not added twice; EndProcessing runs them
  // in registration order.
  if (routine == nullptr) return;
  if (std::find(end_routines_.begin(), end_routines_.end(), routine) == end_routines_.end()) {
    end_routines_.push_back(routine);
  }
}

LiveWindow* Environment::Loaded(WindowNumber number) {
  auto it = loaded_.find(number);
  return it == loaded_.end() ? nullptr : it->second.get();
}

LiveWindow& Environment::LoadedOrFatal(WindowNumber number) {
  LiveWindow* w = Loaded(number);
  if (w == nullptr) FatalDefinition(Describe(number, 0) + " is not loaded");
  return *w;
}

LiveComponent& Environment::ComponentOrFatal(WindowNumber w, ControlNumber c) {
  LiveComponent* comp = LoadedOrFatal(w).Find(c);
  if (comp == nullptr) FatalDefinition(Describe(w, c) + " does not exist");
  return *comp;
}

std::unique_ptr<Control> Environment::MakeControl(LiveWindow& window, LiveComponent& component) {
  // A kind with no registered factory cannot be built, and FatalDefinition never returns.
  if (auto it = factories_.find(component.def->kind); it != factories_.end()) {
    return it->second(window, component);
  }
  FatalDefinition(Describe(window.number(), component.def->number) +
                  " cannot be built: unknown kind '" +
                  std::string(component.def->kind->identifier) + "'");
}

void Environment::BuildWindow(LiveWindow& window) {
  LiveComponent& self = window.self();
  const auto own = [&](int32_t index) { return self.Own(index); };

  // Created hidden at the stored outer size; centred on the primary screen
  // for start position 1. C++ division truncates toward zero, as required
  // for screens narrower than the window.
  platform::Rect outer{self.left, self.top, self.width, self.height};
  // Centring can go negative: a 1280-wide window on a 1024-wide screen gets x = (1024 - 1280) / 2
  // = -128.
  if (own(def::window_prop::kStartPosition).integer == 1) {
    const platform::Size screen = backend_.ScreenSize();
    outer.x = (screen.width - self.width) / 2;
    outer.y = (screen.height - self.height) / 2;
  }
  platform::WindowParams params;
  params.caption_gbk = own(def::window_prop::kCaption).bytes;
  params.outer = outer;
  params.system_menu = own(def::window_prop::kControlBox).integer != 0;
  params.minimize_box = own(def::window_prop::kMinButton).integer != 0;
  params.maximize_box = own(def::window_prop::kMaxButton).integer != 0;
  params.resizable = own(def::window_prop::kBorderStyle).integer == 3;  // 3: sizable frame
  params.topmost = own(def::window_prop::kTopmost).integer != 0;
  params.in_taskbar = own(def::window_prop::kShowInTaskbar).integer != 0;
  const std::string_view stored_icon = own(def::window_prop::kIcon).bytes;
  // A window that stores no icon gets the one set by SetProgramIcon.
  params.icon_ico = stored_icon.empty() ? program_icon_ : stored_icon;
  // The LiveWindow is passed as the sink, so the backend's move, resize, close and destroy
  // notifications reach its On methods.
  window.native_ = backend_.CreateTopLevel(params, &window);
  if (window.native_ == nullptr) FatalSystem("to create " + Describe(window.number(), 0));
  window.alive_ = true;
  const platform::Rect granted = backend_.WindowRect(window.native_);
  // If the system granted another size, the stored outer size is set again at the position it
  // granted.
  if (granted.width != outer.width || granted.height != outer.height) {
    backend_.SetWindowRect(window.native_, {granted.x, granted.y, outer.width, outer.height});
  }

  // Controls from the last stored to the first, hidden; then the visible
  // ones are shown (a control that is never shown, such as a sprite
  // template, clears its `visible` as it is created).
  auto& comps = window.components_;
  // Remembered only for the assert below.
  [[maybe_unused]] const LiveComponent* const first = comps.data();
  // Counts down from the last index to 1 and skips 0, the window itself; with four components it
  // visits 3, 2, 1.
  for (size_t i = comps.size(); i-- > 1;) {
    comps[i].control = MakeControl(window, comps[i]);
    comps[i].control->Create();
  }
  // Visibility is read only after every Create, so a control that cleared its own `visible` while
  // being created stays hidden.
  for (size_t i = comps.size(); i-- > 1;) {
    if (comps[i].visible) comps[i].control->Show();
  }
  // Controls keep references to their components.
  assert(comps.data() == first && "the components of a live window never reallocate");
}

void Environment::LoadWindow(WindowNumber number) {
  // Loading a loaded window raises no events again; a live one is restored and brought to the
  // front.
  if (LiveWindow* existing = Loaded(number)) {
    if (existing->alive_) backend_.RestoreAndActivate(existing->native_);
    return;
  }
  const def::WindowDef* wd = def::FindWindow(definitions_, number);
  if (wd == nullptr) FatalDefinition(Describe(number, 0) + " has no definition");
  // Must run before the LiveWindow is made: its constructor writes stored values by index, and
  // Validate is what checks them.
  if (!initialised_) Init();

  auto owned = std::make_unique<LiveWindow>(*this, *wd);
  LiveWindow& window = *owned;
  // Entered before the build, so lookups by window number during the build find it.
  loaded_[number] = std::move(owned);

  // No event is delivered while controls are still being created.
  held_ = true;
  BuildWindow(window);
  held_ = false;

  const ControlNumber self = window.self().def->number;
  for (int32_t event :
       {def::window_event::kCreated, def::window_event::kMoved, def::window_event::kResized}) {
    // A handler may close the window, so each event checks that it still lives.
    if (!window.alive_) return;
    RaiseEvent(number, self, event, {});
  }
  // Shown only if it survived its first events and its `visible`, which those handlers may have
  // written, is still set.
  if (window.alive_ && window.self().visible) {
    if (!backend_.ShowWindow(window.native_)) FatalSystem("to show " + Describe(number, 0));
    if (trace_ != nullptr) trace_->Show(Elapsed());
  }
}

void Environment::RunMessageLoop() {
  const bool any = std::any_of(loaded_.begin(), loaded_.end(),
                               [](const auto& entry) { return entry.second->alive_; });
  // With no live window the loop is not entered and the exit code stays 0.
  if (!any) return;
  // Lets WindowGone post the quit when the last window goes.
  loop_running_ = true;
  quit_code_ = backend_.RunMessageLoop();
  loop_running_ = false;
}

int32_t Environment::GetScreenWidth() {
  return backend_.ScreenSize().width;
}

LiveComponent& Environment::PropertyOwnerOrFatal(LiveWindow& window, ControlNumber c,
                                                 int32_t index) {
  LiveComponent* comp = window.Find(c);
  if (comp == nullptr) FatalDefinition(Describe(window.number(), c) + " does not exist");
  const int32_t count = def::kFirstOwnProperty + OwnCount(*comp->def);
  // Valid indices run from 0 up to def::kFirstOwnProperty plus the kind's own count, exclusive.
  if (index < 0 || index >= count) {
    FatalDefinition(Describe(window.number(), c) + " has no property " + std::to_string(index));
  }
  return *comp;
}

int32_t Environment::ReadProperty(WindowNumber w, ControlNumber c, int32_t index, int32_t) {
  LiveWindow& window = LoadedOrFatal(w);
  LiveComponent* comp = &PropertyOwnerOrFatal(window, c, index);
  int32_t value = 0;
  // Geometry indices pick left, top, width and height in that order, from the live rectangle when
  // there is one, otherwise from the stored values (for a window no longer alive, for example).
  if (index <= def::kPropHeight) {
    std::optional<platform::Rect> r;
    if (comp == &window.self()) {
      if (window.alive_) r = backend_.WindowRect(window.native_);
    } else if (comp->control) {
      r = comp->control->NativeRect();
    }
    const platform::Rect stored{comp->left, comp->top, comp->width, comp->height};
    const platform::Rect& g = r ? *r : stored;
    const int32_t fields[] = {g.x, g.y, g.width, g.height};
    value = fields[index];
  } else if (index == def::kPropVisible) {
    value = comp->visible ? 1 : 0;
  } else if (index == def::kPropDisable) {
    value = comp->disabled ? 1 : 0;
  } else if (index == def::kPropMousePointer) {
    value = comp->mouse_pointer;
  } else if (index >= def::kFirstOwnProperty) {
    value = comp->Own(index).integer;
  }
  // Each read is traced with the value it gave.
  if (trace_ != nullptr) trace_->Read(Elapsed(), c, index, value);
  return value;
}

void Environment::WriteProperty(WindowNumber w, ControlNumber c, int32_t index, int32_t,
                                int32_t value) {
  LiveWindow& window = LoadedOrFatal(w);
  LiveComponent* comp = &PropertyOwnerOrFatal(window, c, index);
  if (trace_ != nullptr) trace_->Write(Elapsed(), c, index, value);

  // The stored value changes first and holds even when nothing native exists; the live rectangle
  // is read, one field replaced and written back, so writing width 300 to a window at {10, 20,
  // 200, 100} sets {10, 20, 300, 100}.
  if (index <= def::kPropHeight) {
    int32_t* fields[] = {&comp->left, &comp->top, &comp->width, &comp->height};
    *fields[index] = value;
    if (comp == &window.self()) {
      if (!window.alive_) return;
      platform::Rect r = backend_.WindowRect(window.native_);
      int32_t* live[] = {&r.x, &r.y, &r.width, &r.height};
      *live[index] = value;
      backend_.SetWindowRect(window.native_, r);
    } else if (comp->control) {
      if (std::optional<platform::Rect> current = comp->control->NativeRect()) {
        platform::Rect r = *current;
        int32_t* live[] = {&r.x, &r.y, &r.width, &r.height};
        *live[index] = value;
        comp->control->SetNativeRect(r);
      }
    }
    return;
  }
  if (index == def::kPropVisible) {
    // Only the stored flag changes here; LoadWindow and BuildWindow read it to decide what to
    // show.
    comp->visible = value != 0;
  } else if (index == def::kPropDisable) {
    comp->disabled = value != 0;
  } else if (index == def::kPropMousePointer) {
    comp->mouse_pointer = value;
  } else if (index >= def::kFirstOwnProperty) {
    comp->Own(index).integer = value;
  }
}

EventResult Environment::RaiseEvent(WindowNumber w, ControlNumber c, int32_t event,
                                    std::span<const int32_t> args) {
  // While building or ending nothing is delivered or traced, and the empty result means not
  // handled.
  if (held_ || ending_) return {};
  auto it = bindings_.find({w, c, event});
  const Handler* handler = it == bindings_.end() ? nullptr : it->second;
  // Unbound events are traced too, marked as having no handler.
  if (trace_ != nullptr) trace_->Event(Elapsed(), c, event, args, handler != nullptr);
  if (handler == nullptr) return {};
  assert(std::any_of(handler_table_.begin(), handler_table_.end(),
                     [&](const HandlerEntry& h) { return &h.fn == handler; }) &&
         "bindings point into the handler table, which never changes");
  EventResult result;
  // A bound handler counts as handled even when it returns no value.
  result.handled = true;
  result.value = (*handler)(args);
  return result;
}

void Environment::RequestClose(LiveWindow& window) {
  // `closing_` keeps a close request from handlers of this close from starting a second one.
  if (!window.alive_ || window.closing_) return;
  const WindowNumber w = window.number();
  const ControlNumber self = window.self().def->number;
  // Each query may be refused by a handler returning 0; no value, or no handler, lets the close go
  // on.
  for (int32_t query : {def::window_event::kWillClose, def::window_event::kMayClose}) {
    const EventResult r = RaiseEvent(w, self, query, {});
    // A query's handler may have destroyed the window already.
    if (!window.alive_) return;
    if (r.value && *r.value == 0) return;  // refused
  }
  window.closing_ = true;
  // Set before raising, so the WindowGone that DestroyWindow leads to does not raise the destroy
  // event a second time.
  window.destroy_raised_ = true;
  RaiseEvent(w, self, def::window_event::kDestroyed, {});
  if (window.alive_) backend_.DestroyWindow(window.native_);
}

void Environment::WindowGone(LiveWindow& window) {
  if (!window.alive_) return;
  if (!window.destroy_raised_) {
    // Destroyed from outside (the system, not a close request).
    window.destroy_raised_ = true;
    RaiseEvent(window.number(), window.self().def->number, def::window_event::kDestroyed, {});
  }
  window.alive_ = false;
  // The window moves to `closed_` rather than being freed, so a control whose handler closed it
  // can still reach its own component.
  for (LiveComponent& c : window.components_) {
    if (c.control) c.control->Destroy();
  }
  auto it = loaded_.find(window.number());
  if (it != loaded_.end() && it->second.get() == &window) {
    closed_.push_back(std::move(it->second));
    loaded_.erase(it);
  }
  // When the last loaded window goes while the loop runs, the loop ends with code 0.
  if (loaded_.empty() && loop_running_) backend_.PostQuit(0);
}

int Environment::EndProcessing() {
  // Set first, so nothing an end routine or control does raises events any more.
  ending_ = true;
  for (void (*routine)() : end_routines_) routine();
  // Closed windows' controls hear of the end first, then those of windows still loaded.
  for (auto& window : closed_) {
    for (LiveComponent& c : window->components_) {
      if (c.control) c.control->OnProgramEnd();
    }
  }
  for (auto& [number, window] : loaded_) {
    for (LiveComponent& c : window->components_) {
      if (c.control) c.control->OnProgramEnd();
    }
  }
  repaint_clock_ = {};
  // The exit code is the one the message loop returned, or 0 if it never ran.
  if (trace_ != nullptr) trace_->Exit(Elapsed(), quit_code_);
  return quit_code_;
}

// ---------------------------------------------------------------------------
// The operations, on the current environment.

Environment& Environment::CurrentOrExit() {
  // No environment was made current: only a fixed message to stderr and exit code -1.
  if (g_current == nullptr) {
    std::fputs(
        "Corvelin cannot continue: the run-time environment was used before it was started\n",
        stderr);
    std::_Exit(-1);
  }
  return *g_current;
}

namespace {
// Every free function below goes through here and so needs MakeCurrent to have run.
Environment& Env() {
  return Environment::CurrentOrExit();
}
}  // namespace

void InitEnvironment() {
  Env().Init();
}
void RegisterEndRoutine(void (*routine)()) {
  Env().RegisterEndRoutine(routine);
}
void LoadWindow(WindowNumber number) {
  Env().LoadWindow(number);
}
void RunMessageLoop() {
  Env().RunMessageLoop();
}
int32_t GetScreenWidth() {
  return Env().GetScreenWidth();
}
int32_t ReadProperty(WindowNumber w, ControlNumber c, int32_t index, int32_t sub) {
  return Env().ReadProperty(w, c, index, sub);
}
void WriteProperty(WindowNumber w, ControlNumber c, int32_t index, int32_t sub, int32_t value) {
  Env().WriteProperty(w, c, index, sub, value);
}
EventResult RaiseEvent(WindowNumber w, ControlNumber c, int32_t event,
                       std::span<const int32_t> args) {
  return Env().RaiseEvent(w, c, event, args);
}

}  // namespace corvelin
