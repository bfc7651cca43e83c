// Bulk blocks on Linux: anonymous mappings aligned to the huge page size and
// marked for transparent huge pages.
#include <sys/mman.h>

#include <cstdint>

#include "runtime/platform/bulk_memory.h"

namespace corvelin::platform {

void* AllocateBulk(size_t bytes) {
  if (bytes == 0 || bytes % kBulkGranule != 0) return nullptr;
  // Map one granule more than needed, then give back the parts before the
  // first aligned address and after the block.
  const size_t mapped = bytes + kBulkGranule;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kBulkGranule - 1) & ~uintptr_t{kBulkGranule - 1};
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + bytes)
    munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
  void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Without transparent huge pages (or with them off) the block still works,
  // page by page.
  madvise(block, bytes, MADV_HUGEPAGE);
#endif
  return block;
}

void TrimBulk(void* block, size_t keep, size_t bytes) {
  if (block != nullptr && keep < bytes && keep % kBulkPage == 0) {
    munmap(static_cast<char*>(block) + keep, bytes - keep);
  }
}

void PrefaultForWrite(void* data, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // Linux 5.14 and later; older kernels refuse the advice, which costs
  // nothing.
  const auto start = reinterpret_cast<uintptr_t>(data) & ~uintptr_t{kBulkPage - 1};
  const uintptr_t end = reinterpret_cast<uintptr_t>(data) + bytes;
  if (data != nullptr && bytes > 0) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  }
#else
  (void)data;
  (void)bytes;
#endif
}

void FreeBulk(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

}  // namespace corvelin::platform
