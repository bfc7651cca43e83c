// The program's start routine and the entry shared by the real program and
// the simulator.
#pragma once

#include "runtime/platform/platform.h"

namespace corvelin {
class Trace;
}

namespace corvelin::app {

// Initialises the environment, resets the floating-point environment, runs
// the global initialisation, registers the end routine, loads the main
// window, runs the message loop and returns 0.
int StartRoutine();

// Makes an environment over `backend` with the program's window definitions,
// control kinds and handlers, runs the start routine and the end processing, and returns
// the process exit code. `trace` null: no trace.
int RunProgram(platform::Backend& backend, Trace* trace);

}  // namespace corvelin::app
