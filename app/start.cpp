/*
 * Builds the environment over a backend, runs the start routine in it and returns the exit code
 * that the end processing decides.
 */
#include "app/start.h"

#include <cfenv>

#include "assets/assets.h"
#include "definition/main_window.h"
#include "runtime/cartoon_box.h"
#include "runtime/environment.h"
#include "runtime/trace.h"
#include "scene/scene.h"

namespace corvelin::app {

int StartRoutine() {
  InitEnvironment();
  // Default floating-point state: round to nearest, exceptions masked.
  std::fesetenv(FE_DFL_ENV);
  scene::InitGlobals();
  RegisterEndRoutine(&scene::EndRoutine);
  LoadWindow(def::kMainWindow);
  RunMessageLoop();
  return 0;
}

int RunProgram(platform::Backend& backend, Trace* trace) {
  Environment env(backend, def::ProgramWindows(), scene::Handlers());
  RegisterCanvasKinds(env);
  env.SetTrace(trace);
  env.SetProgramIcon(assets::ProgramIcon());
  // Made current before StartRoutine, whose calls are given no environment.
  env.MakeCurrent();
  StartRoutine();
  return env.EndProcessing();
}

}  // namespace corvelin::app
