// The real program: the native backend of this system. The command line is
// not examined. CORVELIN_TRACE, when set, names a file for the trace.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/start.h"
#include "runtime/platform/native.h"
#include "runtime/platform/standard_streams.h"
#include "runtime/trace.h"

int main() {
  corvelin::platform::KeepStandardStreamsOpen();
  // Opened first, and without blocking: a FIFO that nobody reads does not
  // hold up the start, and a trace that cannot be written costs only itself.
  std::unique_ptr<corvelin::Trace> trace;
  if (const char* path = std::getenv("CORVELIN_TRACE"); path != nullptr && *path != '\0') {
    std::string error;
    trace = corvelin::Trace::Open(path, "Corvelin", &error);
    if (!trace) std::fprintf(stderr, "Corvelin: %s; no trace is written\n", error.c_str());
  }
  std::unique_ptr<corvelin::platform::Backend> backend = corvelin::platform::CreateNativeBackend();
  if (!backend) return -1;
  return corvelin::app::RunProgram(*backend, trace.get());
}
