// The backend contract on the headless backend.
#include "runtime/platform/headless/headless.h"
#include "tests/contract/backend_contract.h"

namespace corvelin::testing {

std::unique_ptr<platform::Backend> MakeBackendUnderTest() {
  return std::make_unique<platform::HeadlessBackend>();
}

}  // namespace corvelin::testing
