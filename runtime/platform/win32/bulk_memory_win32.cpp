// Bulk blocks on Windows: committed virtual memory in one piece. Large pages
// need a privilege that a desktop program does not hold, so the pages still
// arrive one by one.
#include <windows.h>

#include "runtime/platform/bulk_memory.h"

namespace corvelin::platform {

void* AllocateBulk(size_t bytes) {
  if (bytes == 0 || bytes % kBulkGranule != 0) return nullptr;
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void TrimBulk(void* block, size_t keep, size_t bytes) {
  if (block != nullptr && keep < bytes && keep % kBulkPage == 0) {
    VirtualFree(static_cast<char*>(block) + keep, bytes - keep, MEM_DECOMMIT);
  }
}

// The Win32 window draws through GDI, which owns its own memory: nothing
// of ours to fault in ahead.
void PrefaultForWrite(void*, size_t) {}

void FreeBulk(void* block, size_t) {
  if (block != nullptr) VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace corvelin::platform
