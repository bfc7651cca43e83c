// Descriptors 0, 1 and 2 for a process that may have been started with some
// of them closed (`corvelin 2>&-`, a desktop launcher). The next file the
// process opens would take the lowest free number, and whatever writes to
// "standard error" then writes into it: library messages into the trace, a
// diagnostic into the X connection. Each closed one is opened on the null
// device first thing, before anything else is opened. Returns which were
// closed: bit 0 for standard input, 1 for output, 2 for error.
#pragma once

namespace corvelin::platform {

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// A Windows GUI program has no standard streams to speak of, and its files
// get handles, not the lowest free number; a page has no descriptors.
inline int KeepStandardStreamsOpen() {
  return 0;
}
#else
int KeepStandardStreamsOpen();
#endif

}  // namespace corvelin::platform
