// Large blocks of memory straight from the system, for the pixels of template
// images and of the canvas.
//
// Touching fresh memory page by page costs one page fault per 4 KiB, which on
// virtual machines is dear enough to dominate start-up. A bulk block lets the
// system back it with large pages where it offers them (on Linux, transparent
// huge pages in madvise mode), so that a picture's frames fault in a handful
// of steps.
#pragma once

#include <cstddef>

namespace corvelin::platform {

// The granule of bulk blocks: sizes are rounded up to it, and a block of
// less is not worth asking for.
constexpr size_t kBulkGranule = size_t{2} << 20;
// The unit of trimming: the smallest page of every system we run on.
constexpr size_t kBulkPage = 4096;

// Zero-filled memory of `bytes` (a multiple of kBulkGranule), aligned to
// kBulkGranule where the system allows, else to its page size. Null when the
// system has none to give; the caller then allocates as usual.
void* AllocateBulk(size_t bytes);

// Gives the pages of a block from `keep` (a multiple of kBulkPage) to its end
// `bytes` back to the system; the block is `keep` bytes long afterwards. The
// part of a large page beyond `keep` is freed too, so that a block's memory
// comes to what its user touched, not to whole large pages.
void TrimBulk(void* block, size_t keep, size_t bytes);

// Faults in the pages of [data, data + bytes), memory that someone else
// allocated (a window surface), in one step ahead of the writes that would
// otherwise fault them one page at a time. Only a hint: where the system has
// no such step, nothing happens and the writes fault as usual.
void PrefaultForWrite(void* data, size_t bytes);

// Gives back a block from AllocateBulk, with the size it was asked for (or
// trimmed to).
void FreeBulk(void* block, size_t bytes);

}  // namespace corvelin::platform
