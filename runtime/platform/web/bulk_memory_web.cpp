// Bulk blocks in the browser: a WebAssembly memory grows in one piece and
// has no pages to fault, so pixels simply come from the heap.
#include "runtime/platform/bulk_memory.h"

namespace corvelin::platform {

void* AllocateBulk(size_t) {
  return nullptr;
}

void TrimBulk(void*, size_t, size_t) {}

void PrefaultForWrite(void*, size_t) {}

void FreeBulk(void*, size_t) {}

}  // namespace corvelin::platform
