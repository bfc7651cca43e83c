// The contract every backend keeps with the core (runtime/platform/
// platform.h), as tests that run unchanged on each backend: the headless one
// inside the unit tests, SDL under Xvfb, Win32 under Wine.
#pragma once

#include <memory>

#include "runtime/platform/platform.h"

namespace corvelin::testing {

// A fresh backend of the kind under test; each runner defines it.
std::unique_ptr<platform::Backend> MakeBackendUnderTest();

// A window sink that ignores everything, for windows a test only looks at.
struct QuietWindow final : platform::WindowSink {
  void OnMoved() override {}
  void OnResized() override {}
  void OnCloseRequest() override {}
  void OnEscape() override {}
  void OnDestroyed() override {}
};

}  // namespace corvelin::testing
