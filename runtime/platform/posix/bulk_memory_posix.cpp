// Faulting in ahead on Linux: one madvise for the whole range.
#include <sys/mman.h>

#include <cstdint>

#include "runtime/platform/bulk_memory.h"

namespace corvelin::platform {

void PrefaultForWrite(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; older kernels refuse the advice, which costs
  // nothing.
  constexpr uintptr_t kPage = 4096;
  const auto start = reinterpret_cast<uintptr_t>(data) & ~(kPage - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
  if (data != nullptr && bytes > 0) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace corvelin::platform
