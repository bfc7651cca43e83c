// The program's page with a program that hits a fatal run-time error at
// start: it asks for a window that its definitions do not hold.
#include <memory>

#include "definition/main_window.h"
#include "runtime/environment.h"
#include "runtime/platform/native.h"
#include "runtime/platform/web/web_backend.h"

int main() {
  const std::unique_ptr<corvelin::platform::Backend> backend =
      corvelin::platform::CreateNativeBackend();
  corvelin::Environment env(*backend, corvelin::def::ProgramWindows(), {});
  env.MakeCurrent();
  corvelin::LoadWindow(0x52010099);  // ends the process with a message
  corvelin::platform::web::ShowEnded(0);
  return 0;
}
