// The program in a web page, on the browser backend. "?trace" in the page's
// address writes the trace to the page (and the console) through standard
// output. When the program ends, the page says so.
#include "app/start.h"
#include "runtime/platform/web/web_backend.h"

int main() {
  using corvelin::platform::web::WebBackend;
  WebBackend backend;
  const int code = corvelin::app::RunProgram(backend, WebBackend::TraceRequested() ? "-" : "");
  WebBackend::ShowEnded(code);
  return code;
}
