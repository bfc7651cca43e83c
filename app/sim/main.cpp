// corvelin-sim: the very same window definition, scene controller and run
// time as the real program, on the headless backend: a virtual screen, a
// virtual clock and offscreen pixels. Deterministic.
//
// Every output is opened before the run, so a name that cannot be written
// costs nothing but a message; any failure to write, up to the final close,
// ends with exit code 1.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "app/sim/file_identity.h"
#include "app/sim/options.h"
#include "app/sim/pictures.h"
#include "app/start.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/platform/standard_streams.h"
#include "runtime/trace.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailed = 1;
constexpr uint32_t kRecordEveryMs = 40;
constexpr char kProgram[] = "corvelin-sim";

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  return kExitFailed;
}

// Written before it is needed: with no memory left, nothing can be built.
std::array<char, 160> out_of_memory_line{};

// Memory running out ends the run with one line and exit code 1, wherever the
// allocation was. This is a new handler rather than a catch of std::bad_alloc
// in main(): it runs inside the failing allocation, before anything is thrown,
// so it also covers allocations in noexcept code (destructors, callbacks
// called through noexcept functions), from where the exception would go to
// std::terminate instead of main(). Nor does any output get finished on the
// way out, as unwinding would do: each keeps what it had written, as when
// writing fails, so a recording or trace cut short never looks complete.
[[noreturn]] void OutOfMemory() {
  std::fputs(out_of_memory_line.data(), stderr);
  std::_Exit(kExitFailed);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace corvelin;
  const bool stdout_closed = (platform::KeepStandardStreamsOpen() & 2) != 0;
  std::snprintf(out_of_memory_line.data(), out_of_memory_line.size(), "%s: memory ran out: %s\n",
                kProgram, std::strerror(ENOMEM));
  std::set_new_handler(OutOfMemory);

  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<sim::Options> options = sim::ParseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, error.c_str(), sim::kUsage);
    return kExitUsage;
  }
  if (options->help) {
    std::fputs(sim::kUsage, stdout);
    return 0;
  }
  // An output asked for on standard output that the caller closed has
  // nowhere to go; the null device put there only keeps other files off it.
  for (const auto& [name, path] :
       {std::pair{"--trace", &options->trace}, std::pair{"--png", &options->png},
        std::pair{"--gif", &options->gif}}) {
    if (stdout_closed && *path == "-") {
      return Fail(std::string("cannot write ") + name + " to standard output: it is closed");
    }
  }
  // Before any output is opened: opening truncates.
  if (!sim::OutputsDistinct(*options, &error)) {
    std::fprintf(stderr, "%s: %s\n%s", kProgram, error.c_str(), sim::kUsage);
    return kExitUsage;
  }

  std::unique_ptr<Trace> trace;
  if (!options->trace.empty()) {
    trace = Trace::Open(options->trace, kProgram, &error);
    if (!trace) return Fail(error);
  }
  sim::OutputFile png_file, gif_file;
  if (!options->png.empty() && !png_file.Open(options->png)) return Fail(png_file.error());
  if (!options->gif.empty() && !gif_file.Open(options->gif)) return Fail(gif_file.error());

  platform::HeadlessConfig config;
  config.screen = options->screen;
  config.frame = options->frame;
  config.max_width = options->max_width;
  config.timer_floor_ms = options->tick_ms;
  platform::HeadlessBackend backend(config);

  const auto main_window = [&]() -> platform::NativeWindow* {
    std::vector<platform::NativeWindow*> windows = backend.Windows();
    return windows.empty() ? nullptr : windows.front();
  };

  std::unique_ptr<sim::GifRecorder> recorder;
  uint32_t last_recorded = 0;
  bool recorded_any = false;
  const auto record = [&](uint32_t now) {
    if (!gif_file.ok() || (recorded_any && now - last_recorded < kRecordEveryMs)) return;
    platform::NativeWindow* w = main_window();
    if (w == nullptr || !backend.Info(w)->visible) return;
    platform::Size size;
    const std::vector<uint32_t> pixels = backend.ClientPixels(w, &size);
    recorder->Add(pixels, size.width, size.height, kRecordEveryMs);
    last_recorded = now;
    recorded_any = true;
  };
  if (!options->gif.empty()) {
    recorder = std::make_unique<sim::GifRecorder>(gif_file);
    backend.SetObserver(record);
  }

  // At the end of the run: take the picture, then close the window as a user
  // would.
  backend.At(config.start_tick + options->run_ms, [&] {
    platform::NativeWindow* w = main_window();
    if (!options->png.empty()) {
      if (w == nullptr) {
        png_file.Refuse("the window was gone before the end of the run");
      } else {
        platform::Size size;
        const std::vector<uint32_t> pixels = backend.ClientPixels(w, &size);
        sim::WritePng(png_file, pixels, size.width, size.height);
      }
    }
    // The end comes before the first recorded frame when the run takes no
    // time: the recording then holds the window as first shown, the frame
    // the PNG gets.
    if (recorder && !recorded_any) record(config.start_tick + options->run_ms);
    backend.SetObserver(nullptr);
    for (platform::NativeWindow* open : backend.Windows()) backend.RequestClose(open);
  });

  const int code = app::RunProgram(backend, trace.get());
  bool failed = false;
  if (!options->png.empty()) {
    png_file.Close();
    if (!png_file.ok()) failed = Fail(png_file.error()) != 0;
  }
  if (recorder && !recorder->Finish()) failed = Fail(gif_file.error()) != 0;
  // The trace said why it stopped when it did.
  if (trace && !trace->ok()) failed = true;
  return failed ? kExitFailed : code;
}
