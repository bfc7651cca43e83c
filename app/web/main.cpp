// The program in a web page, on the browser backend. "?trace" in the page's
// address writes the trace to the page (and the console). When the program
// ends, the page says so.
#include <cstdio>
#include <memory>
#include <string>

#include "app/start.h"
#include "runtime/platform/native.h"
#include "runtime/platform/web/web_backend.h"
#include "runtime/trace.h"

int main() {
  namespace web = corvelin::platform::web;
  std::unique_ptr<corvelin::Trace> trace;
  if (web::TraceRequested()) {
    std::string error;
    trace = corvelin::Trace::Open("-", "Corvelin", &error);
    if (!trace) std::fprintf(stderr, "Corvelin: %s; no trace is written\n", error.c_str());
  }
  const std::unique_ptr<corvelin::platform::Backend> backend =
      corvelin::platform::CreateNativeBackend();
  const int code = corvelin::app::RunProgram(*backend, trace.get());
  web::ShowEnded(code);
  return code;
}
