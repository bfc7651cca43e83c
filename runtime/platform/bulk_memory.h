// Memory hints for pixels that the system owns (a window surface). Our own
// pixels' memory is runtime/images/pixel_memory.h.
#pragma once

#include <cstddef>

namespace corvelin::platform {

// Faults in the pages of [data, data + bytes), memory that someone else
// allocated (a window surface), in one step ahead of the writes that would
// otherwise fault them one page at a time. Only a hint: where the system has
// no such step, nothing happens and the writes fault as usual.
void PrefaultForWrite(void* data, size_t bytes);

}  // namespace corvelin::platform
