// The canvas commands as the program's code calls them, and the registration
// of the canvas and template kinds with the environment.
#include <memory>
#include <utility>

#include "definition/kinds.h"
#include "runtime/cartoon_box.h"
#include "runtime/cartoon_object.h"

namespace corvelin {

// Each registered factory takes the live window and component and hands back a newly built control
// as a unique_ptr, so the caller owns every canvas and template made for a window.
void RegisterCanvasKinds(Environment& env) {
  env.RegisterControlKind(
      def::kCartoonBoxKind,
      [](LiveWindow& window, LiveComponent& component) -> std::unique_ptr<Control> {
        return std::make_unique<CartoonBox>(window, component);
      });
  env.RegisterControlKind(
      def::kCartoonObjectKind,
      [](LiveWindow& window, LiveComponent& component) -> std::unique_ptr<Control> {
        return std::make_unique<CartoonObject>(window, component);
      });
}

CartoonBox& CanvasOrFatal(Environment& env, WindowNumber w, ControlNumber canvas) {
  return env.ControlOrFatal<CartoonBox>(w, canvas, "an animation canvas");
}

CartoonObject& TemplateOrFatal(Environment& env, WindowNumber w, ControlNumber object) {
  return env.ControlOrFatal<CartoonObject>(w, object, "a sprite template");
}

int32_t CreateSprite(WindowNumber w, ControlNumber canvas, ControlNumber from, int32_t x, int32_t y,
                     bool visible, std::string_view tag) {
  Environment& env = Environment::CurrentOrExit();
  // The canvas is looked up before the template, so when both are missing the fatal error names
  // the canvas.
  CartoonBox& box = CanvasOrFatal(env, w, canvas);
  return box.CreateSprite(TemplateOrFatal(env, w, from), x, y, visible, tag);
}

void DestroySprite(WindowNumber w, ControlNumber canvas, std::span<const int32_t> ids) {
  // Only the canvas is checked here; the ids go through unchanged.
  CanvasOrFatal(Environment::CurrentOrExit(), w, canvas).DestroySprites(ids);
}

void AutoAdvance(WindowNumber w, ControlNumber canvas, int32_t id, int32_t step, int32_t interval,
                 int32_t distance, int32_t duration, bool stop_on_collision, bool stop_at_edge,
                 bool destroy_when_stopped, std::vector<PathLeg> path, int32_t path_repeats) {
  // The flat arguments are packed into one AdvanceArgs, and the path vector is moved in rather
  // than copied.
  AdvanceArgs args;
  args.step = step;
  args.interval = interval;
  args.distance = distance;
  args.duration = duration;
  args.stop_on_collision = stop_on_collision;
  args.stop_at_edge = stop_at_edge;
  args.destroy_when_stopped = destroy_when_stopped;
  args.path = std::move(path);
  args.path_repeats = path_repeats;
  // The canvas ignores the call when the id names no sprite or that sprite has no image, as well
  // as for a non-positive step.
  CanvasOrFatal(Environment::CurrentOrExit(), w, canvas).AutoAdvance(id, args);
}

}  // namespace corvelin
